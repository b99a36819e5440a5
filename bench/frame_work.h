// The work of one frame, laid out for measuring: the filled triangles the cell
// walk hands to the rasteriser, and how many bytes a list of them writes.
#pragma once

#include <cstdint>

#include "scene/mesh.h"
#include "scene/view_state.h"

constexpr int32_t MAX_FRAME_TRIANGLES = 450;   // two per cell, 225 cells

struct triangle {
    int16_t x1, y1, x2, y2, x3, y3;
    uint8_t colour;
};

// The triangles draw_picture fills for these points, in its order; returns the count.
int32_t picture_fill_triangles(const int16_t proj_x[VERTEX_COUNT], const int16_t proj_y[VERTEX_COUNT],
                               triangle out[MAX_FRAME_TRIANGLES]);

// Bytes that filling the list writes, overlapping writes counted each time.
int64_t fill_bytes_written(const triangle* list, int32_t count);

// count filled triangles with corners uniform over the whole signed 16-bit range,
// the same for a seed on every standard library (raw mt19937 words, no distribution).
void random_triangles(uint32_t seed, triangle* out, int32_t count);
