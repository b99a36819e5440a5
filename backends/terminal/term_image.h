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

// A terminal cell's size in pixels; 0 x 0 when not known.
struct cell_pixels {
    int32_t width;
    int32_t height;
};

// The cell size to place an image by, from two sources that may disagree: the
// terminal's window size in pixels over its cells (TIOCGWINSZ) and its answer
// to CSI 16 t. The one known; when both are, the smaller in each direction, as
// an image placed by cells larger than the real ones runs off the screen.
cell_pixels agreed_cell_size(cell_pixels by_window, cell_pixels answered);
