#include "scene/cell_shapes.h"

#include "raster/kept_runs.h"
#include "raster/rasteriser.h"
#include "raster/surface.h"

namespace {

constexpr int32_t SHAPE_SLOTS = 256;    // a power of two
constexpr int32_t SHAPE_RUNS = 4096;    // runs kept per frame, over all shapes
constexpr int32_t NOT_KEPT = -1;        // a slot's count while its shape was met once
constexpr int32_t NO_ROOM = -2;         // ... and once its runs did not fit
constexpr int32_t GIVE_UP_AFTER = 32;   // cells in a row that match no kept shape

// The rows a cell in run reach can span, from its top corner down.
constexpr int32_t SHAPE_ROWS = SCREEN_HEIGHT + 2 * RUN_ROWS_REACH;

// A cell's corners relative to its first, packed 10 bits each: in run reach the
// differences lie within -319..319 and -499..499.
using shape_key = uint64_t;
static_assert(SCREEN_WIDTH - 1 < 512 && SHAPE_ROWS - 1 < 512);

struct shape_slot {
    shape_key key;
    uint32_t frame;   // the slot holds a shape of this frame only
    int32_t first;    // its runs in shape_runs
    int32_t count;
    int32_t reach;    // the widest shift along a row that leaves two copies joined on every row
    int32_t length;   // the length of every run, or 0 when they differ
};

shape_slot shape_slots[SHAPE_SLOTS];
relative_run shape_runs[SHAPE_RUNS];
int32_t runs_kept;
uint32_t frame_number = 1;   // slots start at frame 0: empty

// Cells held back: all of one kept shape and colour, with their first corners
// on the same row, each shifted right of the one before by no more than the
// shape's reach. Together they draw, on each row of the shape, one run from the
// first cell's start to the last cell's end.
struct held_cells {
    bool any;
    shape_key key;
    int32_t reach;
    int32_t length;
    const relative_run* runs;
    int32_t count;
    uint8_t colour;
    int16_t y;
    int16_t first_x;
    int16_t last_x;
};

shape_key key_of(const int16_t x[4], const int16_t y[4])
{
    shape_key key = 0;
    for (int32_t i = 1; i < 4; ++i) {
        key = key << 10 | static_cast<uint32_t>(x[i] - x[0] + 512);
        key = key << 10 | static_cast<uint32_t>(y[i] - y[0] + 512);
    }
    return key;
}

shape_slot& slot_of(shape_key key)
{
    return shape_slots[(key * 0x9E3779B97F4A7C15ull) >> 56];
}
static_assert(SHAPE_SLOTS == 256, "slot_of keeps the top 8 bits of the hash");

void fill_both(uint8_t* frame, const int16_t x[4], const int16_t y[4], uint8_t colour)
{
    fill_triangle(frame, x[0], y[0], x[1], y[1], x[2], y[2], colour);
    fill_triangle(frame, x[2], y[2], x[3], y[3], x[1], y[1], colour);
}

void draw_held(uint8_t* frame, held_cells& held)
{
    if (held.any) {
        int32_t widen = held.last_x - held.first_x;
        if (held.length != 0) {
            fill_even_runs(frame, held.runs, held.count, held.length + widen, held.first_x, held.y,
                           held.colour);
        } else {
            fill_runs(frame, held.runs, held.count, held.first_x, held.y, widen, held.colour);
        }
        held.any = false;
    }
}

// Appends one run, columns lo..hi of a row, relative to the cell's first corner.
bool keep_run(int32_t row, int32_t lo, int32_t hi, const int16_t x[4], const int16_t y[4])
{
    if (runs_kept == SHAPE_RUNS) {
        return false;
    }
    int32_t down = row - y[0];
    shape_runs[runs_kept++] = {down * SCREEN_WIDTH + lo - x[0], static_cast<int16_t>(down),
                               static_cast<int16_t>(hi - lo)};
    return true;
}

inline int32_t narrower(int32_t reach, int32_t lo, int32_t hi)
{
    // Two copies d apart join on a row while d is at most the run's length.
    return hi - lo + 1 < reach ? hi - lo + 1 : reach;
}

// The runs of both triangles, joined row by row where they touch or overlap,
// into shape_runs. False when they do not fit; nothing is kept then.
bool keep_shape(const int16_t x[4], const int16_t y[4], shape_slot& slot)
{
    int16_t top = y[0], bottom = y[0];
    for (int32_t i = 1; i < 4; ++i) {
        top = y[i] < top ? y[i] : top;
        bottom = y[i] > bottom ? y[i] : bottom;
    }
    int32_t rows = bottom - top;
    int16_t first_a[SHAPE_ROWS], last_a[SHAPE_ROWS];
    int16_t first_b[SHAPE_ROWS], last_b[SHAPE_ROWS];
    for (int32_t r = 0; r < rows; ++r) {
        first_a[r] = first_b[r] = 1;   // first > last: no run
        last_a[r] = last_b[r] = 0;
    }
    triangle_runs(x[0], y[0], x[1], y[1], x[2], y[2], top, first_a, last_a);
    triangle_runs(x[2], y[2], x[3], y[3], x[1], y[1], top, first_b, last_b);

    int32_t start = runs_kept;
    int32_t reach = SCREEN_WIDTH;
    bool fits = true;
    for (int32_t r = 0; r < rows && fits; ++r) {
        int32_t row = top + r;
        bool a = first_a[r] <= last_a[r];
        bool b = first_b[r] <= last_b[r];
        if (a && b && first_b[r] <= last_a[r] + 1 && first_a[r] <= last_b[r] + 1) {
            int16_t lo = first_a[r] < first_b[r] ? first_a[r] : first_b[r];
            int16_t hi = last_a[r] > last_b[r] ? last_a[r] : last_b[r];
            fits = keep_run(row, lo, hi, x, y);
            reach = narrower(reach, lo, hi);
            continue;
        }
        if (a) {
            fits = keep_run(row, first_a[r], last_a[r], x, y);
            reach = narrower(reach, first_a[r], last_a[r]);
        }
        if (b && fits) {
            fits = keep_run(row, first_b[r], last_b[r], x, y);
            reach = narrower(reach, first_b[r], last_b[r]);
        }
    }
    if (!fits) {
        runs_kept = start;
        slot.count = NO_ROOM;
        return false;
    }
    slot.first = start;
    slot.count = runs_kept - start;
    slot.reach = reach;
    slot.length = slot.count == 0 ? 0 : shape_runs[start].last + 1;
    for (int32_t i = start; i < runs_kept; ++i) {
        slot.length = shape_runs[i].last + 1 == slot.length ? slot.length : 0;
    }
    return true;
}

void begin_frame()
{
    runs_kept = 0;
    if (++frame_number == 0) {
        // After 2^32 frames the numbers come round again: empty every slot.
        for (shape_slot& slot : shape_slots) {
            slot.frame = 0;
        }
        frame_number = 1;
    }
}

// One filled cell with every corner in run reach. Answers whether it was drawn
// from a kept shape.
inline bool fill_cell_in_reach(uint8_t* frame, const int16_t x[4], const int16_t y[4], uint8_t colour,
                               held_cells& held)
{
    shape_key key = key_of(x, y);
    if (held.any && held.key == key && held.colour == colour && held.y == y[0] && x[0] > held.last_x &&
        x[0] - held.last_x <= held.reach) {
        held.last_x = x[0];   // joins the cells held back
        return true;
    }
    draw_held(frame, held);
    shape_slot& slot = slot_of(key);
    if (slot.frame != frame_number) {
        slot = {key, frame_number, 0, NOT_KEPT, 0, 0};   // met once: not worth keeping yet
        fill_both(frame, x, y, colour);
        return false;
    }
    if (slot.key != key || slot.count == NO_ROOM || (slot.count == NOT_KEPT && !keep_shape(x, y, slot))) {
        fill_both(frame, x, y, colour);   // the slot holds another shape, or the runs do not fit
        return false;
    }
    held = {true, key, slot.reach, slot.length, shape_runs + slot.first, slot.count, colour, y[0], x[0], x[0]};
    return true;
}

}  // namespace

