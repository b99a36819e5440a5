// The filler skips the rows above and below the screen by jumping both edge
// accumulators; here it is held against a plain filler that walks every row and
// calls the real fill_span, on triangles from all over the 16-bit range.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "raster/rasteriser.h"
#include "tests/core/frame_fixture.h"
#include "tests/core/plain_fill.h"

namespace {

struct corners {
    int16_t x1, y1, x2, y2, x3, y3;
};

// Kinds of triangle, each drawn from a range of corner coordinates.
struct triangle_kind {
    const char* name;
    int32_t x_lo, x_hi, y_lo, y_hi;
    int32_t count;
};

const triangle_kind KINDS[] = {
    {"anywhere in 16 bits", -32768, 32767, -32768, 32767, 4000},
    {"tall and narrow", -400, 720, -32768, 32767, 2000},
    {"around the screen", -600, 920, -400, 600, 2500},
    {"small, near the edges", -24, 344, -24, 224, 2500},
    {"tiny, crossing the corners", -4, 4, -4, 4, 500},
    {"wholly on the screen", 0, 319, 0, 200, 3000},
};

class FillReference : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(real_.stray_writes(), "");
        EXPECT_EQ(plain_.stray_writes(), "");
    }
    // fill_triangle into real_, the plain filler into plain_.
    void draw_both(const corners& c, uint8_t colour)
    {
        fill_triangle(real_.frame(), c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, colour);
        plain_fill_triangle(plain_.frame(), c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, colour);
    }

    guarded_frame real_;
    guarded_frame plain_;
};

TEST_F(FillReference, EqualsThePlainRowWalkOnRandomTriangles)
{
    std::mt19937 rng(20261222);
    std::memset(real_.frame(), 0, FRAME_BYTES);
    std::memset(plain_.frame(), 0, FRAME_BYTES);
    for (const triangle_kind& kind : KINDS) {
        std::uniform_int_distribution<int32_t> xs(kind.x_lo, kind.x_hi);
        std::uniform_int_distribution<int32_t> ys(kind.y_lo, kind.y_hi);
        int32_t visible = 0;
        for (int32_t n = 0; n < kind.count; ++n) {
            auto x = [&] { return static_cast<int16_t>(xs(rng)); };
            auto y = [&] { return static_cast<int16_t>(ys(rng)); };
            corners c{x(), y(), x(), y(), x(), y()};
            uint8_t colour = static_cast<uint8_t>(n % 255 + 1);
            draw_both(c, colour);
            if (std::memcmp(real_.frame(), plain_.frame(), FRAME_BYTES) != 0) {
                for (int32_t i = 0; i < FRAME_BYTES; ++i) {
                    if (real_.frame()[i] != plain_.frame()[i]) {
                        FAIL() << kind.name << " triangle (" << c.x1 << ", " << c.y1 << "), (" << c.x2
                               << ", " << c.y2 << "), (" << c.x3 << ", " << c.y3 << "): pixel ("
                               << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH << ") is "
                               << int(real_.frame()[i]) << ", the row walk gives "
                               << int(plain_.frame()[i]);
                    }
                }
            }
            visible += std::memchr(real_.frame(), colour, FRAME_BYTES) != nullptr ? 1 : 0;
        }
        // The kinds are chosen so that a good share of them reaches the screen.
        EXPECT_GT(visible, kind.count / 20) << kind.name;
    }
}

// Hand-picked shapes at the limits: slopes that wrap, rows at the 16-bit ends,
// accumulators that overflow while the rows are skipped.
TEST_F(FillReference, EqualsThePlainRowWalkAtTheLimits)
{
    const corners cases[] = {
        {30000, 30000, 0, -10000, 20000, -10000},
        {-32768, -32768, 32767, 32767, 0, 100},
        {32767, -32768, -32768, 32767, 160, 100},
        {0, -32768, 319, 32767, 160, -32768},
        {-32768, 0, 32767, 199, 0, 199},
        {100, -32768, 200, 32767, 150, 0},
        {160, -1, 161, 32767, 159, 200},
        {0, 0, 319, 0, 160, 32767},
        {-1, -1, 320, -1, 160, 200},
        {32767, 32767, -32768, -32768, 32767, -32768},
    };
    std::memset(real_.frame(), 0, FRAME_BYTES);
    std::memset(plain_.frame(), 0, FRAME_BYTES);
    uint8_t colour = 0;
    for (const corners& c : cases) {
        ++colour;
        draw_both(c, colour);
        ASSERT_EQ(std::memcmp(real_.frame(), plain_.frame(), FRAME_BYTES), 0)
            << "triangle (" << c.x1 << ", " << c.y1 << "), (" << c.x2 << ", " << c.y2 << "), (" << c.x3
            << ", " << c.y3 << ")";
    }
}

}  // namespace
