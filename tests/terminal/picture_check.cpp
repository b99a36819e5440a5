/*
 * Checks a modelled terminal screen against the frame it should show, and makes demo frames to
 * check with. The comparison walks the cells row by row, maps each one back to frame pixels with
 * the backend's own source_x and source_y, and stops at the first difference, which it returns as
 * text.
 */
#include "tests/terminal/picture_check.h"

#include <cstdio>

#include "app/keys.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"
#include "scene/render.h"
#include "scene/view_state.h"

namespace {

bool inside(const cell_rect& rect, int32_t x, int32_t y)
{
    // The right and bottom edges are exclusive, so a rect with no columns or rows contains no
    // cell.
    return x >= rect.left && x < rect.left + rect.columns && y >= rect.top && y < rect.top + rect.rows;
}

std::string describe(int32_t x, int32_t y, const screen_cell& cell, const char* what, uint32_t want_upper,
                     uint32_t want_lower)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "cell (%d, %d): %s; glyph U+%04X fg %07X bg %07X, want upper %07X lower %07X", x, y, what,
                  cell.glyph, cell.fg, cell.bg, want_upper, want_lower);
    return text;
}

}  // namespace

uint32_t expected_colour(uint8_t index, colour_depth depth)
{
    rgb_colour colour = vga_colour(index);
    if (depth == colour_depth::xterm_256) {
        // The tag keeps a palette number apart from an RGB value, and keeps black apart from
        // DEFAULT_COLOUR, which is 0.
        return INDEXED_TAG | nearest_xterm_colour(colour);
    }
    return RGB_TAG | (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b;
}

std::string picture_mismatch(const screen_model& screen, const uint8_t* frame, const cell_rect& rect,
                             colour_depth depth, bool spaces_only)
{
    for (int32_t y = 0; y < screen.rows; ++y) {
        for (int32_t x = 0; x < screen.columns; ++x) {
            const screen_cell& cell = cell_at(screen, x, y);
            if (!inside(rect, x, y)) {
                // The foreground is not compared, since a space does not show it.
                if (cell.glyph != ' ' || cell.bg != DEFAULT_COLOUR) {
                    return describe(x, y, cell, "outside the picture, not blank", 0, 0);
                }
                continue;
            }
            int32_t column = x - rect.left;
            int32_t row = y - rect.top;
            int32_t source = source_x(rect, column);
            // A cell stacks two half rows: cell row 3 covers half rows 6 and 7, which source_y
            // turns into frame lines. With spaces_only, both halves are expected to show half row
            // 6.
            uint32_t want_upper = expected_colour(frame[source_y(rect, 2 * row) * SCREEN_WIDTH + source], depth);
            int32_t lower_y = source_y(rect, spaces_only ? 2 * row : 2 * row + 1);
            uint32_t want_lower = expected_colour(frame[lower_y * SCREEN_WIDTH + source], depth);
            uint32_t upper = 0;
            uint32_t lower = 0;
            if (!cell_halves(cell, &upper, &lower)) {
                return describe(x, y, cell, "not a block glyph", want_upper, want_lower);
            }
            if (upper != want_upper || lower != want_lower) {
                return describe(x, y, cell, "wrong colours", want_upper, want_lower);
            }
        }
    }
    return "";
}

std::vector<uint8_t> demo_frame(uint8_t rot_x, int32_t steps)
{
    view_state view = initial_view_state();
    view.rot_x = rot_x;
    view.demo_on = true;
    // The steps run before the one render, so zero steps gives the starting view turned by rot_x.
    for (int32_t i = 0; i < steps; ++i) {
        advance_demo(view);
    }
    std::vector<uint8_t> frame(FRAME_BYTES);
    render_frame(view, view.back_colour, frame.data());
    return frame;
}
