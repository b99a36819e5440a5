/*
 * Draws a palette-indexed frame as text cells, each showing two pixels one above the other through
 * a half-block glyph and its two colours. fit_picture chooses where the picture goes,
 * picture_reset stores that and turns the palette into colour values ready to print, and
 * encode_frame samples the frame, picks the cheapest glyph per cell and appends the escape
 * sequences. The terminal_picture carries what the terminal shows and which colours it has set
 * from one frame to the next, so the output has to reach the terminal whole and in order.
 * picture_reset must come before the first encode_frame and after a change of size or depth.
 */
#include "platform/terminal/term_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "raster/surface.h"

namespace {

const char UPPER_HALF[] = "\xE2\x96\x80";   // ▀ U+2580
const char LOWER_HALF[] = "\xE2\x96\x84";   // ▄ U+2584
const char FULL_BLOCK[] = "\xE2\x96\x88";   // █ U+2588
constexpr int32_t BLOCK_BYTES = 3;

// xterm's 6 x 6 x 6 cube levels and its 24-step grey ramp (8, 18, ..., 238).
constexpr uint8_t CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};
constexpr int32_t CUBE_FIRST = 16;
constexpr int32_t GREY_FIRST = 232;
constexpr int32_t GREY_STEPS = 24;

// Takes 16 to 255 only, as a lower index would read before the cube table. Index 196 is cube entry
// 180: 180 / 36 = 5, 30 % 6 = 0 and 180 % 6 = 0, which gives 255, 0, 0.
rgb_colour xterm_colour(int32_t index)
{
    if (index >= GREY_FIRST) {
        uint8_t level = static_cast<uint8_t>(8 + 10 * (index - GREY_FIRST));
        return {level, level, level};
    }
    int32_t cube = index - CUBE_FIRST;
    return {CUBE_LEVELS[cube / 36], CUBE_LEVELS[(cube / 6) % 6], CUBE_LEVELS[cube % 6]};
}

