// The interactive view parameters, changed by the keys and the demo.
#pragma once

#include <cstdint>

struct view_state {
    uint8_t rot_x;          // angle index: 256 steps make a full turn
    uint8_t rot_y;
    uint8_t rot_z;
    int32_t move_x;         // model units, added after rotation
    int32_t move_y;
    float scale;
    int32_t step;           // amount of one rotate or move key press
    uint8_t back_colour;
    bool demo_on;
    bool outline_mode;
    bool quit_requested;
};

// The values the program starts with (angles and offsets 0).
view_state initial_view_state();
