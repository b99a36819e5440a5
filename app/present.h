// The demo's two surfaces and their presentation on the PC: the display mode,
// the vertical retrace and the copy of a finished frame to the screen.
#pragma once

#include <cstdint>

#include "pc/pc.h"   // the video modes

// The displayed frame memory; written only by present_frame.
extern uint8_t* screen;
// The frame being composed; the demo draws every frame here.
extern uint8_t* back_buffer;

// Switches the display mode; from mode 13h on, `screen` is the frame memory.
void set_video_mode(uint8_t mode);

// Returns at the start of the next vertical retrace.
void wait_retrace();

// Copies back_buffer to screen, then clears back_buffer to back_colour.
void present_frame(uint8_t back_colour);
