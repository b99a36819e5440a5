// Fixed-width arithmetic with the wrap-around of a 16/32-bit machine.
//
// The renderer relies on two's-complement wrapping: sums and shifts that overflow
// lose their high bits, screen coordinates keep the low 16 bits of a 32-bit value,
// and every double is truncated to the low 32 bits of its integer part. C++ leaves
// signed overflow and out-of-range float conversions undefined, so every stage goes
// through these helpers, which compute in unsigned arithmetic (where wrapping is
// defined) and convert back (modular since C++20).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

static_assert(sizeof(int16_t) == 2 && sizeof(int32_t) == 4 && sizeof(int64_t) == 8);
static_assert(sizeof(float) == 4 && sizeof(double) == 8);
static_assert(static_cast<int32_t>(0xFFFFFFFFu) == -1, "modular conversion to signed");
static_assert((-2 >> 1) == -1, "arithmetic right shift");

// The bits of a double as an integer and back. memcpy rather than std::bit_cast,
// which not every standard library of a C++20 compiler has yet; compilers turn
// it into a plain register move.
inline uint64_t bits_of(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline double double_of_bits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// a + b modulo 2^32.
inline int32_t wrap_add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// a - b modulo 2^32.
inline int32_t wrap_sub32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// -a modulo 2^32: the negation of -2^31 is -2^31.
inline int32_t wrap_neg32(int32_t a)
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// a * b modulo 2^32.
inline int32_t wrap_mul32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// a << bits modulo 2^32: bits shifted out of the top are lost, the sign included.
inline int32_t wrap_shl32(int32_t a, int bits)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) << bits);
}

// The low 16 bits of a 32-bit value, as a signed 16-bit value.
inline int16_t low16(int32_t a)
{
    return static_cast<int16_t>(a);
}

// a - b modulo 2^16: coordinate differences are 16-bit on the 16-bit machine.
inline int16_t wrap_sub16(int16_t a, int16_t b)
{
    return low16(static_cast<int32_t>(a) - static_cast<int32_t>(b));
}

// Truncation of a double far outside the 32-bit range: the exact integer part,
// reduced modulo 2^32. fmod is exact, so this is the low 32 bits of the integer
// however large the double. NaN and the infinities have no integer part; they
// give 0, which is also what the low 32 bits of ever larger integers tend to
// (every double from 2^84 up is a multiple of 2^32).
int32_t trunc32_wide(double value);

// trunc: toward zero, keeping the low 32 bits as a signed 32-bit integer.
inline int32_t trunc32(double value)
{
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<int32_t>(value);   // in range: plain truncation toward zero
    }
    return trunc32_wide(value);
}
