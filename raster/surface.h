// The two drawing surfaces: 320 x 200 palette-index bytes, row-major,
// pixel (x, y) at byte y * 320 + x.
#pragma once

#include <cstdint>

constexpr int16_t SCREEN_WIDTH = 320;
constexpr int16_t SCREEN_HEIGHT = 200;
constexpr int32_t FRAME_BYTES = 64000;
static_assert(FRAME_BYTES == SCREEN_WIDTH * SCREEN_HEIGHT);

// The displayed frame memory; written only by present_frame.
extern uint8_t* screen;
// The frame being composed; every drawing routine writes here.
extern uint8_t* back_buffer;

// For code outside the frame loop (tools, tests, benchmarks, fuzzers) that draws
// into a frame of its own: back_buffer points at that frame for as long as this
// lives and gets its previous value back however the scope is left.
class scoped_back_buffer {
public:
    explicit scoped_back_buffer(uint8_t* frame) : previous_(back_buffer) { back_buffer = frame; }
    ~scoped_back_buffer() { back_buffer = previous_; }
    scoped_back_buffer(const scoped_back_buffer&) = delete;
    scoped_back_buffer& operator=(const scoped_back_buffer&) = delete;

private:
    uint8_t* previous_;
};
