// The setup of a filled triangle, shared by every walker of its rows: the
// corners sorted by y, the long edge's slope, and the two halves, each with its
// rows and both edges as they stand on its first row. The walkers differ only
// in what they do with a half's rows (fill them, clip them, note their runs).
#pragma once

#include <cstdint>
#include <utility>

#include "raster/fixed_point.h"
#include "raster/wrap_math.h"

// Rows y_from .. y_to - 1 (compared as signed 16-bit values), with the long
// edge a (corner 1 to corner 3) and the short edge b on row y_from, in 16.16.
struct triangle_half {
    int16_t y_from;
    int16_t y_to;
    int32_t a;
    int32_t b;
    int32_t a_slope;
    int32_t b_slope;
};

struct corner {
    int16_t x;
    int16_t y;
};

// Sorts by y with three strict swaps; equal y values keep their order.
inline void sort_corners(corner& p1, corner& p2, corner& p3)
{
    if (p3.y < p1.y) {
        std::swap(p1, p3);
    }
    if (p2.y < p1.y) {
        std::swap(p1, p2);
    }
    if (p3.y < p2.y) {
        std::swap(p2, p3);
    }
}

// An edge after the rows y_from .. y_to - 1: that many additions of its slope,
// modulo 2^32 as each addition is.
inline int32_t edge_after(int32_t edge, int32_t slope, int16_t y_from, int16_t y_to)
{
    return wrap_add32(edge, wrap_mul32(y_to - y_from, slope));
}

// Hands each half with rows to walk, top then bottom, in turn; walk may keep
// nothing of it. Every difference of two coordinates is a wrapping 16-bit value,
// so a triangle taller or wider than 32,767 turns its slopes around. (A walker
// that is handed the halves, rather than a list of them, keeps them in registers.)
template <typename Walk>
inline void for_each_half(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, Walk&& walk)
{
    corner p1{x1, y1}, p2{x2, y2}, p3{x3, y3};
    sort_corners(p1, p2, p3);
    int16_t long_dy = wrap_sub16(p3.y, p1.y);
    if (long_dy == 0) {
        return;   // all three on one row: nothing
    }
    int32_t long_slope = fixed_slope(wrap_sub16(p3.x, p1.x), long_dy);
    int32_t a = fixed_of_column(p1.x);
    int32_t b = a;
    int16_t top_dy = wrap_sub16(p2.y, p1.y);
    if (top_dy == 0) {
        b = fixed_of_column(p2.x);
    } else {
        int32_t short_slope = fixed_slope(wrap_sub16(p2.x, p1.x), top_dy);
        walk(triangle_half{p1.y, p2.y, a, b, long_slope, short_slope});
        a = edge_after(a, long_slope, p1.y, p2.y);
        // b goes on from where the top half left it: it is not reset to x2.
        b = edge_after(b, short_slope, p1.y, p2.y);
    }
    int16_t bottom_dy = wrap_sub16(p3.y, p2.y);
    if (bottom_dy != 0) {
        int32_t short_slope = fixed_slope(wrap_sub16(p3.x, p2.x), bottom_dy);
        walk(triangle_half{p2.y, p3.y, a, b, long_slope, short_slope});
    }
}
