// Flat-coloured triangles into a frame (the demo's back buffer): scanline fill
// with 16.16 fixed-point edges, or outlines of three error-term lines.
//
// A filled triangle is clipped span by span, so any part of it on the screen is
// drawn; an outline triangle is drawn only when all three corners are on the
// screen. Nothing is ever written outside the frame's 64,000 bytes.
#pragma once

#include <cstdint>

#include "raster/fixed_point.h"
#include "raster/surface.h"

// Filled triangle; corners may lie anywhere in the 16-bit range.
void fill_triangle(uint8_t frame[FRAME_BYTES], int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                   int16_t y3, uint8_t colour);

// One horizontal run from xa to xb on row y, clipped to the screen. A run whose
// ends are equal is never drawn.
void fill_span(uint8_t frame[FRAME_BYTES], int16_t xa, int16_t xb, int16_t y, uint8_t colour);

// Outline triangle: nothing at all unless every corner is on the screen.
void draw_triangle(uint8_t frame[FRAME_BYTES], int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                   int16_t y3, uint8_t colour);

// Unclipped line; both ends must lie on the screen.
void draw_line(uint8_t frame[FRAME_BYTES], int16_t x1, int16_t y1, int16_t x2, int16_t y2,
               uint8_t colour);
