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

// One colour byte in every lane, for writing a run several bytes at a time: a
// vector register where the compiler has vector types, else plain bytes.
#if defined(__GNUC__)
typedef uint8_t bytes16 __attribute__((vector_size(16)));

inline bytes16 bytes16_of(uint8_t colour)
{
    bytes16 lanes = {};
    lanes += colour;
    return lanes;
}
#else
struct bytes16 {
    uint8_t lane[16];
};

inline bytes16 bytes16_of(uint8_t colour)
{
    bytes16 lanes;
    std::memset(lanes.lane, colour, sizeof lanes.lane);
    return lanes;
}
#endif

struct run_colour {
    uint8_t byte;
    uint16_t x2;
    uint32_t x4;
    uint64_t x8;
    bytes16 x16;
};

inline run_colour run_colour_of(uint8_t colour)
{
    uint64_t x8 = 0x0101010101010101ull * colour;
    return {colour, static_cast<uint16_t>(x8), static_cast<uint32_t>(x8), x8, bytes16_of(colour)};
}

template <typename T>
inline void store(uint8_t* dst, const T& value)
{
    std::memcpy(dst, &value, sizeof value);
}

// Writes the last + 1 bytes dst[0..last]. Runs are short (a face-on cell's are
// 2 to 17 bytes), so most take two overlapping stores of the widest size that
// fits, with no loop.
inline void fill_run(uint8_t* dst, uint32_t last, const run_colour& c)
{
    if (last < 7) {
        if (last >= 3) {
            store(dst, c.x4);
            store(dst + last - 3, c.x4);
        } else if (last >= 1) {
            store(dst, c.x2);
            store(dst + last - 1, c.x2);
        } else {
            *dst = c.byte;
        }
    } else if (last < 31) {
        if (last < 15) {
            store(dst, c.x8);
            store(dst + last - 7, c.x8);
        } else {
            store(dst, c.x16);
            store(dst + last - 15, c.x16);
        }
    } else {
        uint8_t* end = dst + last - 31;   // the final 32 bytes start here
        for (; dst < end; dst += 32) {
            store(dst, c.x16);
            store(dst + 16, c.x16);
        }
        store(end, c.x16);
        store(end + 16, c.x16);
    }
}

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

constexpr int64_t EDGE_LIMIT = int64_t{SCREEN_WIDTH} << 16;   // first 16.16 value past column 319
constexpr int64_t EDGE_ONE = int64_t{1} << 16;                  // column 1
constexpr int64_t EDGE_LAST_COLUMN = int64_t{SCREEN_WIDTH - 1} << 16;

// Whether an edge stays on columns 0..319 from its first row to its last; then,
// being a straight line, it does on every row between, and never wraps.
inline bool edge_on_screen(int32_t first, int32_t slope, int32_t rows)
{
    int64_t last = first + int64_t{slope} * (rows - 1);
    return first >= 0 && first < EDGE_LIMIT && last >= 0 && last < EDGE_LIMIT;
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
    return {row_offset + (edge >> 16), static_cast<uint32_t>(edge) << 16};
}

inline inside_step inside_step_of(int32_t slope)
{
    return {SCREEN_WIDTH + (slope >> 16), static_cast<uint32_t>(slope) << 16};
}

inline void step_down(inside_edge& edge, const inside_step& step)
{
    uint32_t fraction = edge.fraction + step.fraction;   // unsigned: wraps
    edge.offset += step.offset + (fraction < edge.fraction);
    edge.fraction = fraction;
}

// Rows whose runs all take two overlapping stores of one width: runs of last + 1
// bytes with last in [WIDTH - 1, 2 * WIDTH - 1]. Returns at the first row whose
// run needs another width, or when no rows are left.
template <typename T>
inline void walk_one_width(int32_t& rows, inside_edge& left, inside_edge& right,
                           const inside_step& left_step, const inside_step& right_step, T value)
{
    constexpr uint64_t WIDTH = sizeof value;
    uint8_t* frame = back_buffer;
    do {
        uint64_t last = static_cast<uint64_t>(right.offset - left.offset);
        if (last - (WIDTH - 1) > WIDTH) {
            return;
        }
        store(frame + left.offset, value);
        store(frame + right.offset - (WIDTH - 1), value);
        step_down(left, left_step);
        step_down(right, right_step);
    } while (--rows > 0);
}

