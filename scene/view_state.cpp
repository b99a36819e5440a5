/*
 * Supplies the view a run starts from.
 */
#include "scene/view_state.h"

view_state initial_view_state()
{
    // The empty braces zero the angles and offsets, which nothing below sets.
    view_state view{};
    view.scale = 2.0f;
    view.step = 1;
    view.back_colour = 1;
    view.demo_on = true;
    view.outline_mode = false;
    view.quit_requested = false;
    return view;
}
