// Where the picture goes in the window. A VGA monitor shows its 400 scan lines
// (mode 13h sends each of its 200 rows twice) over a 4:3 screen, so the 320 x 200
// frame is stretched to 4:3 unless the user asks for square pixels. The text
// screen (640 x 400) goes in the same box as the frame.
//
//   pixel    every frame row the same whole number k of pixel rows: the box is
//            200k high for the largest k that fits, 4/3 of that wide; columns by
//            nearest neighbour, so they alternate between two widths unless the
//            width is a whole multiple of 320 (k a multiple of 6: 1600 x 1200).
//   sharp    the largest 4:3 box that fits; each frame pixel a block of whole
//            pixels, and a pixel that a block edge cuts a mix of the two sides.
//   square   square pixels (8:5): the largest whole multiple of 320 x 200.
//   stretch  the whole window, nearest neighbour.
// Each box is centred with black bars around it.
#pragma once

#include <cstdint>

constexpr int32_t PICTURE_COLUMNS = 320;
constexpr int32_t PICTURE_ROWS = 200;
constexpr int32_t ASPECT_WIDTH = 4;
constexpr int32_t ASPECT_HEIGHT = 3;

enum class scale_mode : uint8_t { pixel, sharp, square, stretch };

struct picture_box {
    int32_t x, y, width, height;
};

// The mode by its name; false for an unknown name.
bool scale_mode_named(const char* name, scale_mode& mode);
const char* scale_mode_name(scale_mode mode);

// The picture's place in a drawable of this many pixels. In pixel mode, when
// even k = 1 does not fit, the largest 4:3 box that does.
picture_box place_picture(scale_mode mode, int32_t drawable_width, int32_t drawable_height);

// The window's starting size: the largest whole-row box that fills no more than
// 9/10 of the usable display area in either direction, at least k = 1.
void default_window_size(int32_t usable_width, int32_t usable_height, int32_t& width, int32_t& height);
