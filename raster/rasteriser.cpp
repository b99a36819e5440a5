#include "raster/rasteriser.h"

#include <cstring>
#include <utility>

#include "raster/run_stores.h"
#include "raster/surface.h"
#include "raster/triangle_setup.h"
#include "raster/wrap_math.h"

namespace {

// The run from xa to xb inside one on-screen row; the rules of fill_span after
// its row test.
inline void fill_row(uint8_t* row, int16_t xa, int16_t xb, const run_colour& c)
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
    fill_run(row + lo, static_cast<uint32_t>(hi - lo), c);
}

constexpr int64_t EDGE_LIMIT = fixed_bound(SCREEN_WIDTH);              // first value past column 319
constexpr int64_t EDGE_ONE = fixed_bound(1);
constexpr int64_t EDGE_LAST_COLUMN = fixed_bound(SCREEN_WIDTH - 1);

// An edge's value on the last of `rows` rows, without wrapping.
inline int64_t edge_on_last_row(int32_t first, int32_t slope, int32_t rows)
{
    return first + int64_t{slope} * (rows - 1);
}

// Whether an edge stays on columns 0..319 from its first row to its last; then,
// being a straight line, it does on every row between, and never wraps.
inline bool edge_on_screen(int32_t first, int32_t slope, int32_t rows)
{
    int64_t last = edge_on_last_row(first, slope, rows);
    return first >= 0 && first < EDGE_LIMIT && last >= 0 && last < EDGE_LIMIT;
}

// Whether an edge's column is 0 or less on every row (left of the screen), or
// 319 or more (right of it), without the 32-bit accumulator ever wrapping.
inline bool edge_at_or_left_of_screen(int32_t first, int32_t slope, int32_t rows)
{
    int64_t last = edge_on_last_row(first, slope, rows);
    return first < EDGE_ONE && last < EDGE_ONE && last >= INT32_MIN;
}

inline bool edge_at_or_right_of_screen(int32_t first, int32_t slope, int32_t rows)
{
    int64_t last = edge_on_last_row(first, slope, rows);
    return first >= EDGE_LAST_COLUMN && last >= EDGE_LAST_COLUMN && last <= INT32_MAX;
}

// Whether an edge's column is below 0 on every row, or past 319, without the
// 32-bit accumulator ever wrapping.
inline bool edge_left_of_screen(int32_t first, int32_t slope, int32_t rows)
{
    int64_t last = edge_on_last_row(first, slope, rows);
    return first < 0 && last < 0 && last >= INT32_MIN;
}

inline bool edge_right_of_screen(int32_t first, int32_t slope, int32_t rows)
{
    int64_t last = edge_on_last_row(first, slope, rows);
    return first >= EDGE_LIMIT && last >= EDGE_LIMIT && last <= INT32_MAX;
}

// On the rows walk_inside takes, both edges stay on the screen, so an edge is
// carried as the offset of its column's byte in the frame plus the fraction of
// its 16.16 value (in the upper half of 32 bits). One row down, the fraction
// takes the slope's fraction and its carry, with the slope's whole columns and
// the row, moves the offset on: the same column the 16.16 sum floors to.
struct inside_edge {
    int64_t offset;
    uint32_t fraction;
};

struct inside_step {
    int64_t offset;      // one row plus the slope's whole columns (floored)
    uint32_t fraction;   // the slope's fraction, in the upper half
};

inline inside_edge inside_edge_of(int32_t row_offset, int32_t edge)
{
    return {row_offset + fixed_column(edge), fixed_fraction_high(edge)};
}

inline inside_step inside_step_of(int32_t slope)
{
    return {SCREEN_WIDTH + (slope >> FIXED_SHIFT), fixed_fraction_high(slope)};
}

inline void step_down(inside_edge& edge, const inside_step& step)
{
    uint32_t fraction = edge.fraction + step.fraction;   // unsigned: wraps
    edge.offset += step.offset + (fraction < edge.fraction);
    edge.fraction = fraction;
}

// Rows whose runs all take two stores of value's width; returns at the first
// row whose run needs another width, or when no rows are left.
template <typename T>
inline void walk_one_width(uint8_t* frame, int32_t& rows, inside_edge& left, inside_edge& right,
                           const inside_step& left_step, const inside_step& right_step, T value)
{
    do {
        uint64_t last = static_cast<uint64_t>(right.offset - left.offset);
        if (!stores_fit<T>(last)) {
            return;
        }
        store_run(frame + left.offset, static_cast<uint32_t>(last), value);
        step_down(left, left_step);
        step_down(right, right_step);
    } while (--rows > 0);
}

