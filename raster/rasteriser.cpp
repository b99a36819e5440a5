#include "raster/rasteriser.h"

#include <cstring>
#include <utility>

#include "raster/surface.h"
#include "raster/wrap_math.h"

namespace {

struct corner {
    int16_t x;
    int16_t y;
};

// Writes count (>= 1) bytes of colour. Spans of a face-on frame are about 17
// bytes, so short runs are written as two overlapping stores instead of a call.
inline void fill_bytes(uint8_t* dst, int32_t count, uint8_t colour)
{
    if (count > 32) {
        std::memset(dst, colour, static_cast<size_t>(count));
        return;
    }
    uint64_t pattern = 0x0101010101010101ull * colour;
    if (count >= 16) {
        std::memcpy(dst, &pattern, 8);
        std::memcpy(dst + 8, &pattern, 8);
        std::memcpy(dst + count - 16, &pattern, 8);
        std::memcpy(dst + count - 8, &pattern, 8);
    } else if (count >= 8) {
        std::memcpy(dst, &pattern, 8);
        std::memcpy(dst + count - 8, &pattern, 8);
    } else if (count >= 4) {
        std::memcpy(dst, &pattern, 4);
        std::memcpy(dst + count - 4, &pattern, 4);
    } else if (count >= 2) {
        std::memcpy(dst, &pattern, 2);
        std::memcpy(dst + count - 2, &pattern, 2);
    } else {
        *dst = colour;
    }
}

// The run from xa to xb inside one on-screen row; the rules of fill_span after
// its row test.
inline void fill_row(uint8_t* row, int16_t xa, int16_t xb, uint8_t colour)
{
    if (xa == xb) {
        return;   // equal ends: never drawn, even on the screen
    }
    int16_t lo = xa < xb ? xa : xb;
    int16_t hi = xa < xb ? xb : xa;
    if (hi < 0 || lo >= SCREEN_WIDTH) {
        return;
    }
    if (lo < 0) {
        lo = 0;
    }
    if (hi >= SCREEN_WIDTH) {
        hi = SCREEN_WIDTH - 1;
    }
    fill_bytes(row + lo, hi - lo + 1, colour);
}

// 16.16 slope of an edge: the 16-bit differences in double, quotient then
// product each rounded on their own, truncated toward zero.
inline int32_t edge_slope(int16_t dx, int16_t dy)
{
    return trunc32(static_cast<double>(dx) / static_cast<double>(dy) * static_cast<double>(FIXED_ONE));
}

// The edge's column: 16.16 floored (arithmetic shift), kept as 16 bits.
inline int16_t edge_column(int32_t edge)
{
    return low16(edge >> 16);
}

// Rows y_from .. y_to - 1 of one half of a triangle. Rows above or below the
// screen are not walked: both accumulators jump over them at once, and since
// k additions of a slope modulo 2^32 equal one addition of k * slope modulo
// 2^32, they land exactly where the row-by-row walk would.
void walk_rows(int16_t y_from, int16_t y_to, int32_t& a, int32_t& b, int32_t long_slope,
               int32_t short_slope, uint8_t colour)
{
    int32_t first = y_from < 0 ? 0 : y_from;
    int32_t last = y_to > SCREEN_HEIGHT ? SCREEN_HEIGHT : y_to;
    if (first >= last) {
        int32_t rows = y_to - y_from;
        a = wrap_add32(a, wrap_mul32(rows, long_slope));
        b = wrap_add32(b, wrap_mul32(rows, short_slope));
        return;
    }
    int32_t skipped = first - y_from;
    a = wrap_add32(a, wrap_mul32(skipped, long_slope));
    b = wrap_add32(b, wrap_mul32(skipped, short_slope));
    uint8_t* row = back_buffer + first * SCREEN_WIDTH;
    for (int32_t y = first; y < last; ++y) {
        fill_row(row, edge_column(a), edge_column(b), colour);
        a = wrap_add32(a, long_slope);
        b = wrap_add32(b, short_slope);
        row += SCREEN_WIDTH;
    }
    int32_t remaining = y_to - last;
    a = wrap_add32(a, wrap_mul32(remaining, long_slope));
    b = wrap_add32(b, wrap_mul32(remaining, short_slope));
}

}  // namespace

