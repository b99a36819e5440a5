#include "app/demo.h"

#include <cstring>

#include "app/help_text.h"
#include "app/keys.h"
#include "app/present.h"
#include "pc/platform.h"
#include "raster/surface.h"
#include "scene/mesh.h"
#include "scene/render.h"
#include "scene/trig_tables.h"
#include "scene/view_state.h"

namespace {

// At most one key, or one extended pair, per frame; the rest wait their turn.
void read_one_key(view_state& view)
{
    uint8_t code = console_read_key();
    if (code == KEY_EXTENDED) {
        apply_extended_key(view, console_read_key());
    } else {
        apply_key(view, code);
    }
}

}  // namespace

int run_demo()
{
    view_state view = initial_view_state();
    scene_tables tables;   // built in two steps, either side of the mode switch
    int16_t proj_x[VERTEX_COUNT];
    int16_t proj_y[VERTEX_COUNT];

    print_help();
    if (console_read_key() == KEY_ESC) {
        return 0;   // nothing allocated, still in text mode
    }

    back_buffer = far_heap_alloc(BACK_BUFFER_REQUEST);
    if (back_buffer == nullptr) {
        console_print("Memory allocation error");
        console_read_key();
        return 1;
    }
    // Cleared now so the first frame has a plain background like every later one.
    std::memset(back_buffer, view.back_colour, FRAME_BYTES);
    build_trig_tables(tables.cos_table, tables.sin_table);
    set_video_mode(VIDEO_MODE_GRAPHICS);
    build_mesh(tables.mesh_x, tables.mesh_y, tables.mesh_z);
    console_read_key();   // the freshly cleared black screen waits for a key

    view.rot_x = 0;
    view.rot_y = 0;
    view.rot_z = 0;
    view.move_x = 0;
    view.move_y = 0;

    while (!view.quit_requested) {
        render_view(back_buffer, tables, view, proj_x, proj_y);   // transform_vertices, then draw_picture
        wait_retrace();
        present_frame(view.back_colour);
        if (console_key_waiting()) {
            read_one_key(view);
        }
        if (view.demo_on) {
            advance_demo(view);
        }
    }

    set_video_mode(VIDEO_MODE_TEXT);
    far_heap_free(back_buffer);
    back_buffer = nullptr;
    return 0;
}
