/*
 * Turns console bytes into a grid of character codes and draws that grid as pixels. Each byte
 * stores cells or moves the cursor, which is back inside the grid before the next byte, so stores
 * need no bounds check. text_clear has to come first, as the struct gives the cursor no starting
 * values.
 */
#include "pc/text_screen.h"

#include <cstring>

#include "pc/font/console_font.h"

namespace {

constexpr uint8_t BLANK = ' ';

void scroll_up(text_screen& screen)
{
    // Rows 1..24 move onto 0..23; the ranges overlap, hence memmove.
    std::memmove(screen.cells[0], screen.cells[1], sizeof screen.cells - sizeof screen.cells[0]);
    std::memset(screen.cells[TEXT_ROWS - 1], BLANK, sizeof screen.cells[0]);
}

void new_line(text_screen& screen)
{
    screen.column = 0;
    if (screen.row == TEXT_ROWS - 1) {
        scroll_up(screen);
    } else {
        ++screen.row;
    }
}

// A character at the cursor; past the last column the cursor wraps to the next line.
void put_character(text_screen& screen, uint8_t code)
{
    screen.cells[screen.row][screen.column] = code;
    // Wraps at once: after a character in column 79, a line feed leaves an empty row.
    if (++screen.column == TEXT_COLUMNS) {
        new_line(screen);
    }
}

void put_tab(text_screen& screen)
{
    // Writes before testing, so a tab at column 8 still advances to 16. From 77, three spaces fill
    // the row and the wrap to column 0 ends the loop.
    do {
        put_character(screen, BLANK);
    } while (screen.column % TEXT_TAB_STOP != 0);
}

void put_byte(text_screen& screen, uint8_t code)
{
    switch (code) {
    case '\n':
        new_line(screen);
        break;
    case '\r':
        screen.column = 0;
        break;
    case '\t':
        put_tab(screen);
        break;
    case '\b':
        // Erases nothing and never climbs to the row above.
        if (screen.column > 0) {
            --screen.column;
        }
        break;
    case '\a':
        break;   // the PC speaker's beep: nothing to show
    default:
        put_character(screen, code);
        break;
    }
}

void render_glyph_row(uint8_t bits, int32_t scale_x, uint32_t ink, uint32_t paper, uint32_t* out)
{
    for (int32_t bit = 0; bit < CONSOLE_FONT_WIDTH; ++bit) {
        // The top bit is the leftmost pixel.
        uint32_t colour = (bits & (0x80 >> bit)) != 0 ? ink : paper;
        for (int32_t i = 0; i < scale_x; ++i) {
            *out++ = colour;
        }
    }
}

}  // namespace

void text_clear(text_screen& screen)
{
    std::memset(screen.cells, BLANK, sizeof screen.cells);
    screen.row = 0;
    screen.column = 0;
}

void text_write(text_screen& screen, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        put_byte(screen, static_cast<uint8_t>(text[i]));
    }
}

void text_render(const text_screen& screen, int32_t scale_x, int32_t scale_y, uint32_t ink,
                 uint32_t paper, uint8_t* pixels, int32_t pitch)
{
    const int32_t glyph_width = CONSOLE_FONT_WIDTH * scale_x;
    for (int32_t y = 0; y < TEXT_PIXEL_HEIGHT * scale_y; ++y) {
        const int32_t row = y / scale_y / CONSOLE_FONT_HEIGHT;
        const int32_t line = y / scale_y % CONSOLE_FONT_HEIGHT;
        uint32_t* out = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * pitch);
        for (int32_t column = 0; column < TEXT_COLUMNS; ++column) {
            uint8_t bits = CONSOLE_FONT[screen.cells[row][column]][line];
            render_glyph_row(bits, scale_x, ink, paper, out + column * glyph_width);
        }
    }
}