void fill_span(int16_t xa, int16_t xb, int16_t y, uint8_t colour)
{
    if (y < 0 || y >= SCREEN_HEIGHT) {
        return;
    }
    fill_row(back_buffer + y * SCREEN_WIDTH, xa, xb, colour);
}

void fill_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                   uint8_t colour)
{
    // Sort by y with three strict swaps; equal y values keep their order.
    corner p1{x1, y1}, p2{x2, y2}, p3{x3, y3};
    if (p3.y < p1.y) {
        std::swap(p1, p3);
    }
    if (p2.y < p1.y) {
        std::swap(p1, p2);
    }
    if (p3.y < p2.y) {
        std::swap(p2, p3);
    }

    // Differences wrap at 16 bits, so a tall triangle can turn its slopes around.
    int16_t long_dy = wrap_sub16(p3.y, p1.y);
    if (long_dy == 0) {
        return;
    }
    int32_t long_slope = edge_slope(wrap_sub16(p3.x, p1.x), long_dy);
    int32_t a = wrap_shl32(p1.x, 16);   // long edge, corner 1 to corner 3
    int32_t b = a;                      // short edges

    int16_t top_dy = wrap_sub16(p2.y, p1.y);
    if (top_dy == 0) {
        b = wrap_shl32(p2.x, 16);
    } else {
        int32_t short_slope = edge_slope(wrap_sub16(p2.x, p1.x), top_dy);
        walk_rows(p1.y, p2.y, a, b, long_slope, short_slope, colour);
    }

    // b goes on from where the top half left it: it is not reset to x2.
    int16_t bottom_dy = wrap_sub16(p3.y, p2.y);
    if (bottom_dy == 0) {
        return;
    }
    int32_t short_slope = edge_slope(wrap_sub16(p3.x, p2.x), bottom_dy);
    walk_rows(p2.y, p3.y, a, b, long_slope, short_slope, colour);
}

void draw_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                   uint8_t colour)
{
    auto on_screen = [](int16_t x, int16_t y) {
        return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
    };
    if (!on_screen(x1, y1) || !on_screen(x2, y2) || !on_screen(x3, y3)) {
        return;   // all or nothing
    }
    draw_line(x1, y1, x2, y2, colour);
    draw_line(x2, y2, x3, y3, colour);
    draw_line(x3, y3, x1, y1, colour);
}

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour)
{
    if (y1 > y2) {
        std::swap(x1, x2);   // always walked downward; equal y keeps the given order
        std::swap(y1, y2);
    }
    int16_t delta_x = wrap_sub16(x2, x1);
    int16_t delta_y = wrap_sub16(y2, y1);
    int16_t x_step = 1;
    if (delta_x < 0) {
        x_step = -1;
        delta_x = low16(-delta_x);
    }
    int32_t x = x1;
    int32_t y = y1;
    int32_t err = 0;
    if (delta_x > delta_y) {
        // x-major: the row advances only once err exceeds delta_x, so a sloping
        // line stops one row short of its lower end point.
        for (int32_t n = 0; n <= delta_x; ++n) {
            back_buffer[y * SCREEN_WIDTH + x] = colour;
            err += delta_y;
            if (err > delta_x) {
                err -= delta_x;
                ++y;
            }
            x += x_step;
        }
    } else {
        // y-major (and exact diagonals): the column moves on the very first step.
        for (int32_t n = 0; n <= delta_y; ++n) {
            back_buffer[y * SCREEN_WIDTH + x] = colour;
            err += delta_x;
            if (err > 0) {
                err -= delta_y;
                x += x_step;
            }
            ++y;
        }
    }
}
