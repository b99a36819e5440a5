// The 80 x 25 text screen of mode 03h as the DOS console writes to it: code
// page 437 characters, light grey on black, a cursor that wraps at the right
// edge and scrolls the screen at the bottom.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t TEXT_COLUMNS = 80;
constexpr int32_t TEXT_ROWS = 25;
constexpr int32_t TEXT_TAB_STOP = 8;
constexpr int32_t TEXT_PIXEL_WIDTH = 640;    // 8-pixel glyphs
constexpr int32_t TEXT_PIXEL_HEIGHT = 400;   // 16-pixel glyphs
constexpr uint8_t TEXT_COLOUR = 7;           // light grey, the console's attribute 07h

struct text_screen {
    uint8_t cells[TEXT_ROWS][TEXT_COLUMNS];
    int32_t row;
    int32_t column;
};

// What a mode set leaves: blank cells, cursor at the top left.
void text_clear(text_screen& screen);

// Console output. A line feed starts a new line (the program's "\n", which the
// DOS C library writes as CR LF), CR returns to column 0, a tab writes spaces
// to the next multiple of 8, backspace steps left, a bell shows nothing; every
// other byte is a character.
void text_write(text_screen& screen, const char* text, size_t length);

// Draws the screen as 32-bit pixels, each glyph pixel repeated scale_x times
// across and scale_y times down: (640 * scale_x) x (400 * scale_y) pixels,
// pitch bytes per row.
void text_render(const text_screen& screen, int32_t scale_x, int32_t scale_y, uint32_t ink,
                 uint32_t paper, uint8_t* pixels, int32_t pitch);
