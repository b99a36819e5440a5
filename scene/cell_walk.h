// The per-frame walk over the 15 x 15 cells of the grid, two triangles a cell,
// in index order: no depth sorting, later cells overwrite earlier ones.
#pragma once

#include <cstdint>

#include "raster/surface.h"
#include "scene/cell_shapes.h"
#include "scene/mesh.h"
#include "scene/view_state.h"

// Draws the picture at the projected points into frame: filled (holes skipped)
// or, in outline mode, every cell's outlines, holes in colour 0.
void draw_picture(uint8_t frame[FRAME_BYTES], const view_state& view, const int16_t proj_x[VERTEX_COUNT],
                  const int16_t proj_y[VERTEX_COUNT]);
