// The tables use a pi a hair too large, so the quarter turns are not exact
// zeros; truncation toward zero makes that visible on screen.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/trig_tables.h"

namespace {

class TrigTables : public ::testing::Test {
protected:
    void SetUp() override { build_trig_tables(cos_table, sin_table); }
    float cos_table[ANGLE_STEPS];
    float sin_table[ANGLE_STEPS];
};

TEST_F(TrigTables, QuarterTurnsAreAHairOffZero)
{
    struct near_zero {
        const float* table;
        int32_t index;
        double low, high;   // the entry lies strictly between
    };
    const near_zero cases[] = {
        {cos_table, 64, -2.06e-10, -2.04e-10},
        {sin_table, 128, -4.11e-10, -4.09e-10},
        {cos_table, 192, 6.14e-10, 6.16e-10},
    };
    for (const near_zero& c : cases) {
        double entry = c.table[c.index];
        EXPECT_GT(entry, c.low) << "index " << c.index;
        EXPECT_LT(entry, c.high) << "index " << c.index;
    }
}

TEST_F(TrigTables, ExactEntries)
{
    EXPECT_EQ(cos_table[0], 1.0f);
    EXPECT_EQ(sin_table[0], 0.0f);
    EXPECT_EQ(sin_table[64], 1.0f);
    EXPECT_EQ(cos_table[128], -1.0f);
    EXPECT_EQ(sin_table[192], -1.0f);
}

// Each pair (cos_table[i], sin_table[i]) is a point of the unit circle at i
// steps of a 256th of a turn, to single precision: measured back with atan2
// and hypot, not with the cosine and sine that built it.
TEST_F(TrigTables, EachEntryIsThePointOfTheUnitCircleAtItsAngle)
{
    const double pi = std::acos(-1.0);
    for (int32_t i = 0; i < ANGLE_STEPS; ++i) {
        double c = cos_table[i], s = sin_table[i];
        EXPECT_NEAR(std::hypot(c, s), 1.0, 1e-7) << "index " << i;
        EXPECT_NEAR(std::remainder(std::atan2(s, c) - i * pi / 128.0, 2.0 * pi), 0.0, 1e-7) << "index " << i;
    }
    // One step short of a full turn: a small negative angle.
    EXPECT_LT(sin_table[255], 0.0f);
    EXPECT_GT(sin_table[255], -0.025f);
    EXPECT_GT(cos_table[255], 0.999f);
}

// The eighth turns are the float nearest the square root of 1/2, with the signs
// of their quadrants.
TEST_F(TrigTables, EighthTurnsAreTheNearestFloatToRootOneHalf)
{
    const float root_half = 0x1.6a09e6p-1f;
    ASSERT_EQ(root_half, static_cast<float>(std::sqrt(0.5)));
    const struct {
        int32_t index;
        float cos, sin;
    } cases[] = {
        {32, root_half, root_half},
        {96, -root_half, root_half},
        {160, -root_half, -root_half},
        {224, root_half, -root_half},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cos_table[c.index], c.cos) << "index " << c.index;
        EXPECT_EQ(sin_table[c.index], c.sin) << "index " << c.index;
    }
}

}  // namespace
