// Where the picture goes in the window. A VGA monitor shows its 400 scan lines
// (mode 13h sends each of its 200 rows twice) over a 4:3 screen, so the 320 x 200
// frame is stretched to 4:3, not shown with square pixels.
//
// Every frame row gets the same whole number of pixel rows: the box is 200 * k
// pixels high for the largest k that fits, and 4/3 of that wide, centred in the
// window with black bars around it. The frame is then drawn by nearest
// neighbour, so nothing is blurred. Across, 320 columns rarely divide the box
// width exactly (800 / 320 = 2.5 at k = 3), so columns alternate between two
// widths; only at k = 6 (1600 x 1200) are both directions exact. That is the
// price of drawing the frame in one pass; any blending of neighbouring columns
// needs a second, full-window pass per frame, which costs as much again.
#pragma once

#include <cstdint>

constexpr int32_t PICTURE_ROWS = 200;
constexpr int32_t ASPECT_WIDTH = 4;
constexpr int32_t ASPECT_HEIGHT = 3;

struct picture_box {
    int32_t x, y, width, height;
};

// The picture's place in a drawable of this many pixels. When even k = 1 does
// not fit, the largest 4:3 box that does.
picture_box place_picture(int32_t drawable_width, int32_t drawable_height);

// The window's starting size: the largest whole-row box that fills no more than
// 9/10 of the usable display area in either direction, at least k = 1.
void default_window_size(int32_t usable_width, int32_t usable_height, int32_t& width, int32_t& height);

// Whole-number factors that take a source of this size to at least the box's
// size in each direction (for drawing the text screen before a smooth shrink).
int32_t cover_factor(int32_t source, int32_t box);
