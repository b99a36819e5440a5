// A back buffer with guard bytes on both sides, for tests that draw: every test
// that uses it also proves that nothing was written outside the 64,000 bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/surface.h"

constexpr int32_t GUARD_BYTES = 4096;
constexpr uint8_t GUARD_VALUE = 0xA5;

struct pixel_run {
    int32_t y, x_from, x_to;   // both ends included
    bool operator==(const pixel_run&) const = default;
};

// The maximal horizontal runs of pixels that differ from background, top to bottom.
std::vector<pixel_run> runs_of(const uint8_t* frame, uint8_t background);
std::string to_string(const std::vector<pixel_run>& runs);

class guarded_frame {
public:
    guarded_frame() : bytes_(FRAME_BYTES + 2 * GUARD_BYTES, GUARD_VALUE) {}
    uint8_t* frame() { return bytes_.data() + GUARD_BYTES; }
    // Empty when every guard byte is untouched; else where the first stray write is.
    std::string stray_writes() const;

private:
    std::vector<uint8_t> bytes_;
};

// Draws into a guarded back buffer cleared to BACKGROUND; fails the test if any
// guard byte changed.
class FrameTest : public ::testing::Test {
protected:
    static constexpr uint8_t BACKGROUND = 1;

    void SetUp() override { clear(BACKGROUND); }
    void TearDown() override { EXPECT_EQ(guard_.stray_writes(), ""); }
    void clear(uint8_t colour) { std::fill(frame(), frame() + FRAME_BYTES, colour); }
    uint8_t* frame() { return guard_.frame(); }
    uint8_t pixel(int32_t x, int32_t y) { return frame()[y * SCREEN_WIDTH + x]; }
    std::vector<pixel_run> runs() { return runs_of(frame(), BACKGROUND); }

    guarded_frame guard_;
    scoped_back_buffer target_{guard_.frame()};
};
