/*
 * Keeps a copy of the last frame taken, so that a repeat is caught by one comparison, and settles
 * two cell measurements into one.
 */
#include "backends/terminal/term_image.h"

#include <algorithm>
#include <cstring>

bool take_new_image(const uint8_t* frame, shown_image& image, std::string& out)
{
    if (image.shown && std::memcmp(frame, image.frame, sizeof image.frame) == 0) {
        return false;
    }
    if (!image.shown) {
        out += "\x1b[0m\x1b[2J";
    }
    std::memcpy(image.frame, frame, sizeof image.frame);
    image.shown = true;
    return true;
}

cell_pixels agreed_cell_size(cell_pixels by_window, cell_pixels answered)
{
    bool window_known = by_window.width > 0 && by_window.height > 0;
    bool answer_known = answered.width > 0 && answered.height > 0;
    if (!window_known || !answer_known) {
        return window_known ? by_window : answer_known ? answered : cell_pixels{0, 0};
    }
    // Width and height are chosen separately: 10 x 20 and 9 x 21 give 9 x 20.
    return {std::min(by_window.width, answered.width), std::min(by_window.height, answered.height)};
}
