// The per-frame walk over the 15 x 15 cells of the grid, two triangles a cell,
// in index order: no depth sorting, later cells overwrite earlier ones.
#pragma once

#include <cstdint>

#include "scene/mesh.h"
#include "scene/view_state.h"

constexpr int32_t CELLS_PER_SIDE = GRID_SIZE - 1;

// Draws the picture at the projected points into back_buffer: filled (holes
// skipped) or, in outline mode, every cell's outlines, holes in colour 0.
void draw_picture(const view_state& view, const int16_t proj_x[VERTEX_COUNT],
                  const int16_t proj_y[VERTEX_COUNT]);
