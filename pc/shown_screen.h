// What the windows (SDL's, Win32's) keep of the PC's screen besides its pixels:
// the text screen the console writes to, which mode shows, whether the window
// is to be drawn again, and when the mode was set (the retrace clock's start).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/retrace_clock.h"
#include "pc/text_screen.h"

struct shown_screen {
    text_screen text;
    bool graphics = false;
    bool stale = true;   // the window no longer shows the screen
    retrace_time mode_set_at;
};

// Console output, which a window also writes to standard output: onto the text
// screen, which is then to be drawn again when it shows.
void shown_screen_write(shown_screen& screen, const char* text, size_t length);

// A mode set: the text screen blank for mode 03h, the retrace clock started now.
void shown_screen_set_mode(shown_screen& screen, uint8_t mode);