// A run of 32 bytes or more takes its row to itself.
inline void walk_one_width(uint8_t* frame, int32_t& rows, inside_edge& left, inside_edge& right,
                           const inside_step& left_step, const inside_step& right_step, long_stores value)
{
    store_run(frame + left.offset, static_cast<uint32_t>(right.offset - left.offset), value);
    step_down(left, left_step);
    step_down(right, right_step);
    --rows;
}

// Fast path: rows whose two edges stay on the screen with left never right of
// right, so there is no clamping and no wrap, only the test for equal ends; and
// since neighbouring rows mostly take stores of the same width, the rows run in
// stretches of one width each. The plain path is walk_clipped on the same rows;
// against it the tilted view's frame is 1.7 x as fast (26.0 -> 15.5 us).
void walk_inside(uint8_t* frame, int32_t first_row, int32_t rows, int32_t left_edge,
                 int32_t right_edge, int32_t left_slope, int32_t right_slope, const run_colour& c)
{
    int32_t row_offset = first_row * SCREEN_WIDTH;
    inside_edge left = inside_edge_of(row_offset, left_edge);
    inside_edge right = inside_edge_of(row_offset, right_edge);
    inside_step left_step = inside_step_of(left_slope);
    inside_step right_step = inside_step_of(right_slope);
    while (rows > 0) {
        uint64_t last = static_cast<uint64_t>(right.offset - left.offset);
        if (last == 0) {
            step_down(left, left_step);   // equal ends: nothing on this row
            step_down(right, right_step);
            --rows;
            continue;
        }
        with_run_stores(static_cast<uint32_t>(last), c, [&](auto value) {
            walk_one_width(frame, rows, left, right, left_step, right_step, value);
        });
    }
}

// Rows with any edges at all: each run is clamped to the screen by fill_span's rules.
void walk_clipped(uint8_t* row, int32_t rows, int32_t a, int32_t b, int32_t a_slope, int32_t b_slope,
                  const run_colour& c)
{
    for (; rows > 0; --rows) {
        fill_row(row, fixed_column(a), fixed_column(b), c);
        a = wrap_add32(a, a_slope);
        b = wrap_add32(b, b_slope);
        row += SCREEN_WIDTH;
    }
}

// The rows of one half. Fast path: rows above or below the screen are not
// walked; both edges jump over them at once, and since k additions of a slope
// modulo 2^32 equal one addition of k * slope modulo 2^32, they land exactly
// where the row-by-row walk would (the plain path, plain_fill_triangle in the
// tests). The benchmark's random triangles, most of them thousands of rows
// tall, fill 83 x as fast (9.2 ms -> 110 us), the worst view 93 x (3.0 ms ->
// 32 us). Halves whose runs all lie beside the screen are dropped whole
// (random triangles 1.45 x, worst view 1.55 x), and halves whose runs all cover
// whole rows are one memset (1.45 x and 1.3 x more).
void walk_half(uint8_t* frame, const triangle_half& h, const run_colour& c)
{
    int32_t first = h.y_from < 0 ? 0 : h.y_from;
    int32_t last = h.y_to > SCREEN_HEIGHT ? SCREEN_HEIGHT : h.y_to;
    if (first >= last) {
        return;
    }
    int32_t skipped = first - h.y_from;
    int32_t a = wrap_add32(h.a, wrap_mul32(skipped, h.a_slope));
    int32_t b = wrap_add32(h.b, wrap_mul32(skipped, h.b_slope));
    int32_t rows = last - first;
    uint8_t* row = frame + first * SCREEN_WIDTH;
    if (edge_on_screen(a, h.a_slope, rows) && edge_on_screen(b, h.b_slope, rows)) {
        int64_t gap_first = int64_t{b} - a;
        int64_t gap_last = gap_first + (int64_t{h.b_slope} - h.a_slope) * (rows - 1);
        if (gap_first >= 0 && gap_last >= 0) {
            walk_inside(frame, first, rows, a, b, h.a_slope, h.b_slope, c);
            return;
        }
        if (gap_first <= 0 && gap_last <= 0) {
            walk_inside(frame, first, rows, b, a, h.b_slope, h.a_slope, c);
            return;
        }
    } else if ((edge_left_of_screen(a, h.a_slope, rows) && edge_left_of_screen(b, h.b_slope, rows)) ||
               (edge_right_of_screen(a, h.a_slope, rows) && edge_right_of_screen(b, h.b_slope, rows))) {
        return;   // every run lies wholly beside the screen
    } else if ((edge_at_or_left_of_screen(a, h.a_slope, rows) &&
                edge_at_or_right_of_screen(b, h.b_slope, rows)) ||
               (edge_at_or_left_of_screen(b, h.b_slope, rows) &&
                edge_at_or_right_of_screen(a, h.a_slope, rows))) {
        // Every run is clamped to the whole row, and the rows follow each other
        // in memory: one fill for all of them.
        std::memset(row, c.byte, static_cast<size_t>(rows) * SCREEN_WIDTH);
        return;
    }
    walk_clipped(row, rows, a, b, h.a_slope, h.b_slope, c);
}

