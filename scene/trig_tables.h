// Sine and cosine by angle index, built once at start.
#pragma once

#include <cstdint>

constexpr int32_t ANGLE_STEPS = 256;
// Not full-precision pi: the quarter-turn entries come out a hair off zero
// (cos_table[64] is about -2.05e-10), and truncation makes that visible.
constexpr double PI_APPROX = 3.141592654;
constexpr float ANGLE_DIVISOR = 128.0f;

void build_trig_tables(float cos_table[ANGLE_STEPS], float sin_table[ANGLE_STEPS]);
