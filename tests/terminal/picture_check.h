// Whether a terminal screen shows a frame as the terminal backend samples it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backends/terminal/term_frame.h"
#include "tests/terminal/screen_model.h"

// The colour a terminal cell half should have for a palette index.
uint32_t expected_colour(uint8_t index, colour_depth depth);

// Empty when every cell of rect shows its two frame pixels and every cell outside
// it is blank; else where and how the first cell differs. spaces_only: each cell
// shows its upper pixel in both halves.
std::string picture_mismatch(const screen_model& screen, const uint8_t* frame, const cell_rect& rect,
                             colour_depth depth, bool spaces_only = false);

// The frame the demo presents, turned rot_x, after steps of its spinning and
// recolouring.
std::vector<uint8_t> demo_frame(uint8_t rot_x, int32_t steps);
