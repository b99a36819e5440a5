// Model vertices to screen points: scale, rotate about y, x and z, then a
// perspective divide. Every stage ends in trunc, so values pass between stages as
// 32-bit integers and are floating point only inside a stage.
#pragma once

#include <cstdint>

#include "scene/mesh.h"
#include "scene/trig_tables.h"
#include "scene/view_state.h"

constexpr int32_t CAMERA_DISTANCE = 256;   // added to depth before the divide
constexpr int PROJECTION_SHIFT = 8;        // numerator gain 256, as a left shift
constexpr int32_t SCREEN_CENTRE_X = 160;
constexpr int32_t SCREEN_CENTRE_Y = 100;

// Every intermediate value of one vertex, for checking a stage at a time.
struct vertex_stages {
    int32_t x0, y0, z0;   // scaled
    int32_t x1, z1;       // about the y axis
    int32_t y2, z2;       // about the x axis
    int32_t x3, y3;       // about the z axis
    int32_t d;            // depth, never 0
    int32_t px, py;       // 32-bit screen point; the low 16 bits are kept
};

vertex_stages transform_vertex(const view_state& view, const float cos_table[ANGLE_STEPS],
                               const float sin_table[ANGLE_STEPS], int32_t x, int32_t y, int32_t z);

// All 256 vertices, in index order, into proj_x / proj_y.
void transform_vertices(const view_state& view, const float cos_table[ANGLE_STEPS],
                        const float sin_table[ANGLE_STEPS], const int32_t mesh_x[VERTEX_COUNT],
                        const int32_t mesh_y[VERTEX_COUNT], const int32_t mesh_z[VERTEX_COUNT],
                        int16_t proj_x[VERTEX_COUNT], int16_t proj_y[VERTEX_COUNT]);

// Signed 32-bit division truncating toward zero. The one quotient that does not
// fit, -2^31 / -1, is given the value it wraps to: -2^31.
int32_t project_divide(int32_t numerator, int32_t depth);
