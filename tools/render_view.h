// One frame of the picture for a given view, rendered by the program's own core:
// the reference for tumbleton-frame and for the tests of every backend.
#pragma once

#include <cstdint>

#include "raster/surface.h"
#include "scene/mesh.h"
#include "scene/view_state.h"

// Projects the grid with view, clears frame to background and draws the picture
// (filled, or outlined when view.outline_mode). proj_x / proj_y, when given,
// receive the 256 projected points.
void render_view(const view_state& view, uint8_t background, uint8_t frame[FRAME_BYTES],
                 int16_t proj_x[VERTEX_COUNT] = nullptr, int16_t proj_y[VERTEX_COUNT] = nullptr);
