#include "raster/kept_runs.h"

#include "raster/run_stores.h"
#include "raster/triangle_setup.h"

namespace {

// The rows of one half, row by row as the plain walk takes them, into first and
// last (indexed from row top). The edges never leave columns 0..319, so
// fill_span's clamp never acts.
void note_half(const triangle_half& h, int32_t top, int16_t first[], int16_t last[])
{
    int32_t a = h.a;
    int32_t b = h.b;
    for (int32_t y = h.y_from; y < h.y_to; ++y) {
        int16_t xa = fixed_column(a);
        int16_t xb = fixed_column(b);
        if (xa != xb) {
            first[y - top] = xa < xb ? xa : xb;
            last[y - top] = xa < xb ? xb : xa;
        }
        a = wrap_add32(a, h.a_slope);
        b = wrap_add32(b, h.b_slope);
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

}  // namespace

void triangle_runs(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t top,
                   int16_t first[], int16_t last[])
{
    for_each_half(x1, y1, x2, y2, x3, y3, [&](const triangle_half& h) { note_half(h, top, first, last); });
}

void fill_runs(uint8_t frame[FRAME_BYTES], const relative_run runs[], int32_t count, int16_t x,
               int16_t y, int32_t widen, uint8_t colour)
{
    int32_t from, to;
    runs_on_screen(runs, count, y, from, to);
    run_colour c = run_colour_of(colour);
    int32_t base = y * SCREEN_WIDTH + x;   // may lie off the screen; the runs drawn do not
    for (int32_t i = from; i < to; ++i) {
        fill_run(frame + (base + runs[i].offset), static_cast<uint32_t>(runs[i].last + widen), c);
    }
}

void fill_even_runs(uint8_t frame[FRAME_BYTES], const relative_run runs[], int32_t count,
                    int32_t length, int16_t x, int16_t y, uint8_t colour)
{
    int32_t from, to;
    runs_on_screen(runs, count, y, from, to);
    int32_t origin = y * SCREEN_WIDTH + x;   // may lie off the screen; the runs drawn do not
    uint32_t last = static_cast<uint32_t>(length - 1);
    with_run_stores(last, run_colour_of(colour), [&](auto value) {
        for (int32_t i = from; i < to; ++i) {
            store_run(frame + (origin + runs[i].offset), last, value);
        }
    });
}
