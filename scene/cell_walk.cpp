#include "scene/cell_walk.h"

#include "raster/rasteriser.h"
#include "scene/cell_shapes.h"
#include "scene/picture.h"

void draw_picture(uint8_t frame[FRAME_BYTES], const view_state& view, const int16_t proj_x[VERTEX_COUNT],
                  const int16_t proj_y[VERTEX_COUNT])
{
    if (!view.outline_mode) {
        fill_cells(frame, proj_x, proj_y, picture);   // holes skipped
        return;
    }
    for (int32_t r = 0; r < CELLS_PER_SIDE; ++r) {
        for (int32_t c = 0; c < CELLS_PER_SIDE; ++c) {
            // A cell's index is that of its top-left vertex and picks its colour.
            int32_t k = r * GRID_SIZE + c;
            uint8_t colour = picture[k];
            // Triangle A: (k, k + 1, k + 16); triangle B: (k + 16, k + 17, k + 1).
            int32_t a1 = k, a2 = k + 1, a3 = k + GRID_SIZE;
            int32_t b1 = k + GRID_SIZE, b2 = k + GRID_SIZE + 1, b3 = k + 1;
            draw_triangle(frame, proj_x[a1], proj_y[a1], proj_x[a2], proj_y[a2], proj_x[a3], proj_y[a3],
                          colour);
            draw_triangle(frame, proj_x[b1], proj_y[b1], proj_x[b2], proj_y[b2], proj_x[b3], proj_y[b3],
                          colour);
        }
    }
}
