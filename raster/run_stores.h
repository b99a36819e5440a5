// Writing a run of one colour a few bytes at a time, for the rasteriser's
// fillers. Runs are short (a face-on cell's are 2 to 17 bytes), so a run of
// last + 1 bytes is written as two stores of the widest size W with
// W <= last + 1 <= 2W, the first at its start and the second ending at its last
// byte, overlapping in between; no loop, no byte-by-byte tail.
//
// Fast path: the plain form is one memset per run, which writes the same bytes.
// These stores make the tilted view's frame 1.8 x as fast (29.2 -> 16.1 us) and
// the face-on one 1.2 x (5.0 -> 4.2 us); the long runs of the worst view and
// the random triangles go as fast either way. (Figures here and at the other
// fast paths: bench/run-core.sh's benchmarks, Release build, each path taken
// out in turn, min over three alternated runs of the median of five.)
#pragma once

#include <cstdint>
#include <cstring>

// One colour byte in every lane: a vector register where the compiler has
// vector types, else plain bytes.
#if defined(__GNUC__)
typedef uint8_t bytes16 __attribute__((vector_size(16)));

inline bytes16 bytes16_of(uint8_t colour)
{
    bytes16 lanes = {};
    lanes += colour;
    return lanes;
}
#else
struct bytes16 {
    uint8_t lane[16];
};

inline bytes16 bytes16_of(uint8_t colour)
{
    bytes16 lanes;
    std::memset(lanes.lane, colour, sizeof lanes.lane);
    return lanes;
}
#endif

// Runs of 32 bytes or more: pairs of 16-byte stores in a loop.
struct long_stores {
    bytes16 x16;
};

struct run_colour {
    uint8_t byte;
    uint16_t x2;
    uint32_t x4;
    uint64_t x8;
    bytes16 x16;
};

inline run_colour run_colour_of(uint8_t colour)
{
    uint64_t x8 = 0x0101010101010101ull * colour;
    return {colour, static_cast<uint16_t>(x8), static_cast<uint32_t>(x8), x8, bytes16_of(colour)};
}

template <typename T>
inline void store(uint8_t* dst, const T& value)
{
    std::memcpy(dst, &value, sizeof value);
}

// The one choice of stores for a run of last + 1 bytes: calls act with the
// colour in the store width that run takes (one byte, 2, 4, 8 or 16 bytes, or
// long_stores).
template <typename Act>
inline void with_run_stores(uint32_t last, const run_colour& c, Act&& act)
{
    if (last < 7) {
        if (last >= 3) {
            act(c.x4);
        } else if (last >= 1) {
            act(c.x2);
        } else {
            act(c.byte);
        }
    } else if (last < 31) {
        if (last < 15) {
            act(c.x8);
        } else {
            act(c.x16);
        }
    } else {
        act(long_stores{c.x16});
    }
}

// Whether a run of last + 1 bytes can be written with two stores of T.
template <typename T>
inline bool stores_fit(uint64_t last)
{
    return last - (sizeof(T) - 1) <= sizeof(T);
}

// dst[0..last] in two overlapping stores of value's width (W <= last + 1 <= 2W).
template <typename T>
inline void store_run(uint8_t* dst, uint32_t last, T value)
{
    store(dst, value);
    store(dst + last - (sizeof value - 1), value);
}

// dst[0..last] for last >= 31: 32 bytes a step, the last step ending at dst[last].
inline void store_run(uint8_t* dst, uint32_t last, long_stores value)
{
    uint8_t* end = dst + last - 31;   // the final 32 bytes start here
    for (; dst < end; dst += 32) {
        store(dst, value.x16);
        store(dst + 16, value.x16);
    }
    store(end, value.x16);
    store(end + 16, value.x16);
}

// Writes the last + 1 bytes dst[0..last].
inline void fill_run(uint8_t* dst, uint32_t last, const run_colour& c)
{
    with_run_stores(last, c, [&](auto value) { store_run(dst, last, value); });
}
