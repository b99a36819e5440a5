// The vertex pipeline stage by stage: the worked example, the quarter turns and
// the values at the edges of every width (scale, offsets, depth).
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "scene/vertex_pipeline.h"
#include "tests/core/scene_fixture.h"

namespace {

struct view_params {
    uint8_t rot_x, rot_y, rot_z;
    float scale;
    int32_t move_x, move_y;
};

// The outline flag keeps make_view's default, false; these tests look at points, not at drawing.
view_state view_of(const view_params& p)
{
    return make_view(p.rot_x, p.rot_y, p.rot_z, p.scale, p.move_x, p.move_y);
}

class VertexPipeline : public ::testing::Test {
protected:
    // Runs the whole grid and overwrites proj_x and proj_y, so results of an earlier view must be
    // checked before the next call.
    void project(const view_params& p) { project_view(t, view_of(p), proj_x, proj_y); }
    // Takes a single vertex and keeps its 32-bit intermediate values, which project() does not
    // expose.
    vertex_stages stages(const view_params& p, int32_t v)
    {
        return transform_vertex(view_of(p), t.cos_table, t.sin_table, t.mesh_x[v], t.mesh_y[v], t.mesh_z[v]);
    }

    const scene_tables& t = built_tables();
    int16_t proj_x[VERTEX_COUNT];
    int16_t proj_y[VERTEX_COUNT];
};

// The grid's known points: its corners, and the vertex at the model's origin
// (row 8, column 8); x grows along a row, z down the rows.
TEST_F(VertexPipeline, GridCornersLieAtMinus64And56AndTheOriginAtRow8Column8)
{
    // A vertex number is row * 16 + column, so 136 is row 8, column 8, and 120 is the vertex one
    // row above it, 8 less in z.
    const struct {
        int32_t vertex, x, z;
    } points[] = {
        {0, -64, -64}, {15, 56, -64}, {240, -64, 56}, {255, 56, 56}, {136, 0, 0}, {120, 0, -8},
    };
    for (const auto& p : points) {
        EXPECT_EQ(t.mesh_x[p.vertex], p.x) << "vertex " << p.vertex;
        EXPECT_EQ(t.mesh_y[p.vertex], 0) << "vertex " << p.vertex;
        EXPECT_EQ(t.mesh_z[p.vertex], p.z) << "vertex " << p.vertex;
    }
}

// A flat square lattice: every vertex 8 units from its neighbours along x
// within a row and along z down a column, all in the plane y = 0, and the
// grid's centre at (-4, 0, -4), not at the origin.
TEST_F(VertexPipeline, GridIsAFlatLatticeOfSpacing8CentredAtMinus4)
{
    int64_t sum_x = 0, sum_z = 0;
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        EXPECT_EQ(t.mesh_y[v], 0) << "vertex " << v;
        // The last column has no right-hand neighbour: v + 1 would be the start of the next row,
        // where x falls back from 56 to -64.
        if (v % GRID_SIZE != GRID_SIZE - 1) {
            EXPECT_EQ(t.mesh_x[v + 1] - t.mesh_x[v], 8) << "vertex " << v;
            EXPECT_EQ(t.mesh_z[v + 1], t.mesh_z[v]) << "vertex " << v;
        }
        if (v + GRID_SIZE < VERTEX_COUNT) {
            EXPECT_EQ(t.mesh_z[v + GRID_SIZE] - t.mesh_z[v], 8) << "vertex " << v;
            EXPECT_EQ(t.mesh_x[v + GRID_SIZE], t.mesh_x[v]) << "vertex " << v;
        }
        sum_x += t.mesh_x[v];
        sum_z += t.mesh_z[v];
    }
    // Coordinates run from -64 to 56, so their mean is -4, and 256 vertices add up to -1024.
    EXPECT_EQ(sum_x, -4 * VERTEX_COUNT);
    EXPECT_EQ(sum_z, -4 * VERTEX_COUNT);
}

