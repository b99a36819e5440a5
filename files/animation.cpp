/*
 * Times the frames of a recording, merges repeats and finds what changed between two pictures. A
 * caller passes each new frame to lengthens_held once; on false it writes out the held frame, if
 * there is one, then calls hold_frame with the delay returned.
 */
#include "files/animation.h"

#include <cstring>

#include "pc/pc.h"
#include "raster/surface.h"

uint64_t retrace_frame_end(uint64_t n, uint64_t units_per_second)
{
    // The denominator is odd and the numerator even, so no frame ends on a half:
    // nearest is unambiguous.
    const uint64_t span_units = RETRACE_SPAN_SECONDS * units_per_second;
    return (n * span_units + RETRACES_PER_SPAN / 2) / RETRACES_PER_SPAN;
}

bool lengthens_held(held_frame& held, const uint8_t* frame, uint64_t units_per_second, uint64_t delay_max,
                    uint64_t& delay)
{
    ++held.frames;
    // Differences of rounded ends carry no error forward: at 1000 units a second, frames 1 and 2
    // end at 14 and 29, giving delays 14 and 15.
    delay = retrace_frame_end(held.frames, units_per_second) - retrace_frame_end(held.frames - 1, units_per_second);
    // The delay test comes first because pixels holds nothing until hold_frame has run.
    if (held.delay > 0 && held.delay + delay <= delay_max && std::memcmp(frame, held.pixels, FRAME_BYTES) == 0) {
        held.delay += delay;
        return true;
    }
    return false;
}

void hold_frame(held_frame& held, const uint8_t* frame, uint64_t delay)
{
    std::memcpy(held.pixels, frame, FRAME_BYTES);
    held.delay = delay;
}

frame_rectangle changed_rectangle(const uint8_t* shown, const uint8_t* frame)
{
    int32_t left = SCREEN_WIDTH;
    int32_t right = -1;
    int32_t top = SCREEN_HEIGHT;
    int32_t bottom = -1;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t* a = shown + y * SCREEN_WIDTH;
        const uint8_t* b = frame + y * SCREEN_WIDTH;
        if (std::memcmp(a, b, SCREEN_WIDTH) == 0) {
            continue;
        }
        if (top > y) {
            top = y;
        }
        bottom = y;
        int32_t x0 = 0;
        // The rows are known to differ, so both scans stop inside the row without a bounds check.
        while (a[x0] == b[x0]) {
            ++x0;
        }
        int32_t x1 = SCREEN_WIDTH - 1;
        while (a[x1] == b[x1]) {
            --x1;
        }
        left = x0 < left ? x0 : left;
        right = x1 > right ? x1 : right;
    }
    if (bottom < 0) {
        return {0, 0, 1, 1};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}