// Rows whose two edges stay on the screen with left never right of right: no
// clamping, no wrap, only the test for equal ends. Neighbouring rows mostly take
// stores of the same width, so the rows run in stretches of one width each.
void walk_inside(int32_t first_row, int32_t rows, int32_t left_edge, int32_t right_edge,
                 int32_t left_slope, int32_t right_slope, const run_colour c)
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
        } else if (last < 3) {
            walk_one_width(rows, left, right, left_step, right_step, c.x2);
        } else if (last < 7) {
            walk_one_width(rows, left, right, left_step, right_step, c.x4);
        } else if (last < 15) {
            walk_one_width(rows, left, right, left_step, right_step, c.x8);
        } else if (last < 31) {
            walk_one_width(rows, left, right, left_step, right_step, c.x16);
        } else {
            fill_run(back_buffer + left.offset, static_cast<uint32_t>(last), c);
            step_down(left, left_step);
            step_down(right, right_step);
            --rows;
        }
    }
}

// Whether an edge's column is 0 or less on every row (left of the screen), or
// 319 or more (right of it), without the 32-bit accumulator ever wrapping.
inline bool edge_at_or_left_of_screen(int32_t first, int32_t slope, int32_t rows)
{
    int64_t last = first + int64_t{slope} * (rows - 1);
    return first < EDGE_ONE && last < EDGE_ONE && last >= INT32_MIN;
}

inline bool edge_at_or_right_of_screen(int32_t first, int32_t slope, int32_t rows)
{
    int64_t last = first + int64_t{slope} * (rows - 1);
    return first >= EDGE_LAST_COLUMN && last >= EDGE_LAST_COLUMN && last <= INT32_MAX;
}

// Whether an edge's column is below 0 on every row, or past 319, without the
// 32-bit accumulator ever wrapping.
inline bool edge_left_of_screen(int32_t first, int32_t slope, int32_t rows)
{
    int64_t last = first + int64_t{slope} * (rows - 1);
    return first < 0 && last < 0 && last >= INT32_MIN;
}

inline bool edge_right_of_screen(int32_t first, int32_t slope, int32_t rows)
{
    int64_t last = first + int64_t{slope} * (rows - 1);
    return first >= EDGE_LIMIT && last >= EDGE_LIMIT && last <= INT32_MAX;
}

// Rows with any edges at all: each run is clamped to the screen by fill_span's rules.
void walk_clipped(uint8_t* row, int32_t rows, int32_t a, int32_t b, int32_t a_slope, int32_t b_slope,
                  const run_colour c)
{
    for (; rows > 0; --rows) {
        fill_row(row, edge_column(a), edge_column(b), c);
        a = wrap_add32(a, a_slope);
        b = wrap_add32(b, b_slope);
        row += SCREEN_WIDTH;
    }
}

// Rows y_from .. y_to - 1 of one half of a triangle, a and b being the edges
// on row y_from. Rows above or below the screen are not walked: both edges jump
// over them at once, and since k additions of a slope modulo 2^32 equal one
// addition of k * slope modulo 2^32, they land exactly where the row-by-row walk
// would.
void walk_half(int16_t y_from, int16_t y_to, int32_t a, int32_t b, int32_t a_slope, int32_t b_slope,
               const run_colour c)
{
    int32_t first = y_from < 0 ? 0 : y_from;
    int32_t last = y_to > SCREEN_HEIGHT ? SCREEN_HEIGHT : y_to;
    if (first >= last) {
        return;
    }
    int32_t skipped = first - y_from;
    a = wrap_add32(a, wrap_mul32(skipped, a_slope));
    b = wrap_add32(b, wrap_mul32(skipped, b_slope));
    int32_t rows = last - first;
    uint8_t* row = back_buffer + first * SCREEN_WIDTH;
    if (edge_on_screen(a, a_slope, rows) && edge_on_screen(b, b_slope, rows)) {
        int64_t gap_first = int64_t{b} - a;
        int64_t gap_last = gap_first + (int64_t{b_slope} - a_slope) * (rows - 1);
        if (gap_first >= 0 && gap_last >= 0) {
            walk_inside(first, rows, a, b, a_slope, b_slope, c);
            return;
        }
        if (gap_first <= 0 && gap_last <= 0) {
            walk_inside(first, rows, b, a, b_slope, a_slope, c);
            return;
        }
    } else if ((edge_left_of_screen(a, a_slope, rows) && edge_left_of_screen(b, b_slope, rows)) ||
               (edge_right_of_screen(a, a_slope, rows) && edge_right_of_screen(b, b_slope, rows))) {
        return;   // every run lies wholly beside the screen
    } else if ((edge_at_or_left_of_screen(a, a_slope, rows) &&
                edge_at_or_right_of_screen(b, b_slope, rows)) ||
               (edge_at_or_left_of_screen(b, b_slope, rows) &&
                edge_at_or_right_of_screen(a, a_slope, rows))) {
        // Every run is clamped to the whole row, and the rows follow each other
        // in memory: one fill for all of them.
        std::memset(row, c.byte, static_cast<size_t>(rows) * SCREEN_WIDTH);
        return;
    }
    walk_clipped(row, rows, a, b, a_slope, b_slope, c);
}