// One row per vertex and view: every intermediate value, then the screen point.
struct stage_row {
    const char* what;
    view_params view;
    int32_t vertex;
    // In the order they arise: the scaled point, then the turns by rot_y (x1, z1), rot_x (y2, z2)
    // and rot_z (x3, y3). A turn leaves one coordinate as it was, so only the two new values are
    // listed. Then comes the depth d = z2 + 256, wrapped to 32 bits, and the screen point before
    // it is narrowed.
    int32_t x0, y0, z0, x1, z1, y2, z2, x3, y3, d, px, py;
    // The low 16 bits of px and py, read as signed: px = 65952 becomes 65952 - 65536 = 416.
    int16_t screen_x, screen_y;
};

const view_params WORKED = {40, 20, 10, 2.0f, 5, -3};
// Lets a case name its vertex as row * V + column: 9 * V + 9 is vertex 153, at x = 8 and z = 8,
// which a scale of 2 turns into 16 and 16.
constexpr int32_t V = 16;   // vertices per grid row

// The first row traced: mesh point (-64, 0, -64) times 2 gives x0 = z0 = -128. The turn by rot_y
// gives about -173.2 and -52.5, cut toward zero to -173 and -52. The turn by rot_x gives y2 = 43
// and z2 = -28, so d = 228, and the turn by rot_z gives x3 = -178 and y3 = 0. Then px = 160 +
// (-178 + 5) * 256 / 228 = 160 - 194 = -34, and py = 100 - (0 - 3) * 256 / 228 = 103. Each stage
// starts from the cut values, so rounding once at the end would give other points.
const stage_row STAGE_ROWS[] = {
    {"worked example, vertex 0", WORKED, 0,
     -128, 0, -128, -173, -52, 43, -28, -178, 0, 228, -34, 103, -34, 103},
    {"worked example, vertex 120", WORKED, 120,
     0, 0, -16, -7, -14, 11, -7, -9, 8, 249, 156, 95, 156, 95},
    {"worked example, vertex 15", WORKED, 15,
     112, 0, -128, 38, -165, 137, -91, 3, 142, 165, 172, -115, 172, -115},
    {"worked example, vertex 240", WORKED, 240,
     -128, 0, 112, -60, 159, -132, 88, -26, -142, 344, 145, 207, 145, 207},
    {"worked example, vertex 255", WORKED, 255,
     112, 0, 112, 151, 45, -37, 25, 155, 0, 281, 305, 102, 305, 102},
    {"rot_y 64: cos_table[64] < 0 truncates 16 to 15", {0, 64, 0, 2.0f, 0, 0}, 9 * V + 9,
     16, 0, 16, 15, -16, 0, -16, 15, 0, 240, 176, 100, 176, 100},
    {"every angle 255", {255, 255, 255, 2.0f, 0, 0}, 0 * V + 15,
     112, 0, -128, 115, -125, -3, -124, 114, -5, 132, 381, 109, 381, 109},
    {"scale 0", {40, 20, 10, 0.0f, 5, -3}, 0,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 165, 103, 165, 103},
    {"subnormal scale", {40, 20, 10, FLT_TRUE_MIN, 7, 9}, 15 * V,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 167, 91, 167, 91},
    {"negative scale, face-on", {64, 0, 0, -2.0f, 0, 0}, 0 * V + 9,
     -16, 0, 128, -16, 128, -128, 0, -16, -128, 256, 144, 228, 144, 228},
    {"scale 3 * 2^26 wraps x0", {0, 0, 0, 201326592.0f, 0, 0}, 8 * V + 10,
     -1073741824, 0, 0, -1073741824, 0, 0, 0, -1073741824, 0, 256, 160, 100, 160, 100},
    {"scale 1e10", {0, 0, 0, 1e10f, 0, 0}, 8 * V + 9,
     -1604378624, 0, 0, -1604378624, 0, 0, 0, -1604378624, 0, 256, 6234272, 100, 8352, 100},
    {"scale 1e10, tilted", {40, 20, 10, 1e10f, 5, -3}, 0 * V + 9,
     -1604378624, 0, -49872896, -1438445588, 712314891, -592268174, 395740958, -1251427759,
     -924032414, 395741214, 164, 100, 164, 100},
    {"scale FLT_MAX: multiples of 2^104 truncate to 0", {40, 20, 10, FLT_MAX, 0, 0}, 15 * V,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 160, 100, 160, 100},
    {"z2 = -256 divides by 1", {0, 0, 0, 32.0f, 1, 0}, 7 * V + 9,
     256, 0, -256, 256, -256, 0, -256, 256, 0, 1, 65952, 100, 416, 100},
    {"negative depth mirrors through the centre", {0, 0, 0, 64.0f, 0, 0}, 0 * V + 9,
     512, 0, -4096, 512, -4096, 0, -4096, 512, 0, -3840, 126, 100, 126, 100},
    {"depth sum wraps to -2^31", {0, 0, 0, 268435424.0f, 0, 0}, 9 * V + 9,
     2147483392, 0, 2147483392, 2147483392, 2147483392, 0, 2147483392, 2147483392, 0, INT32_MIN,
     160, 100, 160, 100},
    {"depth sum wraps, numerator wraps", {0, 0, 0, 268435424.0f, 3, -5}, 9 * V + 7,
     -2147483392, 0, 2147483392, -2147483392, 2147483392, 0, 2147483392, -2147483392, 0,
     INT32_MIN, 160, 100, 160, 100},
    {"move_x 2^31 - 1", {64, 0, 0, 2.0f, INT32_MAX, 0}, 8 * V + 9,
     16, 0, 0, 16, 0, 0, 0, 16, 0, 256, 175, 100, 175, 100},
    {"moves -2^31", {64, 0, 0, 2.0f, INT32_MIN, INT32_MIN}, 8 * V + 9,
     16, 0, 0, 16, 0, 0, 0, 16, 0, 256, 176, 100, 176, 100},
    {"moves 2^23 - 1, tilted", {40, 20, 10, 2.0f, (1 << 23) - 1, -(1 << 23) + 1}, 0,
     -128, 0, -128, -173, -52, 43, -28, -178, 0, 228, 9418746, 9418886, -18438, -18298},
    {"moves 2^23: the shift wraps the numerator", {40, 20, 10, 2.0f, 1 << 23, 1 << 23}, 255,
     112, 0, 112, 151, 45, -37, 25, 155, 0, 281, -7641989, -7642190, 25723, 25522},
    {"move 2^23 + 100 at depth 272", {0, 0, 0, 2.0f, (1 << 23) + 100, 0}, 9 * V + 9,
     16, 0, 16, 16, 16, 0, 16, 16, 0, 272, -7894891, 100, -30571, 100},
    // -2^31 / -1 has no 32-bit quotient: it is given -2^31, the value it wraps to.
    {"-2^31 / -1 in x", {0, 0, 0, 32.125f, 1 << 23, 0}, 7 * V + 8,
     0, 0, -257, 0, -257, 0, -257, 0, 0, -1, INT32_MIN + 160, 100, 160, 100},
    {"-2^31 / -1 in y", {0, 0, 0, 32.125f, 0, -(1 << 23)}, 7 * V + 8,
     0, 0, -257, 0, -257, 0, -257, 0, 0, -1, 160, INT32_MIN + 100, 160, 100},
};

