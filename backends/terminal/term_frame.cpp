#include "backends/terminal/term_frame.h"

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

cell_choice make_choice(const terminal_picture& picture, const char* glyph, int32_t bytes, bool uses_fg,
                        uint32_t fg, bool uses_bg, uint32_t bg)
{
    cell_choice choice{glyph, bytes, false, fg, false, bg};
    choice.sets_fg = uses_fg && (!picture.current.fg_known || picture.current.fg != fg);
    choice.sets_bg = uses_bg && (!picture.current.bg_known || picture.current.bg != bg);
    return choice;
}

// Of ▀ (fg upper, bg lower), ▄ (the other way round), space (bg) and █ (fg) when
// both halves agree, the one that needs the fewest colour changes.
cell_choice choose_cell(const terminal_picture& picture, uint32_t upper, uint32_t lower)
{
    if (upper == lower || picture.features.spaces_only) {
        cell_choice space = make_choice(picture, " ", 1, false, 0, true, upper);
        cell_choice full = make_choice(picture, FULL_BLOCK, BLOCK_BYTES, true, upper, false, 0);
        return choice_cost(full) < choice_cost(space) && !picture.features.spaces_only ? full : space;
    }
    cell_choice upper_half = make_choice(picture, UPPER_HALF, BLOCK_BYTES, true, upper, true, lower);
    cell_choice lower_half = make_choice(picture, LOWER_HALF, BLOCK_BYTES, true, lower, true, upper);
    return choice_cost(lower_half) < choice_cost(upper_half) ? lower_half : upper_half;
}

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
            picture.current.fg = choice.fg;
            picture.current.fg_known = true;
        }
        if (choice.sets_bg) {
            if (choice.sets_fg) {
                out += ';';
            }
            append_colour(out, picture.depth, true, choice.bg);
            picture.current.bg = choice.bg;
            picture.current.bg_known = true;
        }
        out += 'm';
    }
    out.append(choice.glyph, static_cast<size_t>(choice.glyph_bytes));
}

void append_number(std::string& out, int32_t value)
{
    char text[16];
    int length = std::snprintf(text, sizeof text, "%d", value);
    out.append(text, static_cast<size_t>(length));
}

// The shortest control that takes the cursor from where it is (known or not) to
// (row, column): CUP anywhere, on the same row CHA or CUF.
void append_cursor_move(std::string& out, terminal_picture& picture, int32_t row, int32_t column)
{
    if (picture.cursor_known && picture.cursor_row == row && picture.cursor_column == column) {
        return;
    }
    std::string best = "\x1b[";
    append_number(best, row + 1);
    if (column > 0) {
        best += ';';
        append_number(best, column + 1);
    }
    best += 'H';
    if (picture.cursor_known && picture.cursor_row == row) {
        std::string across = "\x1b[";
        append_number(across, column + 1);
        across += 'G';
        if (across.size() < best.size()) {
            best = across;
        }
        int32_t forward = column - picture.cursor_column;
        if (forward > 0) {
            std::string ahead = "\x1b[";
            if (forward > 1) {
                append_number(ahead, forward);
            }
            ahead += 'C';
            if (ahead.size() < best.size()) {
                best = ahead;
            }
        }
    }
    out += best;
    picture.cursor_known = true;
    picture.cursor_row = row;
    picture.cursor_column = column;
}

// REP: the last character n more times, in the colours in force.
int32_t repeat_bytes(int32_t count)
{
    return 3 + (count >= 10) + (count >= 100) + (count >= 1000);
}

// ECH over n cells and the CUF past them: CSI n X, CSI n C.
int32_t erase_bytes(int32_t count)
{
    return 2 * repeat_bytes(count);
}

void append_control(std::string& out, int32_t count, char final_byte)
{
    out += "\x1b[";
    append_number(out, count);
    out += final_byte;
}

// Draws cells [from, to) of a row, whose new colours are upper and lower, with
// the cursor at from or, after cells erased, before it on the row: each run of
// equal cells as one cell and a REP, or erased with ECH, where that is shorter
// than the cells themselves. Erased cells leave the cursor behind; it moves on
// before the next character, or is left where it is at the end.
void emit_cells(std::string& out, terminal_picture& picture, const uint32_t* upper, const uint32_t* lower,
                int32_t from, int32_t to)
{
    int32_t behind = picture.rect.left + from - picture.cursor_column;
    int32_t column = from;
    while (column < to) {
        int32_t run_end = column + 1;
        while (run_end < to && upper[run_end] == upper[column] && lower[run_end] == lower[column]) {
            ++run_end;
        }
        cell_choice choice = choose_cell(picture, upper[column], lower[column]);
        int32_t more = run_end - column - 1;
        if (picture.features.erase && upper[column] == lower[column] && more > 0) {
            cell_choice clear = make_choice(picture, "", 0, false, 0, true, upper[column]);
            int32_t drawn = choice_cost(choice) + more * choice.glyph_bytes;
            if (picture.features.repeat && choice.glyph_bytes == 1) {
                drawn = std::min(drawn, choice_cost(choice) + repeat_bytes(more));
            }
            if (choice_cost(clear) + erase_bytes(more + 1) < drawn) {
                if (behind > 0) {
                    append_control(out, behind, 'C');
                    behind = 0;
                }
                emit_cell(out, picture, clear);   // the colour alone
                append_control(out, more + 1, 'X');
                behind = more + 1;
                column = run_end;
                continue;
            }
        }
        if (behind > 0) {
            append_control(out, behind, 'C');
            behind = 0;
        }
        bool repeat = picture.features.repeat && more > 0;
        if (repeat && choice.glyph_bytes > 1 && upper[column] == lower[column]) {
            // A long run of one colour: a space and REP beat the full blocks even
            // with a colour change.
            cell_choice space = make_choice(picture, " ", 1, false, 0, true, upper[column]);
            if (choice_cost(space) + repeat_bytes(more) < choice_cost(choice) + more * choice.glyph_bytes) {
                choice = space;
            }
        }
        emit_cell(out, picture, choice);
        // REP only after a one-byte character: some terminals (tmux) repeat only those.
        if (repeat && choice.glyph_bytes == 1 && repeat_bytes(more) < more) {
            out += "\x1b[";
            append_number(out, more);
            out += 'b';
        } else {
            for (int32_t i = 0; i < more; ++i) {
                out.append(choice.glyph, static_cast<size_t>(choice.glyph_bytes));
            }
        }
        column = run_end;
    }
    picture.cursor_column = picture.rect.left + to - behind;
}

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

