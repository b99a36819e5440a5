// One GIF image's pixel data: the LZW codes of 8-bit palette indices, in
// sub-blocks of at most 255 bytes, as they follow an image descriptor.
#pragma once

#include <cstdint>
#include <vector>

// A rectangle of pixels, rows stride bytes apart. Where previous is given (the
// same rectangle of the picture shown before), a pixel equal to the one shown may
// go as the transparent index instead, which leaves the shown one as it is: the
// encoder takes whichever continues the string it is matching.
struct gif_image_pixels {
    const uint8_t* pixels;
    const uint8_t* previous;   // nullptr: every pixel goes as itself
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t transparent;       // 0..255, no changed pixel has it; -1 with no previous
};

// Appends the minimum code size, the sub-blocks and their terminator.
void gif_lzw_encode(const gif_image_pixels& image, std::vector<uint8_t>& out);