int32_t distance(rgb_colour a, rgb_colour b)
{
    int32_t dr = a.r - b.r;
    int32_t dg = a.g - b.g;
    int32_t db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// One colour change costs about as much as 30 glyph bytes, so fewer changes win
// first and the shorter glyph second.
constexpr int32_t CHANGE_COST = 32;

struct cell_choice {
    const char* glyph;
    int32_t glyph_bytes;
    bool sets_fg;
    uint32_t fg;
    bool sets_bg;
    uint32_t bg;
};

int32_t choice_cost(const cell_choice& choice)
{
    return (choice.sets_fg ? CHANGE_COST : 0) + (choice.sets_bg ? CHANGE_COST : 0) + choice.glyph_bytes;
}

// A colour counts as a change only if the glyph shows it and the terminal is not known to have it
// set already. For an unused colour the value passed is a dummy that is never sent.
cell_choice make_choice(const terminal_picture& picture, const char* glyph, int32_t bytes, bool uses_fg,
                        uint32_t fg, bool uses_bg, uint32_t bg)
{
    cell_choice choice{glyph, bytes, false, fg, false, bg};
    choice.sets_fg = uses_fg && (!picture.fg_known || picture.fg != fg);
    choice.sets_bg = uses_bg && (!picture.bg_known || picture.bg != bg);
    return choice;
}

// Of ▀ (fg upper, bg lower), ▄ (the other way round), space (bg) and █ (fg) when
// both halves agree, the one that needs the fewest colour changes.
cell_choice choose_cell(const terminal_picture& picture, uint32_t upper, uint32_t lower)
{
    if (upper == lower || picture.features.spaces_only) {
        cell_choice space = make_choice(picture, " ", 1, false, 0, true, upper);
        cell_choice full = make_choice(picture, FULL_BLOCK, BLOCK_BYTES, true, upper, false, 0);
        // With the foreground already right and the background not, █ costs 3 against 33 for a
        // space. With neither right it is 35 against 33, so the space wins.
        return choice_cost(full) < choice_cost(space) && !picture.features.spaces_only ? full : space;
    }
    cell_choice upper_half = make_choice(picture, UPPER_HALF, BLOCK_BYTES, true, upper, true, lower);
    cell_choice lower_half = make_choice(picture, LOWER_HALF, BLOCK_BYTES, true, lower, true, upper);
    // Swapping the halves can save both changes: with foreground A and background B set, a cell of
    // B over A costs 67 as ▀ but 3 as ▄. A tie keeps ▀.
    return choice_cost(lower_half) < choice_cost(upper_half) ? lower_half : upper_half;
}

// Leaves out the escape and the final m so that emit_cell can join two colours with a semicolon. A
// foreground of 0xFF8000 becomes 38;2;255;128;0, and background index 196 becomes 48;5;196.
void append_colour(std::string& out, colour_depth depth, bool background, uint32_t colour)
{
    char text[32];
    int length;
    if (depth == colour_depth::true_colour) {
        length = std::snprintf(text, sizeof text, "%d;2;%u;%u;%u", background ? 48 : 38, (colour >> 16) & 0xFF,
                               (colour >> 8) & 0xFF, colour & 0xFF);
    } else {
        length = std::snprintf(text, sizeof text, "%d;5;%u", background ? 48 : 38, colour);
    }
    out.append(text, static_cast<size_t>(length));
}

// One SGR for whichever of the two colours change.
void emit_cell(std::string& out, terminal_picture& picture, const cell_choice& choice)
{
    if (choice.sets_fg || choice.sets_bg) {
        out += "\x1b[";
        if (choice.sets_fg) {
            append_colour(out, picture.depth, false, choice.fg);
            // Recording what was sent is what lets the next cell of the same colour go without an
            // SGR.
            picture.fg = choice.fg;
            picture.fg_known = true;
        }
        if (choice.sets_bg) {
            if (choice.sets_fg) {
                out += ';';
            }
            append_colour(out, picture.depth, true, choice.bg);
            picture.bg = choice.bg;
            picture.bg_known = true;
        }
        out += 'm';
    }
    out.append(choice.glyph, static_cast<size_t>(choice.glyph_bytes));
}

void append_cursor_move(std::string& out, int32_t row, int32_t column)
{
    char text[32];
    int length = std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
    out.append(text, static_cast<size_t>(length));
}

// Fills rect.columns entries of both arrays. They hold converted colours, not frame bytes, so two
// palette entries that end up as the same terminal colour compare as equal later.
void sample_row(const uint8_t* frame, const terminal_picture& picture, int32_t row, uint32_t* upper,
                uint32_t* lower)
{
    const uint8_t* upper_line = frame + source_y(picture.rect, 2 * row) * SCREEN_WIDTH;
    const uint8_t* lower_line =
        picture.features.spaces_only ? upper_line : frame + source_y(picture.rect, 2 * row + 1) * SCREEN_WIDTH;
    for (int32_t column = 0; column < picture.rect.columns; ++column) {
        int32_t x = source_x(picture.rect, column);
        upper[column] = picture.palette[upper_line[x]];
        lower[column] = picture.palette[lower_line[x]];
    }
}

}  // namespace

// An 80 x 24 terminal, if FULL_ROWS is at least 24 and the full size does not fit, gets min(24,
// 30) = 24 rows and 193 / 3 = 64 columns, placed at left 8. An empty rect means there is no room,
// as with fewer than 3 columns.
cell_rect fit_picture(int32_t term_columns, int32_t term_rows)
{
    cell_rect rect{0, 0, FULL_COLUMNS, FULL_ROWS};
    if (term_columns < FULL_COLUMNS || term_rows < FULL_ROWS) {
        // 4:3 with cells twice as tall as wide: columns = 8/3 rows.
        rect.rows = std::min({term_rows, FULL_ROWS, term_columns * 3 / 8});
        // Adding 1 before dividing by 3 rounds to the nearest column: 1 row gives 3, 2 rows give
        // 5.
        rect.columns = std::min(term_columns, (rect.rows * 8 + 1) / 3);
        if (rect.rows <= 0 || rect.columns <= 0) {
            return {0, 0, 0, 0};
        }
    }
    rect.left = (term_columns - rect.columns) / 2;
    rect.top = (term_rows - rect.rows) / 2;
    return rect;
}

