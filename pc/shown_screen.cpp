/*
 * Copies console output to standard output and the text screen, and keeps the mode flag that
 * decides whether a write also marks the window for redrawing.
 */
#include "pc/shown_screen.h"

#include <chrono>
#include <cstdio>

#include "pc/pc.h"

void shown_screen_write(shown_screen& screen, const char* text, size_t length)
{
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
    text_write(screen.text, text, length);
    if (!screen.graphics) {
        screen.stale = true;
    }
}

void shown_screen_set_mode(shown_screen& screen, uint8_t mode)
{
    screen.graphics = mode == VIDEO_MODE_GRAPHICS;
    if (!screen.graphics) {
        text_clear(screen.text);
    }
    screen.mode_set_at = std::chrono::steady_clock::now();
}
