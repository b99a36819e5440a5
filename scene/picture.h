// The picture the grid carries: 16 rows of 16 palette indices, row 0 at the top.
// 0 is a hole. Only rows 0..14 and columns 0..14 are ever shown.
#pragma once

#include <cstdint>

constexpr int32_t PICTURE_SIZE = 16;
constexpr int32_t PICTURE_BYTES = PICTURE_SIZE * PICTURE_SIZE;

extern const uint8_t picture[PICTURE_BYTES];