void fill_cells(uint8_t frame[FRAME_BYTES], const int16_t proj_x[VERTEX_COUNT],
                const int16_t proj_y[VERTEX_COUNT], const uint8_t colours[VERTEX_COUNT])
{
    begin_frame();
    bool in_reach[VERTEX_COUNT];
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        in_reach[v] = corner_in_run_reach(proj_x[v], proj_y[v]);
    }
    held_cells held{};
    int32_t unmatched = 0;   // cells in a row not drawn from a kept shape
    for (int32_t k = 0; k < CELLS_PER_SIDE * GRID_SIZE; ++k) {
        uint8_t colour = colours[k];
        if (colour == 0 || k % GRID_SIZE == CELLS_PER_SIDE) {
            continue;   // a hole, or the last column, which starts no cell
        }
        int32_t right = k + 1, below = k + GRID_SIZE, below_right = k + GRID_SIZE + 1;
        int16_t x[4] = {proj_x[k], proj_x[right], proj_x[below], proj_x[below_right]};
        int16_t y[4] = {proj_y[k], proj_y[right], proj_y[below], proj_y[below_right]};
        // Once many cells in a row have matched no kept shape (a view in which
        // hardly any two cells are alike), the rest are drawn without looking.
        if (unmatched < GIVE_UP_AFTER && in_reach[k] && in_reach[right] && in_reach[below] &&
            in_reach[below_right]) {
            unmatched = fill_cell_in_reach(frame, x, y, colour, held) ? 0 : unmatched + 1;
        } else {
            draw_held(frame, held);
            fill_both(frame, x, y, colour);   // its runs are clamped to the screen's columns
        }
    }
    draw_held(frame, held);
}
