// Scaling a picture of 32-bit pixels into its box, one axis at a time. Each
// output pixel along an axis takes one source pixel, or mixes two neighbours
// by a weight in 256ths: a tap.
//
// Nearest: the source pixel under the output pixel's centre.
// Sharp: as a GPU draws the picture first enlarged by whole pixels (each source
// pixel n x n, n the smallest whole factor that reaches the box), then shrunk
// to the box with linear filtering: inside a block the output pixel is that
// source pixel; an output pixel near a block edge mixes the two sides by where
// its centre falls. Where the box is a whole multiple of the source, nothing
// is mixed. The GPU path draws exactly this with its textures.
#pragma once

#include <cstdint>

constexpr uint32_t TAP_WEIGHT_ONE = 256;

struct scale_tap {
    int32_t first;
    int32_t second;
    uint32_t weight;   // of second, 0..256; 0 when only first shows
};

// The whole factor the sharp picture is first enlarged by: at least 1.
int32_t sharp_factor(int32_t source, int32_t box);

// taps[0..box) for one axis of source pixels shown over box pixels.
void nearest_taps(int32_t source, int32_t box, scale_tap* taps);
void sharp_taps(int32_t source, int32_t box, scale_tap* taps);

// One lane-wise mix of two pixels: each of the four bytes by itself.
uint32_t mix_pixels(uint32_t first, uint32_t second, uint32_t weight);

// The source (source_width pixels a row) into box_width x box_height pixels at
// out, pitch bytes a row. scratch holds 2 * (box_width + source_width) pixels.
void scale_picture(const uint32_t* source, int32_t source_width, const scale_tap* columns, int32_t box_width,
                   const scale_tap* rows, int32_t box_height, uint8_t* out, int32_t pitch, uint32_t* scratch);

// The same from palette indices, each looked up in colours as it is drawn.
void scale_indexed_picture(const uint8_t* source, const uint32_t* colours, int32_t source_width,
                           const scale_tap* columns, int32_t box_width, const scale_tap* rows, int32_t box_height,
                           uint8_t* out, int32_t pitch, uint32_t* scratch);
