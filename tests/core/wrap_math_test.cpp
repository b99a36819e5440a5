// The wrapping arithmetic every stage of the renderer is built on.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "raster/wrap_math.h"

namespace {

struct trunc_case {
    double value;
    int32_t expected;
};

// Toward zero, then the low 32 bits of the integer, however large; NaN and the
// infinities have no integer part and give 0.
TEST(WrapMath, Trunc32KeepsTheLow32BitsOfTheIntegerPart)
{
    const double inf = std::numeric_limits<double>::infinity();
    const trunc_case cases[] = {
        {-0.7, 0},
        {2.9, 2},
        {-2.9, -2},
        {-0.0, 0},
        {DBL_TRUE_MIN, 0},
        {2147483647.9, 2147483647},
        {-2147483648.9, INT32_MIN},
        {2147483648.0, INT32_MIN},               // 2^31 wraps
        {-2147483649.0, INT32_MAX},              // -2^31 - 1 wraps
        {4294967301.0, 5},                       // 2^32 + 5
        {-4294967297.5, -1},                     // -(2^32 + 1) after truncation
        {9007199254740992.0 + 2147483648.0, INT32_MIN},   // 2^53 + 2^31
        {1e20, 1661992960},
        {-1e20, -1661992960},
        {18446744073709555712.0, 4096},          // 2^64 + 2^12
        {9223372036854775808.0, 0},              // 2^63
        {-9223372036854775808.0, 0},
        {static_cast<double>(FLT_MAX), 0},       // a multiple of 2^104
        {-64.0 * static_cast<double>(FLT_MAX), 0},
        {DBL_MAX, 0},
        {inf, 0},
        {-inf, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const trunc_case& c : cases) {
        EXPECT_EQ(trunc32(c.value), c.expected) << std::hexfloat << c.value;
    }
}

TEST(WrapMath, SumsShiftsAndNegationWrapModulo2ToThe32)
{
    EXPECT_EQ(wrap_add32(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(wrap_add32(INT32_MIN, -1), INT32_MAX);
    EXPECT_EQ(wrap_sub32(INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(wrap_neg32(INT32_MIN), INT32_MIN);
    EXPECT_EQ(wrap_neg32(-5), 5);
    EXPECT_EQ(wrap_mul32(65536, 65536), 0);
    EXPECT_EQ(wrap_mul32(-3, 0x40000000), 0x40000000);
    // The projection gain: bits shifted out of the top are lost, the sign with them.
    EXPECT_EQ(wrap_shl32(1 << 23, 8), INT32_MIN);
    EXPECT_EQ(wrap_shl32((1 << 23) + 1, 8), INT32_MIN + 256);
    EXPECT_EQ(wrap_shl32(-1, 8), -256);
    EXPECT_EQ(wrap_shl32(INT32_MAX, 8), -256);
    EXPECT_EQ(wrap_shl32(-32768, 16), INT32_MIN);
}

TEST(WrapMath, ScreenCoordinatesKeepTheLow16Bits)
{
    EXPECT_EQ(low16(65536 + 160), 160);
    EXPECT_EQ(low16(32768), -32768);
    EXPECT_EQ(low16(-32769), 32767);
    EXPECT_EQ(low16(INT32_MIN + 100), 100);
    EXPECT_EQ(wrap_sub16(-32768, 1), 32767);
    EXPECT_EQ(wrap_sub16(30000, -10000), -25536);
    EXPECT_EQ(wrap_sub16(-10000, 30000), 25536);
}

}  // namespace
