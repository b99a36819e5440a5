// One frame of the picture from a view: the tables and the grid the frame loop
// keeps for the whole run, built once, and the drawing of a view with them.
#pragma once

#include <cstdint>

#include "raster/surface.h"
#include "scene/mesh.h"
#include "scene/trig_tables.h"
#include "scene/view_state.h"

// Filled once and never changed.
struct scene_tables {
    float cos_table[ANGLE_STEPS];
    float sin_table[ANGLE_STEPS];
    int32_t mesh_x[VERTEX_COUNT];
    int32_t mesh_y[VERTEX_COUNT];
    int32_t mesh_z[VERTEX_COUNT];
};

// The trig tables, then the grid.
void build_scene_tables(scene_tables& tables);

// The grid's 256 points for view.
void project_view(const scene_tables& tables, const view_state& view, int16_t proj_x[VERTEX_COUNT],
                  int16_t proj_y[VERTEX_COUNT]);

// The drawing of one frame, as the frame loop does it: the grid projected into
// proj_x / proj_y, then the picture drawn at those points into frame (which is
// not cleared first).
void render_view(uint8_t frame[FRAME_BYTES], const scene_tables& tables, const view_state& view,
                 int16_t proj_x[VERTEX_COUNT], int16_t proj_y[VERTEX_COUNT]);

// A frame of the caller's own for view, from freshly built tables: frame cleared
// to background, then render_view into it. proj_x / proj_y, when given, receive
// the 256 projected points.
void render_frame(const view_state& view, uint8_t background, uint8_t frame[FRAME_BYTES],
                  int16_t proj_x[VERTEX_COUNT] = nullptr, int16_t proj_y[VERTEX_COUNT] = nullptr);
