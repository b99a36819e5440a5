// transform_vertices runs the grid a stage at a time in vector registers; every
// point must equal the one-vertex pipeline's, whatever the view.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "scene/vertex_pipeline.h"
#include "tests/core/scene_fixture.h"

namespace {

class VertexSweep : public ::testing::Test {
protected:
    // Every vertex of the grid through both paths; the first difference fails.
    void expect_same_points(const view_state& view)
    {
        int16_t proj_x[VERTEX_COUNT];
        int16_t proj_y[VERTEX_COUNT];
        project_view(t, view, proj_x, proj_y);
        for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
            vertex_stages s = transform_vertex(view, t.cos_table, t.sin_table, t.mesh_x[v], t.mesh_y[v], t.mesh_z[v]);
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

    const scene_tables& t = built_tables();
};

TEST_F(VertexSweep, GridEqualsOneVertexAtATimeOnRandomViews)
{
    std::mt19937 rng(7);
    for (int32_t n = 0; n < 3000; ++n) {
        view_state view = random_view(rng, -30.0, 130.0);
        expect_same_points(view);
    }
}

TEST_F(VertexSweep, GridEqualsOneVertexAtATimeAtTheLimits)
{
    // 4e6 to 3.4e7 straddle the largest scale at which no value before the
    // divide can reach 2^31, where the grid takes the quicker conversions.
    const float scales[] = {0.0f, -0.0f, FLT_TRUE_MIN, -FLT_MIN, 1.0f, 2.0f, 32.0f, 32.125f,
                            4194304.0f, 6.5e6f, -6.7e6f, 8388608.0f, 33554432.0f,
                            268435424.0f, 201326592.0f, 1e10f, FLT_MAX, -FLT_MAX,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    const int32_t moves[] = {0, 1 << 23, -(1 << 23), (1 << 23) - 1, INT32_MAX, INT32_MIN};
    for (float scale : scales) {
        for (int32_t move : moves) {
            for (int32_t angle : {0, 1, 64, 127, 128, 192, 255}) {
                uint8_t a = static_cast<uint8_t>(angle);
                view_state view = make_view(a, static_cast<uint8_t>(a * 3), static_cast<uint8_t>(a * 7), scale,
                                            move, static_cast<int32_t>(0u - static_cast<uint32_t>(move)));
                expect_same_points(view);
            }
        }
    }
}

}  // namespace
