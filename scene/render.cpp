/*
 * Turns a view into pixels in two steps, projecting the grid's vertices with the prepared tables
 * and then drawing the cells between the projected points.
 */
#include "scene/render.h"

#include <cstring>

#include "scene/cell_walk.h"
#include "scene/vertex_pipeline.h"

void build_scene_tables(scene_tables& tables)
{
    build_trig_tables(tables.cos_table, tables.sin_table);
    build_mesh(tables.mesh_x, tables.mesh_y, tables.mesh_z);
}

void project_view(const scene_tables& tables, const view_state& view, int16_t proj_x[VERTEX_COUNT],
                  int16_t proj_y[VERTEX_COUNT])
{
    transform_vertices(view, tables.cos_table, tables.sin_table, tables.mesh_x, tables.mesh_y,
                       tables.mesh_z, proj_x, proj_y);
}

void render_view(uint8_t frame[FRAME_BYTES], const scene_tables& tables, const view_state& view,
                 int16_t proj_x[VERTEX_COUNT], int16_t proj_y[VERTEX_COUNT])
{
    project_view(tables, view, proj_x, proj_y);
    draw_picture(frame, view, proj_x, proj_y);
}

void render_frame(const view_state& view, uint8_t background, uint8_t frame[FRAME_BYTES],
                  int16_t proj_x[VERTEX_COUNT], int16_t proj_y[VERTEX_COUNT])
{
    scene_tables tables;
    build_scene_tables(tables);
    // The drawing needs both point arrays, but the caller may pass null for either one, so the
    // points are made here and copied out afterwards.
    int16_t points_x[VERTEX_COUNT];
    int16_t points_y[VERTEX_COUNT];
    // Has to precede the drawing: filled mode skips holes, so their pixels keep what the frame
    // already held.
    std::memset(frame, background, FRAME_BYTES);
    render_view(frame, tables, view, points_x, points_y);
    if (proj_x != nullptr) {
        // The size is taken from the local array, 256 * 2 = 512 bytes; sizeof proj_x would be that
        // of a pointer.
        std::memcpy(proj_x, points_x, sizeof points_x);
    }
    if (proj_y != nullptr) {
        std::memcpy(proj_y, points_y, sizeof points_y);
    }
}
