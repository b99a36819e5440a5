/*
 * Turns console codes into edits of the one view_state passed in. Ordinary codes go to apply_key
 * and the code that follows KEY_EXTENDED to apply_extended_key; codes that neither knows leave the
 * view as it was. Both, and advance_demo once per frame, turn angles by the same step, so + and -
 * also change how fast the demo spins. Angles and background colour wrap at 256.
 */
#include "app/keys.h"

#include "raster/wrap_math.h"

namespace {

// Angles move by the low 8 bits of step, modulo 256.
inline uint8_t angle_step(const view_state& view)
{
    // A step of 256 gives 0, so angles stand still while offsets jump by 256; a step of -1 gives
    // 255, which turns an angle back by 1.
    return static_cast<uint8_t>(view.step);
}

inline void turn(uint8_t& angle, uint8_t by)
{
    angle = static_cast<uint8_t>(angle + by);
}

inline void turn_back(uint8_t& angle, uint8_t by)
{
    angle = static_cast<uint8_t>(angle - by);
}

// The scale key arithmetic is in double, rounded back to single precision.
inline void change_scale(view_state& view, double by)
{
    // There is no floor: from 2.0, about a hundred presses of 7 bring the scale to zero, and more
    // make it negative.
    view.scale = static_cast<float>(static_cast<double>(view.scale) + by);
}

}  // namespace

void reset_view(view_state& view)
{
    view.rot_x = 0;
    view.rot_y = 0;
    view.rot_z = 0;
    view.scale = 2.0f;
    view.move_x = 0;
    view.move_y = 0;
    // Key 0 thus also undoes + and -.
    view.step = 1;
}

void apply_key(view_state& view, uint8_t code)
{
    // Offsets move by the whole 32-bit step, wrapping; nothing is bounded.
    switch (code) {
    case KEY_ESC: view.quit_requested = true; break;
    case '8': view.move_y = wrap_add32(view.move_y, view.step); break;
    case '2': view.move_y = wrap_sub32(view.move_y, view.step); break;
    case '4': view.move_x = wrap_sub32(view.move_x, view.step); break;
    case '6': view.move_x = wrap_add32(view.move_x, view.step); break;
    case '1': turn_back(view.rot_z, angle_step(view)); break;
    case '3': turn(view.rot_z, angle_step(view)); break;
    case '7': change_scale(view, -SCALE_STEP); break;
    case '9': change_scale(view, SCALE_STEP); break;
    case '5': view.back_colour = static_cast<uint8_t>(view.back_colour + 1); break;
    case '0': reset_view(view); break;
    case '.': view.demo_on = !view.demo_on; break;
    case '*': view.outline_mode = !view.outline_mode; break;
    case '+': view.step = wrap_add32(view.step, 1); break;
    case '-': view.step = wrap_sub32(view.step, 1); break;
    default: break;
    }
}

void apply_extended_key(view_state& view, uint8_t scan_code)
{
    switch (scan_code) {
    case SCAN_UP: turn(view.rot_x, angle_step(view)); break;
    case SCAN_DOWN: turn_back(view.rot_x, angle_step(view)); break;
    case SCAN_LEFT: turn(view.rot_y, angle_step(view)); break;
    case SCAN_RIGHT: turn_back(view.rot_y, angle_step(view)); break;
    default: break;   // other extended keys: both codes consumed, nothing done
    }
}

void advance_demo(view_state& view)
{
    turn(view.rot_y, angle_step(view));
    view.back_colour = static_cast<uint8_t>(view.back_colour + 1);
}