TEST_F(VertexPipeline, EveryStageOfThePinnedVertices)
{
    for (const stage_row& row : STAGE_ROWS) {
        SCOPED_TRACE(row.what);
        vertex_stages s = stages(row.view, row.vertex);
        // Compared in pipeline order, so the first mismatch reported names the stage where the
        // values part; later ones may just follow from it.
        EXPECT_EQ(s.x0, row.x0);
        EXPECT_EQ(s.y0, row.y0);
        EXPECT_EQ(s.z0, row.z0);
        EXPECT_EQ(s.x1, row.x1);
        EXPECT_EQ(s.z1, row.z1);
        EXPECT_EQ(s.y2, row.y2);
        EXPECT_EQ(s.z2, row.z2);
        EXPECT_EQ(s.x3, row.x3);
        EXPECT_EQ(s.y3, row.y3);
        EXPECT_EQ(s.d, row.d);
        EXPECT_EQ(s.px, row.px);
        EXPECT_EQ(s.py, row.py);
        // The whole-grid path has to reach the same pinned point as the single vertex.
        project(row.view);
        EXPECT_EQ(proj_x[row.vertex], row.screen_x);
        EXPECT_EQ(proj_y[row.vertex], row.screen_y);
    }
}

TEST_F(VertexPipeline, ProjectDivideTruncatesTowardZeroAndPinsTheOneOverflow)
{
    // 2^31 does not fit in 32 bits, and in C++ a plain signed division of INT32_MIN by -1 is
    // undefined, so this pair needs its own result. Its neighbour INT32_MAX / -1 does fit. -7 / 2
    // gives -3, where rounding down would give -4.
    EXPECT_EQ(project_divide(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(project_divide(INT32_MAX, -1), -INT32_MAX);
    EXPECT_EQ(project_divide(-7, 2), -3);
    EXPECT_EQ(project_divide(7, -2), -3);
    EXPECT_EQ(project_divide(INT32_MIN, 1), INT32_MIN);
    EXPECT_EQ(project_divide(INT32_MIN, INT32_MIN), 1);
}

// A quarter turn about x shows the grid face-on: every z2 is 0, every depth 256.
TEST_F(VertexPipeline, FaceOnQuarterTurnPutsRowRColumnCAt16CPlus32And16RMinus28)
{
    // Angle 64 is a quarter of 256 steps. At depth 256 the multiplication by 256 and the divide
    // cancel, which leaves the scaled grid around (160, 100): column c has x = 2 * (8c - 64), so
    // it lands on 16c - 128 + 160 = 16c + 32, and row r on 100 + 16r - 128 = 16r - 28.
    const view_params face_on = {64, 0, 0, 2.0f, 0, 0};
    project(face_on);
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        int32_t r = v / GRID_SIZE;
        int32_t c = v % GRID_SIZE;
        EXPECT_EQ(proj_x[v], 16 * c + 32) << v;
        EXPECT_EQ(proj_y[v], 16 * r - 28) << v;
        EXPECT_EQ(stages(face_on, v).d, 256) << v;
    }
}

// All angles 0 leave the grid in the plane y = 0: seen edge-on, on row 100.
TEST_F(VertexPipeline, StartViewLaysEveryVertexOnRow100)
{
    for (float scale : {2.0f, 0.5f, 13.0f, -3.0f}) {
        // With no vertical offset the numerator for y is 0, and 0 divided by a depth of either
        // sign is 0. Scale 13 does bring negative depths: z = -64 gives -832 + 256 = -576. The
        // offset of 7 in x must not reach the rows.
        project({0, 0, 0, scale, 7, 0});
        for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
            EXPECT_EQ(proj_y[v], 100) << "scale " << scale << " vertex " << v;
        }
    }
}

