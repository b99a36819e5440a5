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
