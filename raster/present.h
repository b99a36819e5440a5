// Display mode, vertical retrace and frame presentation.
#pragma once

#include <cstdint>

#include "platform/pc.h"   // the video modes

// Switches the display mode; from mode 13h on, `screen` is the frame memory.
void set_video_mode(uint8_t mode);

// Returns at the start of the next vertical retrace.
void wait_retrace();

// Copies back_buffer to screen, then clears back_buffer to back_colour.
void present_frame(uint8_t back_colour);
