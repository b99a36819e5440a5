// The rasteriser under arbitrary corners and colours.
//
// The input is a sequence of drawing operations: fill_triangle, draw_triangle and
// fill_span with any 16-bit corners (or, half of the time, corners near the screen
// so that the clipping edges get exercised), and draw_line between points on the
// screen, the only way its callers may use it. After every operation:
// - no byte outside the 64,000 of back_buffer has changed;
// - fill_span wrote exactly its clipped run;
// - fill_triangle wrote exactly what the plain row-by-row walk writes (the
//   rasteriser jumps over off-screen rows; the walk visits every one of them);
// - draw_triangle with a corner off the screen wrote nothing, and with all three
//   on it wrote only inside their bounding box (so draw_line is reached only
//   through the bounds test, with both ends on the screen);
// - draw_line wrote only inside its ends' bounding box, its upper end included.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "raster/rasteriser.h"
#include "raster/surface.h"
#include "tests/core/plain_fill.h"

namespace {

constexpr int MAX_OPERATIONS = 128;

enum operation : uint8_t { OP_FILL_TRIANGLE, OP_DRAW_TRIANGLE, OP_FILL_SPAN, OP_DRAW_LINE };

struct point {
    int16_t x;
    int16_t y;
};

guarded_frame target;
guarded_frame model;
uint8_t before[FRAME_BYTES];

// Raw 16-bit values, or values a little beyond each side of the screen.
int16_t coordinate(fuzz_reader& in, bool near_screen, int16_t extent)
{
    if (!near_screen) {
        return in.i16();
    }
    return static_cast<int16_t>(in.u16() % (extent + 80) - 40);
}

point any_point(fuzz_reader& in, bool near_screen)
{
    int16_t x = coordinate(in, near_screen, SCREEN_WIDTH);
    int16_t y = coordinate(in, near_screen, SCREEN_HEIGHT);
    return {x, y};
}

point screen_point(fuzz_reader& in)
{
    int16_t x = static_cast<int16_t>(in.u16() % SCREEN_WIDTH);
    int16_t y = static_cast<int16_t>(in.u16() % SCREEN_HEIGHT);
    return {x, y};
}

bool on_screen(point p)
{
    return p.x >= 0 && p.x < SCREEN_WIDTH && p.y >= 0 && p.y < SCREEN_HEIGHT;
}

uint8_t pixel(point p)
{
    return target.frame()[p.y * SCREEN_WIDTH + p.x];
}

// Every byte that changed holds colour and lies inside the box of the points.
bool changes_inside_box(const point* corners, int count, uint8_t colour)
{
    int16_t left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (int i = 1; i < count; ++i) {
        left = std::min(left, corners[i].x);
        right = std::max(right, corners[i].x);
        top = std::min(top, corners[i].y);
        bottom = std::max(bottom, corners[i].y);
    }
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t* now = target.frame() + y * SCREEN_WIDTH;
        const uint8_t* was = before + y * SCREEN_WIDTH;
        if (std::memcmp(now, was, SCREEN_WIDTH) == 0) {
            continue;
        }
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            if (now[x] != was[x] &&
                (now[x] != colour || x < left || x > right || y < top || y > bottom)) {
                return false;
            }
        }
    }
    return true;
}

// A line's upper end (the first end when both are on one row) is always plotted.
point upper_end(point p, point q)
{
    return p.y > q.y ? q : p;
}

void check_fill_span(fuzz_reader& in, bool near_screen)
{
    int16_t xa = coordinate(in, near_screen, SCREEN_WIDTH);
    int16_t xb = coordinate(in, near_screen, SCREEN_WIDTH);
    int16_t y = coordinate(in, near_screen, SCREEN_HEIGHT);
    uint8_t colour = in.u8();
    fill_span(target.frame(), xa, xb, y, colour);

    std::memcpy(model.frame(), before, FRAME_BYTES);
    int16_t lo = std::min(xa, xb);
    int16_t hi = std::max(xa, xb);
    if (y >= 0 && y < SCREEN_HEIGHT && xa != xb && hi >= 0 && lo < SCREEN_WIDTH) {
        lo = std::max<int16_t>(lo, 0);
        hi = std::min<int16_t>(hi, SCREEN_WIDTH - 1);
        std::memset(model.frame() + y * SCREEN_WIDTH + lo, colour, static_cast<size_t>(hi - lo + 1));
    }
    fuzz_require(std::memcmp(target.frame(), model.frame(), FRAME_BYTES) == 0,
                 "fill_span wrote other bytes than its clipped run");
}

void check_fill_triangle(fuzz_reader& in, bool near_screen)
{
    point p1 = any_point(in, near_screen);
    point p2 = any_point(in, near_screen);
    point p3 = any_point(in, near_screen);
    uint8_t colour = in.u8();
    fill_triangle(target.frame(), p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, colour);

    std::memcpy(model.frame(), before, FRAME_BYTES);
    plain_fill_triangle(model.frame(), p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, colour);
    fuzz_require(model.guards_intact(), "the row-by-row fill wrote outside the frame");
    fuzz_require(std::memcmp(target.frame(), model.frame(), FRAME_BYTES) == 0,
                 "fill_triangle differs from the row-by-row fill");
}

void check_draw_triangle(fuzz_reader& in, bool near_screen)
{
    point corners[3] = {any_point(in, near_screen), any_point(in, near_screen),
                        any_point(in, near_screen)};
    uint8_t colour = in.u8();
    draw_triangle(target.frame(), corners[0].x, corners[0].y, corners[1].x, corners[1].y, corners[2].x,
                  corners[2].y, colour);

    if (!on_screen(corners[0]) || !on_screen(corners[1]) || !on_screen(corners[2])) {
        fuzz_require(std::memcmp(target.frame(), before, FRAME_BYTES) == 0,
                     "draw_triangle drew with a corner off the screen");
        return;
    }
    fuzz_require(changes_inside_box(corners, 3, colour), "draw_triangle wrote outside its corners' box");
    for (int i = 0; i < 3; ++i) {
        fuzz_require(pixel(upper_end(corners[i], corners[(i + 1) % 3])) == colour,
                     "draw_triangle left an edge's upper end unplotted");
    }
}

void check_draw_line(fuzz_reader& in)
{
    point ends[2] = {screen_point(in), screen_point(in)};
    uint8_t colour = in.u8();
    draw_line(target.frame(), ends[0].x, ends[0].y, ends[1].x, ends[1].y, colour);
    fuzz_require(changes_inside_box(ends, 2, colour), "draw_line wrote outside its ends' box");
    fuzz_require(pixel(upper_end(ends[0], ends[1])) == colour, "draw_line left its upper end unplotted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_reader in{data, size};
    target.reset(in.u8());
    model.reset(0);

    for (int n = 0; n < MAX_OPERATIONS && !in.empty(); ++n) {
        uint8_t kind = in.u8();
        bool near_screen = (kind & 4) != 0;
        std::memcpy(before, target.frame(), FRAME_BYTES);
        switch (static_cast<operation>(kind & 3)) {
        case OP_FILL_TRIANGLE: check_fill_triangle(in, near_screen); break;
        case OP_DRAW_TRIANGLE: check_draw_triangle(in, near_screen); break;
        case OP_FILL_SPAN: check_fill_span(in, near_screen); break;
        case OP_DRAW_LINE: check_draw_line(in); break;
        }
        fuzz_require(target.guards_intact(), "a write landed outside the 64,000 bytes");
    }
    return 0;
}
