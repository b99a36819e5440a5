// What the animated recordings (GIF, APNG) share: when each frame ends in the
// format's unit of delay, and the part of a frame that changed.
#pragma once

#include <cstdint>

// When frame n (from 1) ends, in units of 1/units_per_second s, rounded to the
// nearest: each frame lasts one retrace period, 1796 / 125,875 s, so delays that
// are the differences of these add up to the VGA's 70.086 Hz with no drift.
uint64_t retrace_frame_end(uint64_t n, uint64_t units_per_second);

struct frame_rectangle {
    int32_t left, top, width, height;
};

// The smallest rectangle holding every pixel where frame differs from shown;
// one pixel, at the top left, when nothing differs.
frame_rectangle changed_rectangle(const uint8_t* shown, const uint8_t* frame);
