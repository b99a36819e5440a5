#include "scene/vertex_pipeline.h"

#include "raster/wrap_math.h"

namespace {

// The table entries of one frame, widened from single precision once.
struct frame_trig {
    double cos_x, sin_x, cos_y, sin_y, cos_z, sin_z;
};

frame_trig frame_trig_of(const view_state& view, const float cos_table[ANGLE_STEPS],
                         const float sin_table[ANGLE_STEPS])
{
    return {cos_table[view.rot_x], sin_table[view.rot_x], cos_table[view.rot_y],
            sin_table[view.rot_y], cos_table[view.rot_z], sin_table[view.rot_z]};
}

inline double wide(int32_t v)
{
    return static_cast<double>(v);
}

// Each product and each sum is rounded to double on its own (the build forbids
// fused multiply-adds); trunc keeps the low 32 bits of the integer part.
inline vertex_stages transform_one(const view_state& view, const frame_trig& t, int32_t x,
                                   int32_t y, int32_t z)
{
    vertex_stages s;
    double scale = static_cast<double>(view.scale);
    s.x0 = trunc32(wide(x) * scale);
    s.y0 = trunc32(wide(y) * scale);
    s.z0 = trunc32(wide(z) * scale);

    s.x1 = trunc32(t.cos_y * wide(s.x0) + t.sin_y * wide(s.z0));
    s.z1 = trunc32(-t.sin_y * wide(s.x0) + t.cos_y * wide(s.z0));

    s.y2 = trunc32(t.cos_x * wide(s.y0) - t.sin_x * wide(s.z1));
    s.z2 = trunc32(t.sin_x * wide(s.y0) + t.cos_x * wide(s.z1));

    s.x3 = trunc32(t.cos_z * wide(s.x1) - t.sin_z * wide(s.y2));
    s.y3 = trunc32(t.sin_z * wide(s.x1) + t.cos_z * wide(s.y2));

    // No guard but the zero: a negative depth mirrors the point through the centre.
    s.d = wrap_add32(s.z2, CAMERA_DISTANCE);
    if (s.d == 0) {
        s.d = 1;
    }

    // Additions, the negation and the shift wrap modulo 2^32.
    int32_t nx = wrap_shl32(wrap_add32(s.x3, view.move_x), PROJECTION_SHIFT);
    int32_t ny = wrap_shl32(wrap_neg32(wrap_add32(s.y3, view.move_y)), PROJECTION_SHIFT);
    s.px = wrap_add32(project_divide(nx, s.d), SCREEN_CENTRE_X);
    s.py = wrap_add32(project_divide(ny, s.d), SCREEN_CENTRE_Y);
    return s;
}

}  // namespace

int32_t project_divide(int32_t numerator, int32_t depth)
{
    if (depth == -1) {
        return wrap_neg32(numerator);   // -2^31 / -1 wraps to -2^31
    }
    return numerator / depth;   // truncates toward zero
}

vertex_stages transform_vertex(const view_state& view, const float cos_table[ANGLE_STEPS],
                               const float sin_table[ANGLE_STEPS], int32_t x, int32_t y, int32_t z)
{
    return transform_one(view, frame_trig_of(view, cos_table, sin_table), x, y, z);
}

void transform_vertices(const view_state& view, const float cos_table[ANGLE_STEPS],
                        const float sin_table[ANGLE_STEPS], const int32_t mesh_x[VERTEX_COUNT],
                        const int32_t mesh_y[VERTEX_COUNT], const int32_t mesh_z[VERTEX_COUNT],
                        int16_t proj_x[VERTEX_COUNT], int16_t proj_y[VERTEX_COUNT])
{
    frame_trig t = frame_trig_of(view, cos_table, sin_table);
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        vertex_stages s = transform_one(view, t, mesh_x[v], mesh_y[v], mesh_z[v]);
        proj_x[v] = low16(s.px);
        proj_y[v] = low16(s.py);
    }
}
