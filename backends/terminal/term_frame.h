// The mode-13h frame as terminal cells: each cell shows two pixels, one above the
// other, with the half-block characters in the cell's two colours.
#pragma once

#include <cstdint>
#include <string>

#include "pc/vga_palette.h"

// The whole frame at one pixel per half cell: the terminal size for full resolution.
constexpr int32_t FULL_COLUMNS = 320;
constexpr int32_t FULL_ROWS = 100;
constexpr int32_t FULL_CELLS = FULL_COLUMNS * FULL_ROWS;

// The cells the picture takes in the terminal, 0-based.
struct cell_rect {
    int32_t left;
    int32_t top;
    int32_t columns;
    int32_t rows;
};

// Where the picture goes in a terminal of this size: the whole frame when it fits,
// else sampled down to a 4:3 box (a cell being about twice as tall as wide);
// centred either way. An empty rect when nothing fits.
cell_rect fit_picture(int32_t term_columns, int32_t term_rows);

// The frame pixel a cell column shows, and the one a half row shows (two per cell
// row, the upper first): the pixel under the centre of each.
int32_t source_x(const cell_rect& rect, int32_t column);
int32_t source_y(const cell_rect& rect, int32_t half_row);

enum class colour_depth : uint8_t { true_colour, xterm_256 };

// True colour where COLORTERM announces it ("truecolor" or "24bit").
colour_depth depth_from_colorterm(const char* colorterm);

// The nearest of xterm's fixed 240 colours (16..255: the 6 x 6 x 6 cube and the
// grey ramp); 0..15 are left out because every terminal theme redefines them.
uint8_t nearest_xterm_colour(rgb_colour colour);

// What the terminal can be sent beyond plain cells. spaces_only: no character
// beyond ASCII (a locale that is not UTF-8), so every cell is a space in its
// background colour showing the upper of its two pixels. repeat: the terminal
// takes REP (CSI n b, the last character n more times). erase: ECH (CSI n X)
// clears n cells to the background colour in force, the cursor staying.
struct cell_features {
    bool spaces_only = false;
    bool repeat = false;
    bool erase = false;
};

// What the terminal was last sent: the colour of every cell half, the colours in
// force after it and where the cursor is, so that the next frame sends only what
// differs. Colours are as sent: 0xRRGGBB, or an xterm colour number.
struct terminal_picture {
    struct colours {
        bool fg_known;   // false: the terminal's default colour is in force
        bool bg_known;
        uint32_t fg;
        uint32_t bg;
    };
    cell_rect rect;
    colour_depth depth;
    cell_features features;
    uint32_t palette[VGA_COLOURS];
    uint32_t upper[FULL_CELLS];
    uint32_t lower[FULL_CELLS];
    bool shown;      // false: the next frame clears the terminal and is sent whole
    colours current;
    bool cursor_known;
    int32_t cursor_row;
    int32_t cursor_column;
};

// Forgets what the terminal shows: the next frame goes out whole, at rect.
void picture_reset(terminal_picture& picture, cell_rect rect, colour_depth depth, cell_features features = {});

// Appends to out the bytes that turn what the terminal shows into frame (64,000
// palette indices): only the changed cells, the cursor moved over unchanged ones
// where that is shorter than drawing them again, a colour escape only where a
// colour changes, of ▀ ▄ █ and space whichever needs fewest, and runs of equal
// cells as REP where the terminal takes it and it is shorter.
void encode_frame(const uint8_t* frame, terminal_picture& picture, std::string& out);
