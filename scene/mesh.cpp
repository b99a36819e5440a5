/*
 * Lays the vertices out row by row, from the mesh constants alone.
 */
#include "scene/mesh.h"

void build_mesh(int32_t mesh_x[VERTEX_COUNT], int32_t mesh_y[VERTEX_COUNT],
                int32_t mesh_z[VERTEX_COUNT])
{
    for (int32_t r = 0; r < GRID_SIZE; ++r) {
        for (int32_t c = 0; c < GRID_SIZE; ++c) {
            int32_t v = r * GRID_SIZE + c;
            // Column 0 lands at (0 - 8) * 8 = -64 and column 15 at 56.
            mesh_x[v] = (c - GRID_ORIGIN) * CELL_SPACING;
            mesh_y[v] = 0;
            mesh_z[v] = (r - GRID_ORIGIN) * CELL_SPACING;
        }
    }
}
