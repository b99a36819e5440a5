/*
 * Replays terminal output into a grid of cells, so that a test can judge the picture instead of
 * the bytes. feed_screen splits the bytes into characters, controls and CSI sequences; the
 * sequences move the cursor, set colours or fill cells, and characters are drawn at the cursor in
 * the colours in force. Cursor, colours and last character stay in the screen_model from one feed
 * to the next, but a CSI sequence cut off by the end of the bytes is dropped, so each must arrive
 * whole.
 */
#include "tests/terminal/screen_model.h"

#include <cstdlib>

namespace {

constexpr uint32_t UPPER_HALF = 0x2580;
constexpr uint32_t LOWER_HALF = 0x2584;
constexpr uint32_t FULL_BLOCK = 0x2588;

// A glyph past the right or bottom edge is not stored but still moves the cursor; nothing wraps to
// the next row.
void put_glyph(screen_model& screen, uint32_t glyph)
{
    if (screen.x < screen.columns && screen.y < screen.rows) {
        screen.cells[static_cast<size_t>(screen.y * screen.columns + screen.x)] = {glyph, screen.fg, screen.bg};
    }
    ++screen.x;
    // REP repeats only a one-byte character here, as in tmux: after any other
    // it repeats nothing.
    screen.last_glyph = glyph < 0x80 ? glyph : 0;
}

// An empty field becomes -1 so that callers can apply their own default: "5;;7" gives 5, -1, 7.
// Empty text gives a single -1, so there is at least one entry and p[0] can be read without a size
// check.
std::vector<int32_t> split_params(const std::string& text)
{
    std::vector<int32_t> params;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(';', start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        params.push_back(part.empty() ? -1 : std::atoi(part.c_str()));
        if (end == std::string::npos) {
            return params;
        }
        start = end + 1;
    }
}

// On entry i is at the 38 or 48; after a complete colour it is at the last field used, so the
// caller's ++i reaches the next code. In 38;2;0;0;170;49, i goes from 0 to 4, the result is
// RGB_TAG | 0x0000AA, and 49 is read next.
uint32_t extended_colour(const std::vector<int32_t>& p, size_t& i)
{
    if (i + 1 < p.size() && p[i + 1] == 5 && i + 2 < p.size()) {
        i += 2;
        return INDEXED_TAG | static_cast<uint32_t>(p[i]);
    }
    if (i + 1 < p.size() && p[i + 1] == 2 && i + 4 < p.size()) {
        uint32_t rgb = (static_cast<uint32_t>(p[i + 2]) << 16) | (static_cast<uint32_t>(p[i + 3]) << 8) |
                       static_cast<uint32_t>(p[i + 4]);
        i += 4;
        return RGB_TAG | rgb;
    }
    return DEFAULT_COLOUR;
}

void apply_sgr(screen_model& screen, const std::string& text)
{
    std::vector<int32_t> p = split_params(text);
    for (size_t i = 0; i < p.size(); ++i) {
        // A missing code counts as 0, so a bare ESC[m resets both colours.
        int32_t code = p[i] < 0 ? 0 : p[i];
        if (code == 0) {
            screen.fg = DEFAULT_COLOUR;
            screen.bg = DEFAULT_COLOUR;
        } else if (code == 38) {
            screen.fg = extended_colour(p, i);
        } else if (code == 48) {
            screen.bg = extended_colour(p, i);
        } else if (code == 39) {
            screen.fg = DEFAULT_COLOUR;
        } else if (code == 49) {
            screen.bg = DEFAULT_COLOUR;
        }
    }
}

void apply_csi(screen_model& screen, const std::string& params, char final_byte)
{
    if (final_byte == 'm') {
        apply_sgr(screen, params);
    } else if (final_byte == 'H') {
        std::vector<int32_t> p = split_params(params);
        // The row comes first and both fields count from 1: "5;10" gives y 4, x 9, and a missing
        // or zero field means 1.
        screen.y = (p.size() > 0 && p[0] > 0 ? p[0] : 1) - 1;
        screen.x = (p.size() > 1 && p[1] > 0 ? p[1] : 1) - 1;
    } else if (final_byte == 'G') {
        std::vector<int32_t> p = split_params(params);
        screen.x = (p[0] > 0 ? p[0] : 1) - 1;
    } else if (final_byte == 'C') {
        std::vector<int32_t> p = split_params(params);
        screen.x += p[0] > 0 ? p[0] : 1;
    } else if (final_byte == 'b') {
        std::vector<int32_t> p = split_params(params);
        // put_glyph stores the same ASCII character again, so last_glyph lasts through the loop;
        // when it is 0, nothing is drawn.
        for (int32_t n = p[0] > 0 ? p[0] : 1; n > 0 && screen.last_glyph != 0; --n) {
            put_glyph(screen, screen.last_glyph);
        }
    } else if (final_byte == 'X') {   // ECH: cells to the background in force, the cursor staying
        std::vector<int32_t> p = split_params(params);
        for (int32_t n = 0; n < (p[0] > 0 ? p[0] : 1) && screen.x + n < screen.columns; ++n) {
            screen.cells[static_cast<size_t>(screen.y * screen.columns + screen.x + n)] = {' ', screen.fg, screen.bg};
        }
    } else if (final_byte == 'J' && params == "2") {
        // The cleared cells take the background in force, and the cursor does not move.
        for (screen_cell& cell : screen.cells) {
            cell = {' ', screen.fg, screen.bg};
        }
    }
}

}  // namespace

