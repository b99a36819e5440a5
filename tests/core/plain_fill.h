// The filled triangle and the filled cell walk as plainly as they can be
// written: every row of a triangle through fill_span, every cell's two
// triangles in index order. The rasteriser's fast paths (rows off the screen
// jumped over, runs written a stretch of one width at a time) and the cell-shape
// cache must draw exactly what these draw. Shared by the tests and the fuzzers.
#pragma once

#include <cstdint>
#include <utility>

#include "raster/fixed_point.h"
#include "raster/rasteriser.h"
#include "raster/wrap_math.h"
#include "scene/cell_shapes.h"
#include "scene/mesh.h"

// Rows y_from .. y_to - 1 of one half, a and b on row y_from; the edges are
// left on row y_to.
inline void plain_fill_rows(uint8_t frame[FRAME_BYTES], int16_t y_from, int16_t y_to, int32_t& a,
                            int32_t& b, int32_t a_slope, int32_t b_slope, uint8_t colour)
{
    for (int32_t y = y_from; y < y_to; ++y) {
        fill_span(frame, fixed_column(a), fixed_column(b), static_cast<int16_t>(y), colour);
        a = wrap_add32(a, a_slope);
        b = wrap_add32(b, b_slope);
    }
}

inline void plain_fill_triangle(uint8_t frame[FRAME_BYTES], int16_t x1, int16_t y1, int16_t x2,
                                int16_t y2, int16_t x3, int16_t y3, uint8_t colour)
{
    if (y3 < y1) {
        std::swap(x1, x3);
        std::swap(y1, y3);
    }
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y3 < y2) {
        std::swap(x2, x3);
        std::swap(y2, y3);
    }
    int16_t long_dy = wrap_sub16(y3, y1);
    if (long_dy == 0) {
        return;
    }
    int32_t long_slope = fixed_slope(wrap_sub16(x3, x1), long_dy);
    int32_t a = fixed_of_column(x1);
    int32_t b = a;
    int16_t top_dy = wrap_sub16(y2, y1);
    if (top_dy == 0) {
        b = fixed_of_column(x2);
    } else {
        plain_fill_rows(frame, y1, y2, a, b, long_slope, fixed_slope(wrap_sub16(x2, x1), top_dy), colour);
    }
    int16_t bottom_dy = wrap_sub16(y3, y2);
    if (bottom_dy != 0) {
        plain_fill_rows(frame, y2, y3, a, b, long_slope, fixed_slope(wrap_sub16(x3, x2), bottom_dy), colour);
    }
}

// Every cell of the grid in index order, each in the colour of its first
// vertex, 0 being a hole: triangles (k, k + 1, k + 16), then (k + 16, k + 17, k + 1).
inline void plain_fill_cells(uint8_t frame[FRAME_BYTES], const int16_t px[VERTEX_COUNT],
                             const int16_t py[VERTEX_COUNT], const uint8_t colours[VERTEX_COUNT])
{
    for (int32_t r = 0; r < CELLS_PER_SIDE; ++r) {
        for (int32_t c = 0; c < CELLS_PER_SIDE; ++c) {
            int32_t k = r * GRID_SIZE + c;
            if (colours[k] == 0) {
                continue;
            }
            int32_t a = k, b = k + 1, d = k + GRID_SIZE, e = k + GRID_SIZE + 1;
            fill_triangle(frame, px[a], py[a], px[b], py[b], px[d], py[d], colours[k]);
            fill_triangle(frame, px[d], py[d], px[e], py[e], px[b], py[b], colours[k]);
        }
    }
}
