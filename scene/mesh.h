// The flat grid of 16 x 16 vertices that carries the picture, in the model's
// y = 0 plane. Its centre is at x = -4, z = -4, not at the origin.
#pragma once

#include <cstdint>

constexpr int32_t GRID_SIZE = 16;                      // vertices per side
constexpr int32_t VERTEX_COUNT = GRID_SIZE * GRID_SIZE; // vertex v = row * 16 + column
constexpr int32_t CELL_SPACING = 8;                    // model units between vertices
constexpr int32_t GRID_ORIGIN = 8;                     // row/column at model coordinate 0

void build_mesh(int32_t mesh_x[VERTEX_COUNT], int32_t mesh_y[VERTEX_COUNT],
                int32_t mesh_z[VERTEX_COUNT]);
