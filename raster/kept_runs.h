// Filled triangles as lists of runs that a caller keeps and draws again
// elsewhere on the screen: what the cell-shape cache (scene/cell_shapes.h)
// builds on. The runs are those fill_triangle draws, so drawing a kept list
// gives the same pixels as the triangles it was taken from.
#pragma once

#include <cstdint>

#include "raster/surface.h"

// Corners on columns 0..319 and within RUN_ROWS_REACH rows of the screen. With
// every corner there, no edge of a filled triangle leaves columns 0..319 on any
// row, so no run is clamped: the run of each row depends only on the row and
// the corners relative to each other. Moved by whole pixels, the triangle draws
// the same runs moved as far, less the rows that land off the screen.
constexpr int16_t RUN_ROWS_REACH = 150;

inline bool corner_in_run_reach(int16_t x, int16_t y)
{
    return x >= 0 && x < SCREEN_WIDTH && y >= -RUN_ROWS_REACH && y < SCREEN_HEIGHT + RUN_ROWS_REACH;
}

// The runs fill_triangle would draw, before it drops the rows off the screen,
// for a triangle with every corner in run reach: for each row y it draws, the
// first and last columns into first[y - top], last[y - top]. Rows it does not
// draw are left as they are.
void triangle_runs(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t top,
                   int16_t first[], int16_t last[]);

// last + 1 bytes on row `row` relative to a base pixel, from `offset` bytes past
// it (the row's 320 bytes a row, and the columns).
struct relative_run {
    int32_t offset;
    int16_t row;
    int16_t last;
};

// Every run of a list on the screen's rows, each from the base pixel (x, y) and
// made longer by widen bytes; the runs must go down the rows in order and lie
// within columns 0..319.
void fill_runs(uint8_t frame[FRAME_BYTES], const relative_run runs[], int32_t count, int16_t x,
               int16_t y, int32_t widen, uint8_t colour);

// fill_runs for a list whose runs are all `length` bytes long once widened: the
// stores for that length are chosen once, not run by run.
void fill_even_runs(uint8_t frame[FRAME_BYTES], const relative_run runs[], int32_t count,
                    int32_t length, int16_t x, int16_t y, uint8_t colour);
