// The key table: how each console code changes the view.
#pragma once

#include <cstdint>

#include "pc/pc.h"
#include "scene/view_state.h"

constexpr double SCALE_STEP = 0.02;

// An ordinary key's character code.
void apply_key(view_state& view, uint8_t code);

// The scan code that followed a 0: only the arrows do something.
void apply_extended_key(view_state& view, uint8_t scan_code);

// The demo's advance, every frame while it is on: spin and cycle the background.
void advance_demo(view_state& view);

// Key 0: the view back to its start, keeping colour, demo and outline mode.
void reset_view(view_state& view);
