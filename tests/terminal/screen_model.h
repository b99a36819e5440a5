// Just enough of a terminal to read back what was drawn: cursor moves (CUP, CHA,
// CUF), colours (SGR 38/48 in 24-bit or 256-colour form, 39, 49, 0), clearing,
// characters and REP (the last character again, when it was ASCII).
// Reads the program's own output and tmux's capture-pane -e alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A colour as the terminal holds it: the default, 0xRRGGBB, or an xterm number.
constexpr uint32_t DEFAULT_COLOUR = 0;
constexpr uint32_t RGB_TAG = 1u << 24;
constexpr uint32_t INDEXED_TAG = 2u << 24;

struct screen_cell {
    uint32_t glyph;   // Unicode code point
    uint32_t fg;
    uint32_t bg;
};

struct screen_model {
    int32_t columns;
    int32_t rows;
    std::vector<screen_cell> cells;
    int32_t x;
    int32_t y;
    uint32_t fg;
    uint32_t bg;
    uint32_t last_glyph;   // what REP repeats; 0: nothing
};

screen_model make_screen(int32_t columns, int32_t rows);

// Applies bytes; a line feed starts the next line at column 0 (capture-pane lines).
void feed_screen(screen_model& screen, const std::string& bytes);

const screen_cell& cell_at(const screen_model& screen, int32_t x, int32_t y);

// The colours a cell shows in its upper and lower half; false if its glyph is not
// one of ▀ ▄ █ or space.
bool cell_halves(const screen_cell& cell, uint32_t* upper, uint32_t* lower);
