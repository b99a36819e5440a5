// fill_cells keeps the runs of shapes it meets more than once and draws cells
// of one shape and colour along a row together; every frame must still be the
// one that the two fill_triangle calls of each cell, in cell order, draw.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "raster/rasteriser.h"
#include "scene/cell_shapes.h"
#include "tests/core/frame_fixture.h"
#include "tests/core/plain_fill.h"
#include "tests/core/scene_fixture.h"

namespace {

// Colourings of the grid: long stretches of one colour make long held rows,
// holes and colour changes break them.
struct colouring {
    const char* name;
    uint8_t (*colour)(int32_t row, int32_t column, std::mt19937& rng);
};

const colouring COLOURINGS[] = {
    {"one colour", [](int32_t, int32_t, std::mt19937&) -> uint8_t { return 7; }},
    {"stripes of two", [](int32_t, int32_t c, std::mt19937&) -> uint8_t { return c / 3 % 2 ? 4 : 12; }},
    {"random with holes",
     [](int32_t, int32_t, std::mt19937& rng) -> uint8_t { return static_cast<uint8_t>(rng() % 4 * 40); }},
    {"rows of colours", [](int32_t r, int32_t c, std::mt19937&) -> uint8_t {
         return static_cast<uint8_t>(c < 2 || c > 12 ? 0 : 16 + r);
     }},
};

class CellShapes : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(kept_.stray_writes(), "");
        EXPECT_EQ(plain_.stray_writes(), "");
    }

    // Both walks on frames cleared alike; the first differing pixel fails.
    void expect_same_frame(const int16_t px[VERTEX_COUNT], const int16_t py[VERTEX_COUNT],
                           const uint8_t colours[VERTEX_COUNT], const std::string& what)
    {
        std::memset(kept_.frame(), 1, FRAME_BYTES);
        std::memset(plain_.frame(), 1, FRAME_BYTES);
        fill_cells(kept_.frame(), px, py, colours);
        plain_fill_cells(plain_.frame(), px, py, colours);
        if (std::memcmp(kept_.frame(), plain_.frame(), FRAME_BYTES) == 0) {
            return;
        }
        for (int32_t i = 0; i < FRAME_BYTES; ++i) {
            ASSERT_EQ(kept_.frame()[i], plain_.frame()[i])
                << what << ": pixel (" << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH << ")";
        }
    }

    void colour_grid(const colouring& c, std::mt19937& rng, uint8_t colours[VERTEX_COUNT])
    {
        for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
            colours[v] = c.colour(v / GRID_SIZE, v % GRID_SIZE, rng);
        }
    }

    guarded_frame kept_;
    guarded_frame plain_;
};

// Lattices laid out directly on the screen: cells of a few sizes (some with a
// corner nudged by a pixel, so that shapes repeat without all being equal),
// wholly on the screen, reaching above, below or beside it, cells so tall that
// the kept runs run out of room, and cells crumpled alike every other vertex
// (bow-ties, slivers, runs with gaps between the two triangles).
struct lattice_kind {
    const char* name;
    int32_t origin_x_lo, origin_x_hi, origin_y_lo, origin_y_hi;
    int32_t step_lo, step_hi;      // columns and rows between neighbouring vertices
    int32_t shear_lo, shear_hi;    // columns a row moves right (skewed cells)
    int32_t nudged_per_mille;      // vertices moved by one pixel
    int32_t wobble;                // the most a vertex moves with its column and row parity
};

const lattice_kind LATTICES[] = {
    {"regular, on the screen", 0, 60, 0, 40, 2, 18, 0, 0, 0, 0},
    {"regular, crossing every edge", -80, 120, -120, 120, 4, 24, 0, 0, 0, 0},
    {"skewed and nudged", -20, 80, -60, 80, 3, 16, -4, 4, 150, 0},
    {"nudged, many shapes", 0, 40, -150, 60, 6, 22, -2, 2, 400, 0},
    {"tall cells, reaching far above and below", 0, 30, -150, -100, 12, 36, -1, 1, 300, 0},
    {"crumpled", 10, 60, 10, 60, 3, 12, -3, 3, 0, 8},
};

TEST_F(CellShapes, LatticesDrawAsTheirTrianglesDo)
{
    std::mt19937 rng(1222);
    for (const lattice_kind& kind : LATTICES) {
        for (int32_t n = 0; n < 150; ++n) {
            std::uniform_int_distribution<int32_t> ox(kind.origin_x_lo, kind.origin_x_hi);
            std::uniform_int_distribution<int32_t> oy(kind.origin_y_lo, kind.origin_y_hi);
            std::uniform_int_distribution<int32_t> step(kind.step_lo, kind.step_hi);
            std::uniform_int_distribution<int32_t> shear(kind.shear_lo, kind.shear_hi);
            std::uniform_int_distribution<int32_t> wobble(-kind.wobble, kind.wobble);
            int32_t x0 = ox(rng), y0 = oy(rng), sx = step(rng), sy = step(rng), skew = shear(rng);
            int32_t wobble_x[4], wobble_y[4];
            for (int32_t i = 0; i < 4; ++i) {
                wobble_x[i] = wobble(rng);
                wobble_y[i] = wobble(rng);
            }
            int16_t px[VERTEX_COUNT], py[VERTEX_COUNT];
            for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
                int32_t r = v / GRID_SIZE, c = v % GRID_SIZE, parity = r % 2 * 2 + c % 2;
                bool nudged = static_cast<int32_t>(rng() % 1000) < kind.nudged_per_mille;
                px[v] = static_cast<int16_t>(x0 + c * sx + r * skew + (nudged ? 1 : 0) + wobble_x[parity]);
                py[v] = static_cast<int16_t>(y0 + r * sy + (nudged && rng() % 2 ? 1 : 0) + wobble_y[parity]);
            }
            for (const colouring& c : COLOURINGS) {
                uint8_t colours[VERTEX_COUNT];
                colour_grid(c, rng, colours);
                expect_same_frame(px, py, colours, std::string(kind.name) + ", " + c.name + ", lattice " +
                                                       std::to_string(n));
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

// The grid projected: face-on at many scales and offsets, where most cells
// share a shape, and views of every kind.
TEST_F(CellShapes, ProjectedViewsDrawAsTheirTrianglesDo)
{
    const scene_tables& t = built_tables();
    std::mt19937 rng(2212);
    std::uniform_real_distribution<float> scales(0.5f, 12.0f);
    std::uniform_int_distribution<int32_t> moves(-40, 40);
    for (int32_t n = 0; n < 1200; ++n) {
        view_state view = n % 2 == 0 ? make_view(64, 0, 0, scales(rng), moves(rng), moves(rng))
                                     : random_view(rng, -2.0, 10.0);
        int16_t px[VERTEX_COUNT], py[VERTEX_COUNT];
        project_view(t, view, px, py);
        const colouring& c = COLOURINGS[n % 4];
        uint8_t colours[VERTEX_COUNT];
        colour_grid(c, rng, colours);
        expect_same_frame(px, py, colours, std::string(c.name) + ", view " + std::to_string(n));
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
