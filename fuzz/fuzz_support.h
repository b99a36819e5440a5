// What the fuzz targets share: reading fields out of the fuzzer's bytes, a back
// buffer with guard bytes on both sides (tests/core/guarded_frame.h), and a
// check that stops the run loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raster/surface.h"
#include "tests/core/guarded_frame.h"

// A broken promise of the program: say which, then abort so that the fuzzer keeps
// the input (and a replay names the file).
[[noreturn]] inline void fuzz_fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void fuzz_require(bool holds, const char* what)
{
    if (!holds) {
        fuzz_fail(what);
    }
}

// Little-endian fields taken off the front of the input; zeros once it is used up.
struct fuzz_reader {
    const uint8_t* data;
    size_t size;

    bool empty() const { return size == 0; }

    uint8_t u8()
    {
        if (size == 0) {
            return 0;
        }
        uint8_t value = *data;
        ++data;
        --size;
        return value;
    }

    uint16_t u16()
    {
        uint16_t low = u8();
        return static_cast<uint16_t>(low | (u8() << 8));
    }

    uint32_t u32()
    {
        uint32_t low = u16();
        return low | (static_cast<uint32_t>(u16()) << 16);
    }

    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }

    // Any bit pattern, NaNs, infinities and subnormals included.
    float f32()
    {
        uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};
