// Display mode, vertical retrace and frame presentation.
#pragma once

#include <cstdint>

constexpr uint8_t VIDEO_MODE_GRAPHICS = 0x13;   // 320 x 200, 256 colours, linear
constexpr uint8_t VIDEO_MODE_TEXT = 0x03;       // 80 x 25 colour text

// Switches the display mode; from mode 13h on, `screen` is the frame memory.
void set_video_mode(uint8_t mode);

// Returns at the start of the next vertical retrace.
void wait_retrace();

// Copies back_buffer to screen, then clears back_buffer to back_colour.
void present_frame(uint8_t back_colour);
