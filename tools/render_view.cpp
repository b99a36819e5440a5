/*
 * Builds the trig tables and the mesh afresh on each call, projects the mesh to screen points,
 * then draws into the caller's frame by way of the shared back_buffer pointer.
 */
#include "tools/render_view.h"

#include <cstring>

#include "scene/cell_walk.h"
#include "scene/trig_tables.h"
#include "scene/vertex_pipeline.h"

void render_view(const view_state& view, uint8_t background, uint8_t frame[FRAME_BYTES],
                 int16_t proj_x[VERTEX_COUNT], int16_t proj_y[VERTEX_COUNT])
{
    float cos_table[ANGLE_STEPS];
    float sin_table[ANGLE_STEPS];
    int32_t mesh_x[VERTEX_COUNT];
    int32_t mesh_y[VERTEX_COUNT];
    int32_t mesh_z[VERTEX_COUNT];
    int16_t points_x[VERTEX_COUNT];
    int16_t points_y[VERTEX_COUNT];
    build_trig_tables(cos_table, sin_table);
    build_mesh(mesh_x, mesh_y, mesh_z);
    transform_vertices(view, cos_table, sin_table, mesh_x, mesh_y, mesh_z, points_x, points_y);

    // draw_picture is not handed the frame, so back_buffer has to point at it first. The old
    // pointer goes back afterwards, so later drawing cannot land in the caller's array.
    uint8_t* previous = back_buffer;
    back_buffer = frame;
    std::memset(frame, background, FRAME_BYTES);
    draw_picture(view, points_x, points_y);
    back_buffer = previous;

    if (proj_x != nullptr) {
        std::memcpy(proj_x, points_x, sizeof points_x);
    }
    if (proj_y != nullptr) {
        std::memcpy(proj_y, points_y, sizeof points_y);
    }
}
