// A frame: 320 x 200 palette-index bytes, row-major, pixel (x, y) at byte
// y * 320 + x. The rasteriser draws into whichever frame it is given.
#pragma once

#include <cstdint>

constexpr int16_t SCREEN_WIDTH = 320;
constexpr int16_t SCREEN_HEIGHT = 200;
constexpr int32_t FRAME_BYTES = 64000;
static_assert(FRAME_BYTES == SCREEN_WIDTH * SCREEN_HEIGHT);
