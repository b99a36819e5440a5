// One GIF image's pixel data: the LZW codes of 8-bit palette indices, in
// sub-blocks of at most 255 bytes, as they follow an image descriptor.
#pragma once

#include <cstdint>
#include <vector>

// A rectangle of pixels, rows stride bytes apart.
struct gif_image_pixels {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t stride;
};

// Appends the minimum code size (the fewest bits the image's largest index
// needs, so that codes start as narrow as they can), the sub-blocks and their
// terminator. Greedy LZW: each code is the longest string in the table.
void gif_lzw_encode(const gif_image_pixels& image, std::vector<uint8_t>& out);
