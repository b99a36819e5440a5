// A frame's filled cells. A cell whose corners all lie on the screen's columns,
// and not far above or below it, draws runs that depend only on where its
// corners lie relative to its first one (less the rows off the screen), and the
// cells of a grid seen face-on or nearly so mostly share a handful of shapes. A
// shape met twice in one frame is kept as its list of runs, one row each, and
// later cells of that shape copy the list instead of walking their triangles'
// edges again. Cells of one colour and shape that follow each other along a
// row, each touching the one before, are held back and drawn together as one
// run a row. The pixels are those of the cell walk's fill_triangle calls in
// every case (the plain path, plain_fill_cells in the tests).
//
// Fast path, worth (bench/run-core.sh, each part taken out in turn): the face-on
// frame 2.8 x as fast (11.4 -> 4.1 us), which is what keeps it within 6 x the
// present step; of that, drawing held cells together 1.27 x (4.95 -> 3.9 us)
// and lists of one run length taking their stores once 1.14 x (4.47 -> 3.91 us).
// Giving up after 32 unmatched cells keeps the tilted frame, where shapes
// rarely repeat, as fast as without the cache (16.0 us without the give-up,
// 15.2 us with it).
#pragma once

#include <cstdint>

#include "raster/surface.h"
#include "scene/mesh.h"

constexpr int32_t CELLS_PER_SIDE = GRID_SIZE - 1;

// Every cell of the grid in index order, each in the colour of its first
// vertex, 0 being a hole: triangles (k, k + 1, k + 16), then (k + 16, k + 17,
// k + 1), filled at the projected points.
void fill_cells(uint8_t frame[FRAME_BYTES], const int16_t proj_x[VERTEX_COUNT],
                const int16_t proj_y[VERTEX_COUNT], const uint8_t colours[VERTEX_COUNT]);
