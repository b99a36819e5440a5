// transform_vertices runs the grid a stage at a time in vector registers; every
// point must equal the one-vertex pipeline's, whatever the view.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "scene/mesh.h"
#include "scene/trig_tables.h"
#include "scene/vertex_pipeline.h"

namespace {

class vertex_sweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        build_trig_tables(cos_table, sin_table);
        build_mesh(mesh_x, mesh_y, mesh_z);
    }

    // Every vertex of the grid through both paths; the first difference fails.
    void expect_same_points(const view_state& view)
    {
        int16_t proj_x[VERTEX_COUNT];
        int16_t proj_y[VERTEX_COUNT];
        transform_vertices(view, cos_table, sin_table, mesh_x, mesh_y, mesh_z, proj_x, proj_y);
        for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
            vertex_stages s = transform_vertex(view, cos_table, sin_table, mesh_x[v], mesh_y[v], mesh_z[v]);
            ASSERT_EQ(proj_x[v], static_cast<int16_t>(s.px)) << describe(view) << " vertex " << v;
            ASSERT_EQ(proj_y[v], static_cast<int16_t>(s.py)) << describe(view) << " vertex " << v;
        }
    }

    static std::string describe(const view_state& v)
    {
        return "rot " + std::to_string(v.rot_x) + "/" + std::to_string(v.rot_y) + "/" +
               std::to_string(v.rot_z) + " scale " + std::to_string(v.scale) + " move " +
               std::to_string(v.move_x) + "," + std::to_string(v.move_y);
    }

    float cos_table[ANGLE_STEPS];
    float sin_table[ANGLE_STEPS];
    int32_t mesh_x[VERTEX_COUNT];
    int32_t mesh_y[VERTEX_COUNT];
    int32_t mesh_z[VERTEX_COUNT];
};

TEST_F(vertex_sweep, grid_equals_one_vertex_at_a_time_on_random_views)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> log_scale(-30.0, 130.0);
    for (int32_t n = 0; n < 3000; ++n) {
        view_state view = initial_view_state();
        view.rot_x = static_cast<uint8_t>(rng());
        view.rot_y = static_cast<uint8_t>(rng());
        view.rot_z = static_cast<uint8_t>(rng());
        // Scales from tiny to huge, either sign; moves small, near 2^23 or anywhere.
        double magnitude = std::exp2(log_scale(rng));
        view.scale = static_cast<float>(rng() % 2 ? magnitude : -magnitude);
        switch (rng() % 3) {
        case 0:
            view.move_x = static_cast<int32_t>(rng() % 601) - 300;
            view.move_y = static_cast<int32_t>(rng() % 601) - 300;
            break;
        case 1:
            view.move_x = (1 << 23) + static_cast<int32_t>(rng() % 65) - 32;
            view.move_y = -(1 << 23) + static_cast<int32_t>(rng() % 65) - 32;
            break;
        default:
            view.move_x = static_cast<int32_t>(rng());
            view.move_y = static_cast<int32_t>(rng());
        }
        expect_same_points(view);
    }
}

TEST_F(vertex_sweep, grid_equals_one_vertex_at_a_time_at_the_limits)
{
    const float scales[] = {0.0f, -0.0f, FLT_TRUE_MIN, -FLT_MIN, 1.0f, 2.0f, 32.0f, 32.125f,
                            268435424.0f, 201326592.0f, 1e10f, FLT_MAX, -FLT_MAX,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    const int32_t moves[] = {0, 1 << 23, -(1 << 23), (1 << 23) - 1, INT32_MAX, INT32_MIN};
    for (float scale : scales) {
        for (int32_t move : moves) {
            for (int32_t angle : {0, 1, 64, 127, 128, 192, 255}) {
                view_state view = initial_view_state();
                view.rot_x = static_cast<uint8_t>(angle);
                view.rot_y = static_cast<uint8_t>(angle * 3);
                view.rot_z = static_cast<uint8_t>(angle * 7);
                view.scale = scale;
                view.move_x = move;
                view.move_y = static_cast<int32_t>(0u - static_cast<uint32_t>(move));
                expect_same_points(view);
            }
        }
    }
}

}  // namespace
