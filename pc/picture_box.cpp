/*
 * Works out, in whole pixels, the box the picture takes in a drawable and the window's starting
 * size. place_picture picks a rule by scale mode and centres what it finds, except when the whole
 * drawable is used. rows_factor serves both pixel mode and default_window_size. Nothing is kept
 * between calls.
 */
#include "pc/picture_box.h"

#include <cstring>

namespace {

// In the order of scale_mode's enumerators: an index here is cast to the mode and back.
const char* const MODE_NAMES[] = {"pixel", "sharp", "square", "stretch"};

// The 4:3 width for a height, rounded to the nearest pixel, and the other way.
int32_t width_for(int32_t height)
{
    // Half the divisor is added before dividing, so 200 rows give 1603 / 6 = 267, not 266.
    return (height * ASPECT_WIDTH * 2 + ASPECT_HEIGHT) / (ASPECT_HEIGHT * 2);
}

int32_t height_for(int32_t width)
{
    return (width * ASPECT_HEIGHT * 2 + ASPECT_WIDTH) / (ASPECT_WIDTH * 2);
}

// The largest k whose 200k x 4/3 box fits; 0 when none does.
int32_t rows_factor(int32_t width, int32_t height)
{
    // Height alone sets the first guess, then width lowers it: 1000 x 1000 starts at 5 and ends at
    // 3, an 800 x 600 box.
    int32_t k = height / PICTURE_ROWS;
    while (k > 0 && width_for(k * PICTURE_ROWS) > width) {
        --k;
    }
    return k;
}

picture_box centred(int32_t drawable_width, int32_t drawable_height, int32_t width, int32_t height)
{
    return {(drawable_width - width) / 2, (drawable_height - height) / 2, width, height};
}

picture_box largest_4_by_3(int32_t drawable_width, int32_t drawable_height)
{
    // Full height is tried first: 1920 x 1080 gives 1440 x 1080, while 1000 x 1000 is too narrow
    // and gives 1000 x 750.
    int32_t height = drawable_height;
    int32_t width = width_for(height);
    if (width > drawable_width) {
        width = drawable_width;
        height = height_for(width);
    }
    return centred(drawable_width, drawable_height, width, height);
}

}  // namespace

bool scale_mode_named(const char* name, scale_mode& mode)
{
    for (uint8_t i = 0; i < sizeof MODE_NAMES / sizeof MODE_NAMES[0]; ++i) {
        if (std::strcmp(name, MODE_NAMES[i]) == 0) {
            mode = static_cast<scale_mode>(i);
            return true;
        }
    }
    return false;
}

const char* scale_mode_name(scale_mode mode)
{
    return MODE_NAMES[static_cast<uint8_t>(mode)];
}

picture_box place_picture(scale_mode mode, int32_t drawable_width, int32_t drawable_height)
{
    switch (mode) {
    case scale_mode::pixel: {
        int32_t height = rows_factor(drawable_width, drawable_height) * PICTURE_ROWS;
        if (height == 0) {
            return largest_4_by_3(drawable_width, drawable_height);
        }
        return centred(drawable_width, drawable_height, width_for(height), height);
    }
    case scale_mode::sharp:
        return largest_4_by_3(drawable_width, drawable_height);
    case scale_mode::square: {
        int32_t m = drawable_width / PICTURE_COLUMNS;
        // The tighter direction decides: 1920 x 1080 allows 6 across but 5 down, so the box is
        // 1600 x 1000.
        if (drawable_height / PICTURE_ROWS < m) {
            m = drawable_height / PICTURE_ROWS;
        }
        if (m == 0) {   // smaller than the frame itself (HiDPI never goes here): 8:5 all the same
            int32_t width = drawable_width;
            int32_t height = width * PICTURE_ROWS / PICTURE_COLUMNS;
            if (height > drawable_height) {
                height = drawable_height;
                width = height * PICTURE_COLUMNS / PICTURE_ROWS;
            }
            return centred(drawable_width, drawable_height, width, height);
        }
        return centred(drawable_width, drawable_height, m * PICTURE_COLUMNS, m * PICTURE_ROWS);
    }
    case scale_mode::stretch:
        break;
    }
    return {0, 0, drawable_width, drawable_height};
}

void default_window_size(int32_t usable_width, int32_t usable_height, int32_t& width, int32_t& height)
{
    // A usable 1920 x 1080 leaves 1728 x 972, so k is 4 and the window 1067 x 800.
    int32_t k = rows_factor(usable_width * 9 / 10, usable_height * 9 / 10);
    if (k < 1) {
        k = 1;
    }
    height = k * PICTURE_ROWS;
    width = width_for(height);
}