// With nothing to scale, every vertex lands on the moved centre.
TEST_F(VertexPipeline, VanishingScalesPutEveryVertexOnTheMovedCentre)
{
    struct centre_case {
        float scale;
        int32_t move_x, move_y;
        int16_t x, y;
    };
    // Here each coordinate becomes 0, so the depth is 256 and the point is (160 + move_x, 100 -
    // move_y): offsets -200 and 7 give (-40, 93). Tiny scales are cut to 0. FLT_MAX gives
    // multiples of 2^104, whose low 32 bits are all 0, and NaN has to end up as 0 as well.
    const centre_case cases[] = {
        {0.0f, 0, 0, 160, 100},
        {-0.0f, 5, -3, 165, 103},
        {FLT_TRUE_MIN, -200, 7, -40, 93},
        {-FLT_MIN, 1, 1, 161, 99},
        {FLT_MAX, 0, 0, 160, 100},
        {std::numeric_limits<float>::quiet_NaN(), 3, 4, 163, 96},
    };
    for (const centre_case& c : cases) {
        project({40, 20, 10, c.scale, c.move_x, c.move_y});
        for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
            // Stops at the first wrong vertex, since a bad conversion would probably fail for most
            // of the 256 in the same way.
            ASSERT_EQ(proj_x[v], c.x) << "scale " << c.scale << " vertex " << v;
            ASSERT_EQ(proj_y[v], c.y) << "scale " << c.scale << " vertex " << v;
        }
    }
}

}  // namespace