inline bool corner_on_screen(int16_t x, int16_t y)
{
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y <= SCREEN_HEIGHT;
}

// Fast path: a half of a triangle whose corners all lie on the screen (rows up
// to 200, which is never drawn). No row needs clipping, and both edges stay on
// columns 0..319 on every row: each slope is truncated toward zero, so an edge
// never passes the column of the corner it runs to, and the short edge, which
// the bottom half does not reset to x2, starts that half less than a column
// from x2 on the side of x1. The plain path is walk_half, which tests all that
// row range and edge by edge; skipping its tests makes the tilted view's frame
// 1.35 x as fast (20.9 -> 15.3 us).
inline void walk_half_on_screen(uint8_t* frame, const triangle_half& h, const run_colour& c)
{
    int32_t rows = h.y_to - h.y_from;
    int64_t gap_first = int64_t{h.b} - h.a;
    int64_t gap_last = gap_first + (int64_t{h.b_slope} - h.a_slope) * (rows - 1);
    if (gap_first >= 0 && gap_last >= 0) {
        walk_inside(frame, h.y_from, rows, h.a, h.b, h.a_slope, h.b_slope, c);
    } else if (gap_first <= 0 && gap_last <= 0) {
        walk_inside(frame, h.y_from, rows, h.b, h.a, h.b_slope, h.a_slope, c);
    } else {
        walk_clipped(frame + h.y_from * SCREEN_WIDTH, rows, h.a, h.b, h.a_slope, h.b_slope, c);
    }
}

}  // namespace

void fill_span(uint8_t frame[FRAME_BYTES], int16_t xa, int16_t xb, int16_t y, uint8_t colour)
{
    if (y < 0 || y >= SCREEN_HEIGHT) {
        return;
    }
    fill_row(frame + y * SCREEN_WIDTH, xa, xb, run_colour_of(colour));
}

void fill_triangle(uint8_t frame[FRAME_BYTES], int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                   int16_t y3, uint8_t colour)
{
    run_colour c = run_colour_of(colour);
    if (corner_on_screen(x1, y1) && corner_on_screen(x2, y2) && corner_on_screen(x3, y3)) {
        for_each_half(x1, y1, x2, y2, x3, y3, [&](const triangle_half& h) { walk_half_on_screen(frame, h, c); });
        return;
    }
    for_each_half(x1, y1, x2, y2, x3, y3, [&](const triangle_half& h) { walk_half(frame, h, c); });
}

void draw_triangle(uint8_t frame[FRAME_BYTES], int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                   int16_t y3, uint8_t colour)
{
    auto on_screen = [](int16_t x, int16_t y) {
        return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
    };
    if (!on_screen(x1, y1) || !on_screen(x2, y2) || !on_screen(x3, y3)) {
        return;   // all or nothing
    }
    draw_line(frame, x1, y1, x2, y2, colour);
    draw_line(frame, x2, y2, x3, y3, colour);
    draw_line(frame, x3, y3, x1, y1, colour);
}
void draw_line(uint8_t frame[FRAME_BYTES], int16_t x1, int16_t y1, int16_t x2, int16_t y2,
               uint8_t colour)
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
            frame[y * SCREEN_WIDTH + x] = colour;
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
            frame[y * SCREEN_WIDTH + x] = colour;
            err += delta_x;
            if (err > 0) {
                err -= delta_y;
                x += x_step;
            }
            ++y;
        }
    }
}