screen_model make_screen(int32_t columns, int32_t rows)
{
    // last_glyph starts as a space, so a repeat before any character draws spaces.
    screen_model screen{columns, rows, {}, 0, 0, DEFAULT_COLOUR, DEFAULT_COLOUR, ' '};
    screen.cells.assign(static_cast<size_t>(columns * rows), {' ', DEFAULT_COLOUR, DEFAULT_COLOUR});
    return screen;
}

void feed_screen(screen_model& screen, const std::string& bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        uint8_t c = static_cast<uint8_t>(bytes[i]);
        if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = i + 2;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) {
                ++end;
            }
            if (end >= bytes.size()) {
                return;
            }
            apply_csi(screen, bytes.substr(i + 2, end - i - 2), bytes[end]);
            i = end + 1;
        } else if (c == 0x1B) {
            i += 2;   // ESC and one byte: nothing the picture uses
        } else if (c == '\n') {
            ++screen.y;
            screen.x = 0;
            ++i;
        } else if (c == '\r') {
            screen.x = 0;
            ++i;
        } else if (c < 0x20) {
            ++i;   // CAN and other controls draw nothing
        } else if (c < 0x80) {
            put_glyph(screen, c);
            ++i;
        } else {
            // The lead byte tells how many bytes follow, and the shifted mask keeps its payload
            // bits. For E2 96 80, extra is 2 and the mask 0x0F, so glyph goes 0x2, 0x96, 0x2580:
            // the upper half block.
            int32_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            uint32_t glyph = c & (0x3Fu >> extra);
            for (int32_t k = 1; k <= extra && i + static_cast<size_t>(k) < bytes.size(); ++k) {
                glyph = (glyph << 6) | (static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]) & 0x3Fu);
            }
            put_glyph(screen, glyph);
            i += static_cast<size_t>(1 + extra);
        }
    }
}

const screen_cell& cell_at(const screen_model& screen, int32_t x, int32_t y)
{
    return screen.cells[static_cast<size_t>(y * screen.columns + x)];
}

bool cell_halves(const screen_cell& cell, uint32_t* upper, uint32_t* lower)
{
    // Half blocks paint their own half in the foreground and leave the other in the background. On
    // false, upper and lower are not written.
    switch (cell.glyph) {
    case UPPER_HALF: *upper = cell.fg; *lower = cell.bg; return true;
    case LOWER_HALF: *upper = cell.bg; *lower = cell.fg; return true;
    case FULL_BLOCK: *upper = cell.fg; *lower = cell.fg; return true;
    case ' ': *upper = cell.bg; *lower = cell.bg; return true;
    default: return false;
    }
}
