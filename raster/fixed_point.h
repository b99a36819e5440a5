// The 16.16 format of a filled triangle's edges: a signed 32-bit value whose
// upper 16 bits are the column and lower 16 bits the fraction of one.
#pragma once

#include <cstdint>

#include "raster/wrap_math.h"

constexpr int FIXED_SHIFT = 16;
// Turns an edge slope into 16.16 form (a single-precision constant).
constexpr float FIXED_ONE = 65536.0f;
static_assert(FIXED_ONE == static_cast<float>(int64_t{1} << FIXED_SHIFT));

// Column x at fraction 0 (wraps modulo 2^32 like any 32-bit shift).
inline int32_t fixed_of_column(int16_t x)
{
    return wrap_shl32(x, FIXED_SHIFT);
}

// The 16.16 value of a column as a 64-bit constant, for bounds on edges.
constexpr int64_t fixed_bound(int32_t column)
{
    return int64_t{column} << FIXED_SHIFT;
}

// The edge's column: floored (arithmetic shift), kept as 16 bits.
inline int16_t fixed_column(int32_t edge)
{
    return low16(edge >> FIXED_SHIFT);
}

// The edge's fraction, moved to the upper half of 32 bits, so that adding two
// fractions carries exactly when they make a whole column.
inline uint32_t fixed_fraction_high(int32_t edge)
{
    return static_cast<uint32_t>(edge) << FIXED_SHIFT;
}

// 16.16 slope of an edge from its 16-bit differences: quotient, then product,
// each rounded to double on its own, then truncated toward zero to 32 bits.
inline int32_t fixed_slope(int16_t dx, int16_t dy)
{
    return trunc32(static_cast<double>(dx) / static_cast<double>(dy) * static_cast<double>(FIXED_ONE));
}
