// What the tests that draw share: a guarded frame, so that every test
// also proves that nothing was written outside the 64,000 bytes, and the runs
// of pixels a frame holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/surface.h"
#include "tests/core/guarded_frame.h"

struct pixel_run {
    int32_t y, x_from, x_to;   // both ends included
    bool operator==(const pixel_run&) const = default;
};

// The maximal horizontal runs of pixels that differ from background, top to bottom.
std::vector<pixel_run> runs_of(const uint8_t* frame, uint8_t background);
std::string to_string(const std::vector<pixel_run>& runs);

// Draws into a guarded frame cleared to BACKGROUND; fails the test if any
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
};