// Samples under the centre of the column, so the result stays below SCREEN_WIDTH for any column
// inside the rect. A frame 320 wide over 64 columns is read at 2 for the first and 317 for the
// last. An empty rect must not come here, since it would divide by zero.
int32_t source_x(const cell_rect& rect, int32_t column)
{
    return (2 * column + 1) * SCREEN_WIDTH / (2 * rect.columns);
}

// The divisor is 4 * rows because each row holds two halves, and half_row counts those.
int32_t source_y(const cell_rect& rect, int32_t half_row)
{
    return (2 * half_row + 1) * SCREEN_HEIGHT / (4 * rect.rows);
}

colour_depth depth_from_colorterm(const char* colorterm)
{
    if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
        return colour_depth::true_colour;
    }
    return colour_depth::xterm_256;
}

// Indexes 0 to 15 are not considered, because users can redefine those colours in their terminal.
// On equal distance the lower index stays.
uint8_t nearest_xterm_colour(rgb_colour colour)
{
    int32_t best = CUBE_FIRST;
    int32_t best_distance = INT32_MAX;
    for (int32_t index = CUBE_FIRST; index < GREY_FIRST + GREY_STEPS; ++index) {
        int32_t d = distance(colour, xterm_colour(index));
        if (d < best_distance) {
            best = index;
            best_distance = d;
        }
    }
    return static_cast<uint8_t>(best);
}

void picture_reset(terminal_picture& picture, cell_rect rect, colour_depth depth, cell_features features)
{
    picture.rect = rect;
    picture.depth = depth;
    picture.features = features;
    // An entry is 0xRRGGBB or an xterm index depending on depth, and append_colour reads it by the
    // same depth, so the two must change together.
    for (int32_t index = 0; index < VGA_COLOURS; ++index) {
        rgb_colour colour = vga_colour(static_cast<uint8_t>(index));
        picture.palette[index] = depth == colour_depth::true_colour
                                     ? (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b
                                     : nearest_xterm_colour(colour);
    }
    // Forces a full redraw, so the old cell contents are never compared and need no clearing.
    picture.shown = false;
    picture.fg_known = false;
    picture.bg_known = false;
    picture.fg = 0;
    picture.bg = 0;
}

void encode_frame(const uint8_t* frame, terminal_picture& picture, std::string& out)
{
    if (!picture.shown) {
        out += "\x1b[0m\x1b[2J";   // the border keeps the terminal's own background
        // After the SGR reset the terminal has its default colours, which match no known value, so
        // the first cell must set what it uses.
        picture.fg_known = false;
        picture.bg_known = false;
    }
    // The rect may be at most FULL_COLUMNS wide, or sample_row would write past these arrays.
    uint32_t upper[FULL_COLUMNS];
    uint32_t lower[FULL_COLUMNS];
    const cell_rect& rect = picture.rect;
    for (int32_t row = 0; row < rect.rows; ++row) {
        sample_row(frame, picture, row, upper, lower);
        uint32_t* shown_upper = picture.upper + row * rect.columns;
        uint32_t* shown_lower = picture.lower + row * rect.columns;
        int32_t first = 0;
        int32_t last = rect.columns - 1;
        // Trims unchanged cells from both ends of the row. If only cells 5 and 20 changed, all 16
        // from 5 to 20 are sent, with one cursor move.
        if (picture.shown) {
            while (first <= last && upper[first] == shown_upper[first] && lower[first] == shown_lower[first]) {
                ++first;
            }
            while (last >= first && upper[last] == shown_upper[last] && lower[last] == shown_lower[last]) {
                --last;
            }
            if (first > last) {
                continue;
            }
        }
        append_cursor_move(out, rect.top + row, rect.left + first);
        for (int32_t column = first; column <= last; ++column) {
            emit_cell(out, picture, choose_cell(picture, upper[column], lower[column]));
            shown_upper[column] = upper[column];
            shown_lower[column] = lower[column];
        }
    }
    picture.shown = true;
}
