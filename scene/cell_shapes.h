// A frame's filled cells. A cell whose corners all lie on the screen's columns,
// and not far above or below it, draws runs that depend only on where its
// corners lie relative to its first one (less the rows off the screen), and the
// cells of a grid seen face-on or nearly so mostly share a handful of shapes. A
// shape met twice in one frame is kept as its list of runs, one row each, and
// later cells of that shape copy the list instead of walking their triangles'
// edges again. Cells of one colour and shape that follow each other along a
// row, each touching the one before, are held back and drawn together as one
// run a row. The pixels are those of the cell walk's fill_triangle calls in
// every case.
#pragma once

#include <cstdint>

#include "scene/mesh.h"

constexpr int32_t CELLS_PER_SIDE = GRID_SIZE - 1;

// Every cell of the grid in index order, each in the colour of its first
// vertex, 0 being a hole: triangles (k, k + 1, k + 16), then (k + 16, k + 17,
// k + 1), filled at the projected points.
void fill_cells(const int16_t proj_x[VERTEX_COUNT], const int16_t proj_y[VERTEX_COUNT],
                const uint8_t colours[VERTEX_COUNT]);
