/*
 * Compares the frame bytewise with a stored copy, overwritten whenever a new image is due.
 */
#include "platform/terminal/term_image.h"

#include <cstring>

bool take_new_image(const uint8_t* frame, shown_image& image, std::string& out)
{
    if (image.shown && std::memcmp(frame, image.frame, sizeof image.frame) == 0) {
        return false;
    }
    // Must come before shown is set, or the clear is never sent.
    if (!image.shown) {
        out += "\x1b[0m\x1b[2J";
    }
    std::memcpy(image.frame, frame, sizeof image.frame);
    image.shown = true;
    return true;
}
