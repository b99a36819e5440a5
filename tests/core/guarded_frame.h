// A frame with GUARD_BYTES of a known value before and after it, in one block,
// so that a write just outside the 64,000 bytes lands in memory the address
// sanitizer cannot tell from the frame and only the guard value shows it. Used
// by the tests that draw and by the fuzzers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "raster/surface.h"

constexpr int32_t GUARD_BYTES = 4096;
constexpr uint8_t GUARD_VALUE = 0xA5;

class guarded_frame {
public:
    guarded_frame() { reset(GUARD_VALUE); }

    uint8_t* frame() { return block_ + GUARD_BYTES; }

    // Guards back to their value, the frame cleared to background.
    void reset(uint8_t background)
    {
        std::memset(block_, GUARD_VALUE, GUARD_BYTES);
        std::memset(frame(), background, FRAME_BYTES);
        std::memset(block_ + GUARD_BYTES + FRAME_BYTES, GUARD_VALUE, GUARD_BYTES);
    }

    bool guards_intact() const
    {
        bool intact = true;
        for (int32_t i = 0; i < GUARD_BYTES; ++i) {
            intact &= block_[i] == GUARD_VALUE && block_[GUARD_BYTES + FRAME_BYTES + i] == GUARD_VALUE;
        }
        return intact;
    }

    // Empty when every guard byte is untouched; else where the first stray write is.
    std::string stray_writes() const
    {
        for (int32_t i = 0; i < GUARD_BYTES; ++i) {
            if (block_[GUARD_BYTES - 1 - i] != GUARD_VALUE) {
                return "byte written " + std::to_string(i + 1) + " before the frame";
            }
            if (block_[GUARD_BYTES + FRAME_BYTES + i] != GUARD_VALUE) {
                return "byte written " + std::to_string(i) + " after the frame";
            }
        }
        return "";
    }

private:
    uint8_t block_[GUARD_BYTES + FRAME_BYTES + GUARD_BYTES];
};
