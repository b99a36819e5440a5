// What the animated recordings (GIF, APNG) share: when each frame ends in the
// format's unit of delay, and the part of a frame that changed.
#pragma once

#include <cstdint>

#include "raster/surface.h"

// When frame n (from 1) ends, in units of 1/units_per_second s, rounded to the
// nearest: each frame lasts one retrace period, 1796 / 125,875 s, so delays that
// are the differences of these add up to the VGA's 70.086 Hz with no drift.
uint64_t retrace_frame_end(uint64_t n, uint64_t units_per_second);

// The newest frame of an animation, held until the next one shows whether it
// repeats: a frame the same as the one before only lengthens it, as far as the
// format's delay field reaches.
struct held_frame {
    uint64_t frames = 0;   // frames added
    uint8_t pixels[FRAME_BYTES];
    uint64_t delay = 0;    // in the format's units; 0: nothing held
};

// Counts frame, shown for one retrace period, and answers whether it only
// lengthened the held frame. If not, delay is its own: write the held frame (if
// any), then hold this one.
bool lengthens_held(held_frame& held, const uint8_t* frame, uint64_t units_per_second, uint64_t delay_max,
                    uint64_t& delay);
void hold_frame(held_frame& held, const uint8_t* frame, uint64_t delay);

struct frame_rectangle {
    int32_t left, top, width, height;
};

// The smallest rectangle holding every pixel where frame differs from shown;
// one pixel, at the top left, when nothing differs.
frame_rectangle changed_rectangle(const uint8_t* shown, const uint8_t* frame);
