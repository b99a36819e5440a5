// The mode-13h frame for terminals that take the kitty graphics protocol: each
// frame one paletted PNG sent as the same image and placement, so it replaces the
// last, placed over the largest 4:3 box of cells that fits and scaled there by
// the terminal. An unchanged frame sends nothing.
#pragma once

#include <cstdint>
#include <string>

#include "backends/terminal/term_image.h"

struct kitty_box {
    int32_t column;   // 0-based cells
    int32_t row;
    int32_t columns;
    int32_t rows;
};

// The largest box of whole cells that is 4:3 in pixels (nearest), centred.
kitty_box place_kitty(int32_t columns, int32_t rows, int32_t cell_width, int32_t cell_height);

struct kitty_picture {
    kitty_box box;
    shown_image last;
};

void kitty_reset(kitty_picture& picture, kitty_box box);

// Appends the bytes that show frame (64,000 palette indices); nothing when the
// terminal already shows it.
void encode_kitty(const uint8_t* frame, kitty_picture& picture, std::string& out);

// Deletes the image, for every way out.
extern const char KITTY_DELETE[];
