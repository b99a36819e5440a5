// The mode-13h frame as a sixel image for terminals that show them: scaled to
// the largest 4:3 box of whole terminal pixels that fits, every frame row the
// same whole number k of pixel rows (as in the window), columns by nearest
// neighbour, the palette entries it uses as colour registers, run-length coded,
// and placed at the same cell every frame so each image overwrites the last.
#pragma once

#include <cstdint>
#include <string>

#include "backends/terminal/term_image.h"
#include "raster/surface.h"
#include "pc/vga_palette.h"

struct sixel_box {
    int32_t column;   // the cell at the image's top left, 0-based
    int32_t row;
    int32_t width;    // pixels
    int32_t height;
};

// The largest image sent, whatever size the terminal claims: twelve pixel rows
// a frame row, the height of a 4K screen and more (3,200 x 2,400 pixels).
constexpr int32_t SIXEL_HEIGHT_MAX = 12 * SCREEN_HEIGHT;

// Where the image goes in a terminal of this many cells of this many pixels. The
// last row stays free: an image reaching the bottom would scroll the screen.
// Width 0 when nothing fits.
sixel_box place_sixel(int32_t columns, int32_t rows, int32_t cell_width, int32_t cell_height);

// A band of six pixel rows as it is coded: the frame columns the image shows (a
// small box drops some), each with its width in pixels, and the band's colours
// ranked commonest first.
struct sixel_band {
    int32_t shown;              // shown columns
    int32_t column_of[320];     // frame column of each
    int32_t pixel_at[321];      // image pixels before each
    int32_t colours;
    int32_t colour_of[256];     // palette index of each rank
    int32_t first[256];         // each rank's first and last shown column
    int32_t last[256];
    int64_t search_columns;     // what is left of the frame's search for the cheapest order
};

// What the terminal was last sent, so that an unchanged frame sends nothing.
struct sixel_picture {
    sixel_box box;
    shown_image last;
    // Room for one band while it is coded: per rank and shown column the rows
    // of that colour; per set of ranks, and then per pass, the rows painted
    // after it (each a bit a row).
    sixel_band band;
    uint8_t must_bits[256][320];
    uint8_t later_bits[256][320];
};

void sixel_reset(sixel_picture& picture, sixel_box box);

// Appends to out the bytes that show frame (64,000 palette indices); nothing when
// it is the frame the terminal already shows.
void encode_sixel(const uint8_t* frame, sixel_picture& picture, std::string& out);
