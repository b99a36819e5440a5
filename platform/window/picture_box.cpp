/*
 * Sizes the picture and its window in steps of 200 rows, all through one search for the largest
 * multiple that fits, and rounds enlargement factors up.
 */
#include "platform/window/picture_box.h"

namespace {

// The 4:3 width for a height, rounded to the nearest pixel.
int32_t width_for(int32_t height)
{
    // Adding half the divisor rounds: height 200 gives 1603 / 6 = 267.
    return (height * ASPECT_WIDTH * 2 + ASPECT_HEIGHT) / (ASPECT_HEIGHT * 2);
}

// The largest k whose 200k x 4/3 box fits; 0 when none does.
int32_t rows_factor(int32_t width, int32_t height)
{
    int32_t k = height / PICTURE_ROWS;
    while (k > 0 && width_for(k * PICTURE_ROWS) > width) {
        --k;
    }
    return k;
}

}  // namespace

picture_box place_picture(int32_t drawable_width, int32_t drawable_height)
{
    int32_t height = rows_factor(drawable_width, drawable_height) * PICTURE_ROWS;
    int32_t width = width_for(height);
    if (height == 0) {
        height = drawable_height;
        width = width_for(height);
        // Full height is too wide here, so width decides: 200 x 190 gives 200 x 150.
        if (width > drawable_width) {
            width = drawable_width;
            height = (width * ASPECT_HEIGHT * 2 + ASPECT_WIDTH) / (ASPECT_WIDTH * 2);
        }
    }
    return {(drawable_width - width) / 2, (drawable_height - height) / 2, width, height};
}

void default_window_size(int32_t usable_width, int32_t usable_height, int32_t& width, int32_t& height)
{
    int32_t k = rows_factor(usable_width * 9 / 10, usable_height * 9 / 10);
    // A tiny display still gets 267 x 200, even beyond the nine-tenths limit.
    if (k < 1) {
        k = 1;
    }
    height = k * PICTURE_ROWS;
    width = width_for(height);
}

int32_t cover_factor(int32_t source, int32_t box)
{
    // Rounds up so the result covers the box: 320 into 800 gives 3.
    int32_t factor = (box + source - 1) / source;
    return factor < 1 ? 1 : factor;
}