// An edge after the rows y_from .. y_to - 1: rows additions of its slope.
inline int32_t edge_after(int32_t edge, int32_t slope, int16_t y_from, int16_t y_to)
{
    return wrap_add32(edge, wrap_mul32(y_to - y_from, slope));
}

// A triangle whose corners all lie on the screen (rows up to 200, which is never
// drawn). No row needs clipping, and both edges stay on columns 0..319 on every
// row: each slope is truncated toward zero, so an edge never passes the column
// of the corner it runs to, and the short edge, which the bottom half does not
// reset to x2, starts that half less than a column from x2 on the side of x1.
void fill_on_screen(corner p1, corner p2, corner p3, int16_t long_dy, const run_colour c)
{
    int32_t long_slope = edge_slope(p3.x - p1.x, long_dy);
    int32_t a = p1.x * 65536;   // long edge
    int32_t b = a;              // short edges
    int32_t top_dy = p2.y - p1.y;
    if (top_dy == 0) {
        b = p2.x * 65536;
    } else {
        // Both edges leave corner 1 together: the slopes say which is left.
        int32_t short_slope = edge_slope(p2.x - p1.x, static_cast<int16_t>(top_dy));
        if (short_slope > long_slope) {
            walk_inside(p1.y, top_dy, a, b, long_slope, short_slope, c);
        } else if (short_slope < long_slope) {
            walk_inside(p1.y, top_dy, b, a, short_slope, long_slope, c);
        }
        a += top_dy * long_slope;
        b += top_dy * short_slope;
    }
    int32_t bottom_dy = p3.y - p2.y;
    if (bottom_dy == 0) {
        return;
    }
    int32_t short_slope = edge_slope(p3.x - p2.x, static_cast<int16_t>(bottom_dy));
    int64_t gap_first = int64_t{b} - a;
    int64_t gap_last = gap_first + int64_t{short_slope - long_slope} * (bottom_dy - 1);
    if (gap_first >= 0 && gap_last >= 0) {
        walk_inside(p2.y, bottom_dy, a, b, long_slope, short_slope, c);
    } else if (gap_first <= 0 && gap_last <= 0) {
        walk_inside(p2.y, bottom_dy, b, a, short_slope, long_slope, c);
    } else {
        walk_clipped(back_buffer + p2.y * SCREEN_WIDTH, bottom_dy, a, b, long_slope, short_slope, c);
    }
}

inline bool corner_on_screen(corner p)
{
    return p.x >= 0 && p.x < SCREEN_WIDTH && p.y >= 0 && p.y <= SCREEN_HEIGHT;
}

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

// The runs from .. to - 1 of a list placed at row y that lie on the screen's
// rows: the list runs down the rows in order.
inline void runs_on_screen(const relative_run runs[], int32_t count, int16_t y, int32_t& from, int32_t& to)
{
    from = 0;
    to = count;
    while (from < to && y + runs[from].row < 0) {
        ++from;
    }
    while (to > from && y + runs[to - 1].row >= SCREEN_HEIGHT) {
        --to;
    }
}

// Rows y_from .. y_to - 1 row by row, as the plain walk takes them, into first
// and last (indexed from row top). The edges never leave columns 0..319, so
// fill_span's clamp never acts.
void note_half(int32_t y_from, int32_t y_to, int32_t& a, int32_t& b, int32_t a_slope, int32_t b_slope,
               int32_t top, int16_t first[], int16_t last[])
{
    for (int32_t y = y_from; y < y_to; ++y) {
        int16_t xa = edge_column(a);
        int16_t xb = edge_column(b);
        if (xa != xb) {
            first[y - top] = xa < xb ? xa : xb;
            last[y - top] = xa < xb ? xb : xa;
        }
        a = wrap_add32(a, a_slope);
        b = wrap_add32(b, b_slope);
    }
}

}  // namespace

void triangle_runs(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t top,
                   int16_t first[], int16_t last[])
{
    corner p1{x1, y1}, p2{x2, y2}, p3{x3, y3};
    sort_corners(p1, p2, p3);
    int16_t long_dy = static_cast<int16_t>(p3.y - p1.y);
    if (long_dy == 0) {
        return;
    }
    int32_t long_slope = edge_slope(static_cast<int16_t>(p3.x - p1.x), long_dy);
    int32_t a = p1.x * 65536;
    int32_t b = a;
    int16_t top_dy = static_cast<int16_t>(p2.y - p1.y);
    if (top_dy == 0) {
        b = p2.x * 65536;
    } else {
        int32_t short_slope = edge_slope(static_cast<int16_t>(p2.x - p1.x), top_dy);
        note_half(p1.y, p2.y, a, b, long_slope, short_slope, top, first, last);
    }
    int16_t bottom_dy = static_cast<int16_t>(p3.y - p2.y);
    if (bottom_dy == 0) {
        return;
    }
    int32_t short_slope = edge_slope(static_cast<int16_t>(p3.x - p2.x), bottom_dy);
    note_half(p2.y, p3.y, a, b, long_slope, short_slope, top, first, last);
}

