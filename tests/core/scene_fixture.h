// What the tests of the scene share: the tables and the grid, built once, and
// views made to order or at random.
#pragma once

#include <cstdint>
#include <random>

#include "scene/render.h"
#include "scene/view_state.h"

// The tables and the grid, built on first use.
const scene_tables& built_tables();

view_state make_view(uint8_t rot_x, uint8_t rot_y, uint8_t rot_z, float scale, int32_t move_x,
                     int32_t move_y, bool outline = false);

// Any angles; a scale of either sign from 2^log2_low to 2^log2_high (which may
// round to 0 or to infinity in single precision); offsets small, near ±2^23 or
// anywhere in 32 bits.
view_state random_view(std::mt19937& rng, double log2_low, double log2_high);
