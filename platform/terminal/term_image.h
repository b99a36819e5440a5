// What sixel and kitty pictures share: the frame the terminal last got as an
// image, so that an unchanged frame sends nothing.
#pragma once

#include <cstdint>
#include <string>

struct shown_image {
    bool shown;   // false: the next frame clears the screen and is sent
    uint8_t frame[64000];
};

// Whether frame must be sent as a new image, taking it as shown if so. Before
// the first image the screen is cleared (in the default colours) of whatever
// the terminal showed.
bool take_new_image(const uint8_t* frame, shown_image& image, std::string& out);
