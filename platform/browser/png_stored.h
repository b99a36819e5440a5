// A 320 x 200 frame as the same paletted PNG the window saves (8-bit indices, a
// PLTE of all 256 VGA colours, a pHYs of 6 by 5 so that viewers that honour it
// show the VGA's 4:3), for builds without libpng: the image data is deflate's
// stored form, so it needs no compressor. About 65 KB.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> png_stored_frame(const uint8_t* frame);
