// The tables use a pi a hair too large, so the quarter turns are not exact
// zeros; truncation toward zero makes that visible on screen.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/trig_tables.h"

namespace {

class trig_tables : public ::testing::Test {
protected:
    void SetUp() override { build_trig_tables(cos_table, sin_table); }
    float cos_table[ANGLE_STEPS];
    float sin_table[ANGLE_STEPS];
};

TEST_F(trig_tables, quarter_turns_are_a_hair_off_zero)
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

TEST_F(trig_tables, exact_entries)
{
    EXPECT_EQ(cos_table[0], 1.0f);
    EXPECT_EQ(sin_table[0], 0.0f);
    EXPECT_EQ(sin_table[64], 1.0f);
    EXPECT_EQ(cos_table[128], -1.0f);
    EXPECT_EQ(sin_table[192], -1.0f);
}

// Index i stands for i * PI_APPROX / 128 radians, rounded to single precision.
TEST_F(trig_tables, every_entry_is_the_rounded_cosine_and_sine)
{
    for (int32_t i = 0; i < ANGLE_STEPS; ++i) {
        double angle = i * 3.141592654 / 128.0;
        EXPECT_EQ(cos_table[i], static_cast<float>(std::cos(angle))) << i;
        EXPECT_EQ(sin_table[i], static_cast<float>(std::sin(angle))) << i;
    }
    // One step short of a full turn: a small negative angle.
    EXPECT_LT(sin_table[255], 0.0f);
    EXPECT_GT(sin_table[255], -0.025f);
    EXPECT_GT(cos_table[255], 0.999f);
}

}  // namespace