cell_rect fit_picture(int32_t term_columns, int32_t term_rows)
{
    cell_rect rect{0, 0, FULL_COLUMNS, FULL_ROWS};
    if (term_columns < FULL_COLUMNS || term_rows < FULL_ROWS) {
        // 4:3 with cells twice as tall as wide: columns = 8/3 rows.
        rect.rows = std::min({term_rows, FULL_ROWS, term_columns * 3 / 8});
        rect.columns = std::min(term_columns, (rect.rows * 8 + 1) / 3);
        if (rect.rows <= 0 || rect.columns <= 0) {
            return {0, 0, 0, 0};
        }
    }
    rect.left = (term_columns - rect.columns) / 2;
    rect.top = (term_rows - rect.rows) / 2;
    return rect;
}

int32_t source_x(const cell_rect& rect, int32_t column)
{
    return (2 * column + 1) * SCREEN_WIDTH / (2 * rect.columns);
}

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
    for (int32_t index = 0; index < VGA_COLOURS; ++index) {
        rgb_colour colour = vga_colour(static_cast<uint8_t>(index));
        picture.palette[index] = depth == colour_depth::true_colour
                                     ? (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b
                                     : nearest_xterm_colour(colour);
    }
    picture.shown = false;
    picture.current.fg_known = false;
    picture.current.bg_known = false;
    picture.current.fg = 0;
    picture.current.bg = 0;
    picture.cursor_known = false;
    picture.cursor_row = 0;
    picture.cursor_column = 0;
}

void encode_frame(const uint8_t* frame, terminal_picture& picture, std::string& out)
{
    if (!picture.shown) {
        out += "\x1b[0m\x1b[2J";   // the border keeps the terminal's own background
        picture.current.fg_known = false;
        picture.current.bg_known = false;
        picture.cursor_known = false;
    }
    uint32_t upper[FULL_COLUMNS];
    uint32_t lower[FULL_COLUMNS];
    const cell_rect& rect = picture.rect;
    std::string gap;
    for (int32_t row = 0; row < rect.rows; ++row) {
        sample_row(frame, picture, row, upper, lower);
        uint32_t* shown_upper = picture.upper + row * rect.columns;
        uint32_t* shown_lower = picture.lower + row * rect.columns;
        auto unchanged = [&](int32_t column) {
            return picture.shown && upper[column] == shown_upper[column] && lower[column] == shown_lower[column];
        };
        int32_t column = 0;
        while (column < rect.columns) {
            while (column < rect.columns && unchanged(column)) {
                ++column;
            }
            if (column == rect.columns) {
                break;
            }
            // A run of changed cells, taken on over gaps of unchanged ones that cost
            // less to draw again than to move the cursor over.
            int32_t end = column + 1;
            while (end < rect.columns && !unchanged(end)) {
                ++end;
            }
            append_cursor_move(out, picture, rect.top + row, rect.left + column);
            emit_cells(out, picture, upper, lower, column, end);
            for (;;) {
                int32_t next = end;
                while (next < rect.columns && unchanged(next)) {
                    ++next;
                }
                if (next == rect.columns || next == end) {
                    break;
                }
                // Draw the gap again, or move over it: whichever is shorter.
                terminal_picture::colours saved = picture.current;
                int32_t saved_column = picture.cursor_column;
                gap.clear();
                emit_cells(gap, picture, upper, lower, end, next);
                std::string move;
                terminal_picture::colours after_gap = picture.current;
                int32_t after_gap_column = picture.cursor_column;
                picture.current = saved;
                picture.cursor_column = saved_column;
                append_cursor_move(move, picture, rect.top + row, rect.left + next);
                if (gap.size() <= move.size()) {
                    out += gap;
                    picture.current = after_gap;
                    picture.cursor_column = after_gap_column;
                } else {
                    out += move;
                }
                end = next + 1;
                while (end < rect.columns && !unchanged(end)) {
                    ++end;
                }
                emit_cells(out, picture, upper, lower, next, end);
            }
            column = end;
        }
        std::memcpy(shown_upper, upper, static_cast<size_t>(rect.columns) * sizeof upper[0]);
        std::memcpy(shown_lower, lower, static_cast<size_t>(rect.columns) * sizeof lower[0]);
    }
    picture.shown = true;
}