void fill_runs(const relative_run runs[], int32_t count, int16_t x, int16_t y, int32_t widen,
               uint8_t colour)
{
    int32_t from, to;
    runs_on_screen(runs, count, y, from, to);
    run_colour c = run_colour_of(colour);
    uint8_t* frame = back_buffer;
    int32_t base = y * SCREEN_WIDTH + x;   // may lie off the screen; the runs drawn do not
    for (int32_t i = from; i < to; ++i) {
        fill_run(frame + (base + runs[i].offset), static_cast<uint32_t>(runs[i].last + widen), c);
    }
}

namespace {

// Runs of WIDTH to 2 * WIDTH bytes, starting `offset` past base: two stores of
// WIDTH bytes each, the second ending at the run's last byte.
template <typename T>
void fill_even_pairs(const relative_run runs[], int32_t from, int32_t to, int32_t origin, int32_t length,
                     T value)
{
    uint8_t* frame = back_buffer;
    int32_t second = length - static_cast<int32_t>(sizeof value);
    for (int32_t i = from; i < to; ++i) {
        uint8_t* dst = frame + (origin + runs[i].offset);
        store(dst, value);
        store(dst + second, value);
    }
}

// Runs of more than 32 bytes: 16-byte stores every 16 bytes, the last one
// ending at the run's last byte.
void fill_even_long(const relative_run runs[], int32_t from, int32_t to, int32_t origin, int32_t length,
                    bytes16 value)
{
    uint8_t* frame = back_buffer;
    int32_t last_store = length - 16;
    for (int32_t i = from; i < to; ++i) {
        uint8_t* dst = frame + (origin + runs[i].offset);
        for (int32_t at = 0; at < last_store; at += 16) {
            store(dst + at, value);
        }
        store(dst + last_store, value);
    }
}

}  // namespace

void fill_even_runs(const relative_run runs[], int32_t count, int32_t length, int16_t x, int16_t y,
                    uint8_t colour)
{
    int32_t from, to;
    runs_on_screen(runs, count, y, from, to);
    int32_t origin = y * SCREEN_WIDTH + x;   // may lie off the screen; the runs drawn do not
    run_colour c = run_colour_of(colour);
    if (length == 1) {
        for (int32_t i = from; i < to; ++i) {
            back_buffer[origin + runs[i].offset] = colour;
        }
    } else if (length <= 4) {
        fill_even_pairs(runs, from, to, origin, length, c.x2);
    } else if (length <= 8) {
        fill_even_pairs(runs, from, to, origin, length, c.x4);
    } else if (length <= 16) {
        fill_even_pairs(runs, from, to, origin, length, c.x8);
    } else if (length <= 32) {
        fill_even_pairs(runs, from, to, origin, length, c.x16);
    } else {
        fill_even_long(runs, from, to, origin, length, c.x16);
    }
}

void fill_span(int16_t xa, int16_t xb, int16_t y, uint8_t colour)
{
    if (y < 0 || y >= SCREEN_HEIGHT) {
        return;
    }
    fill_row(back_buffer + y * SCREEN_WIDTH, xa, xb, run_colour_of(colour));
}

void fill_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                   uint8_t colour)
{
    corner p1{x1, y1}, p2{x2, y2}, p3{x3, y3};
    sort_corners(p1, p2, p3);

    // Differences wrap at 16 bits, so a tall triangle can turn its slopes around.
    int16_t long_dy = wrap_sub16(p3.y, p1.y);
    if (long_dy == 0) {
        return;
    }
    run_colour c = run_colour_of(colour);
    if (corner_on_screen(p1) && corner_on_screen(p2) && corner_on_screen(p3)) {
        fill_on_screen(p1, p2, p3, long_dy, c);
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
        walk_half(p1.y, p2.y, a, b, long_slope, short_slope, c);
        a = edge_after(a, long_slope, p1.y, p2.y);
        b = edge_after(b, short_slope, p1.y, p2.y);
    }

    // b goes on from where the top half left it: it is not reset to x2.
    int16_t bottom_dy = wrap_sub16(p3.y, p2.y);
    if (bottom_dy == 0) {
        return;
    }
    int32_t short_slope = edge_slope(wrap_sub16(p3.x, p2.x), bottom_dy);
    walk_half(p2.y, p3.y, a, b, long_slope, short_slope, c);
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
