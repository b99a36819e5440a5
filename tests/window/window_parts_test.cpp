// The window backend's parts that need no display: the text screen, the key
// codes, the picture's place and the retrace clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/font/console_font.h"
#include "backends/window/sdl_keys.h"
#include "pc/picture_box.h"
#include "pc/scaler.h"
#include "pc/text_screen.h"

namespace {

// Turns one screen row into a string that the tests can compare with a literal. TEXT_COLUMNS is
// passed as the length because a row of cells has no terminator, and the cells are read as raw
// bytes, so codes such as 0xDB survive unchanged.
std::string row_text(const text_screen& screen, int32_t row)
{
    std::string text(reinterpret_cast<const char*>(screen.cells[row]), TEXT_COLUMNS);
    // On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the result is the
    // empty string. Blanks that were really written at the end of a row are dropped as well and
    // can't be told from untouched cells.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Clears the screen before writing, since the local variable starts with no values given here. The
// screen is returned by value, so a test can go on writing to it from where the cursor stopped.
text_screen written(const std::string& output)
{
    text_screen screen;
    text_clear(screen);
    text_write(screen, output.data(), output.size());
    return screen;
}

// One output string and the state it must leave. Rows beyond those listed are not compared, and
// both cursor numbers count from 0.
struct text_case {
    const char* name;
    std::string output;
    std::vector<std::string> rows;   // the first rows, trailing blanks dropped
    int32_t row, column;             // the cursor afterwards
};

TEST(TextScreen, WritesAsTheDosConsole)
{
    const std::string eighty(80, 'x');
    // In the first tab case "Arrow keys" ends at column 10, so the tab goes to 16; on the next row
    // the tab goes from 1 to 8 and "Move" leaves the cursor at 12. In the backspace case the first
    // step back stays at 0, "ab" reaches column 2, the next step goes to 1, and X replaces the b
    // and ends at 2.
    const text_case cases[] = {
        {"line feed starts a new line", "ab\ncd", {"ab", "cd"}, 1, 2},
        {"carriage return overwrites", "abc\rX", {"Xbc"}, 0, 1},
        {"tabs reach the next multiple of 8", "Arrow keys\tRotate\n8\tMove", {"Arrow keys      Rotate", "8       Move"}, 1, 12},
        {"a tab at a stop moves a whole stop", "\tA\t\tB", {"        A               B"}, 0, 25},
        {"a tab in the last stop wraps", std::string(75, '.') + "\tZ", {std::string(75, '.'), "Z"}, 1, 1},
        {"column 80 wraps", eighty + "y", {eighty, "y"}, 1, 1},
        {"backspace steps left, never past 0", "\bab\bX", {"aX"}, 0, 2},
        {"a bell shows nothing", "a\ab", {"ab"}, 0, 2},
        {"code page 437 bytes are characters", "\x01\xDB", {"\x01\xDB"}, 0, 2},
    };
    for (const text_case& c : cases) {
        // The rows and the cursor are checked with EXPECT, so one bad case doesn't hide the next;
        // the trace puts the case's name on each failure.
        SCOPED_TRACE(c.name);
        text_screen screen = written(c.output);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(row_text(screen, static_cast<int32_t>(i)), c.rows[i]) << "row " << i;
        }
        EXPECT_EQ(screen.row, c.row);
        EXPECT_EQ(screen.column, c.column);
    }
}

TEST(TextScreen, ScrollsAtTheBottomAndClearsOnAModeSet)
{
    std::string output;
    for (int i = 0; i < 27; ++i) {
        output += "line " + std::to_string(i) + "\n";
    }
    text_screen screen = written(output);
    // 27 lines and the new line after the last: three have scrolled away.
    EXPECT_EQ(row_text(screen, 0), "line 3");
    EXPECT_EQ(row_text(screen, 23), "line 26");
    // The row that scrolling brings in at the bottom has to be blank, and the cursor stays on it.
    EXPECT_EQ(row_text(screen, 24), "");
    EXPECT_EQ(screen.row, 24);

    // Filling the last row exactly scrolls once more.
    text_write(screen, std::string(80, 'z').data(), 80);
    EXPECT_EQ(row_text(screen, 23), std::string(80, 'z'));
    EXPECT_EQ(row_text(screen, 0), "line 4");

    // Clearing has to bring the cursor home as well as blank the cells: it stands on the bottom
    // row here, and later output would otherwise start there.
    text_clear(screen);
    for (int32_t row = 0; row < TEXT_ROWS; ++row) {
        EXPECT_EQ(row_text(screen, row), "");
    }
    EXPECT_EQ(screen.row, 0);
    EXPECT_EQ(screen.column, 0);
}

// Draws one letter away from the corner, so that the offsets of its cell count, and compares each
// screen pixel with the font bit it was enlarged from.
TEST(TextScreen, RendersGlyphsAtWholeFactors)
{
    text_screen screen = written("\n A");   // 'A' at row 1, column 1
    // The two factors differ, so a mix-up of the horizontal and the vertical one shows in the
    // result.
    const int32_t scale_x = 2;
    const int32_t scale_y = 3;
    const int32_t width = TEXT_PIXEL_WIDTH * scale_x;
    // The fill value is neither the ink, 7, nor the paper, 0, so a pixel that the renderer skips
    // is caught by the last loop.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * TEXT_PIXEL_HEIGHT * scale_y, 0xDEAD);
    // The pitch is in bytes, four for each 32-bit pixel, while the width above counts pixels.
    text_render(screen, scale_x, scale_y, 7, 0, reinterpret_cast<uint8_t*>(pixels.data()), width * 4);
    for (int32_t line = 0; line < CONSOLE_FONT_HEIGHT; ++line) {
        for (int32_t bit = 0; bit < CONSOLE_FONT_WIDTH; ++bit) {
            // The highest bit of a font byte is the leftmost pixel: bit 0 tests 0x80, bit 1 tests
            // 0x40.
            uint32_t expected = (CONSOLE_FONT['A'][line] & (0x80 >> bit)) != 0 ? 7u : 0u;
            for (int32_t dy = 0; dy < scale_y; ++dy) {
                for (int32_t dx = 0; dx < scale_x; ++dx) {
                    // The glyph starts one cell to the right, and the cell is enlarged along with
                    // it. For bit 3 and dx 1, x is (CONSOLE_FONT_WIDTH + 3) * 2 + 1; y follows the
                    // same rule with the row and scale_y.
                    int32_t x = (CONSOLE_FONT_WIDTH + bit) * scale_x + dx;
                    int32_t y = (CONSOLE_FONT_HEIGHT + line) * scale_y + dy;
                    ASSERT_EQ(pixels[static_cast<size_t>(y) * width + x], expected) << "line " << line << " bit " << bit;
                }
            }
        }
    }
    // Every pixel is written, blanks as paper.
    for (uint32_t pixel : pixels) {
        ASSERT_TRUE(pixel == 7u || pixel == 0u);
    }
}

TEST(ConsoleFont, ShowsTheCodePage)
{
    // Counts the lit pixels of a glyph by adding up the set bits of its rows, which tells a blank
    // glyph from a drawn one without comparing shapes.
    auto lit = [](uint8_t code) {
        int32_t bits = 0;
        for (uint8_t row : CONSOLE_FONT[code]) {
            bits += __builtin_popcount(row);
        }
        return bits;
    };
    EXPECT_EQ(lit(' '), 0);
    EXPECT_EQ(lit(0), 0);
    EXPECT_EQ(lit(219), CONSOLE_FONT_WIDTH * CONSOLE_FONT_HEIGHT);   // the full block
    // The counter is wider than a byte so that it can reach the end of the table; it is narrowed
    // for the lookup. Code 0 is left out because it was checked as blank above.
    for (int32_t code = 1; code < CONSOLE_FONT_CODES; ++code) {
        if (code != ' ' && code != 255) {   // 255 is the no-break space
            EXPECT_GT(lit(static_cast<uint8_t>(code)), 0) << "code " << code;
        }
    }
    // ASCII letters keep their value in the Unicode table, while codes below 32 stand for drawn
    // characters and not for control codes.
    EXPECT_EQ(CP437_UNICODE['A'], 'A');
    EXPECT_EQ(CP437_UNICODE[130], 0x00E9);   // é
    EXPECT_EQ(CP437_UNICODE[1], 0x263A);     // ☺
}

// A key press as SDL reports it and what must come of it. The codes stay empty when the action is
// not key_action::codes; a key without a character of its own gives two bytes, 0 first.
struct key_case {
    const char* name;
    SDL_Scancode scancode;
    // The symbol follows the keyboard layout and the scancode the key's position, so the two can
    // disagree, as in the Ctrl+A case, where the key at Q's position carries an a.
    SDL_Keycode symbol;
    uint16_t modifiers;
    key_action action;
    std::vector<uint8_t> codes;
};

TEST(KeyMap, GivesTheConsoleCodes)
{
    // A case that gives none and is marked "its text" leaves the character to the text path, so it
    // isn't delivered twice. NumLock moves the keypad digits to that path, and Shift takes them
    // back to cursor codes. Ctrl with a letter gives its place in the alphabet, so C is 3. Alt
    // with a digit counts from 120 for 1 to 129 for 0, which makes 8 come out as 127. Left Alt
    // gives codes, but right Alt leaves the key to the text.
    const key_case cases[] = {
        {"Up", SDL_SCANCODE_UP, SDLK_UP, 0, key_action::codes, {0, 72}},
        {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NUM, key_action::codes, {0, 80}},
        {"Left with Shift", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LSHIFT, key_action::codes, {0, 75}},
        {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, key_action::codes, {0, 77}},
        {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, key_action::codes, {0, 71}},
        {"End", SDL_SCANCODE_END, SDLK_END, 0, key_action::codes, {0, 79}},
        {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, key_action::codes, {0, 73}},
        {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, key_action::codes, {0, 81}},
        {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, key_action::codes, {0, 82}},
        {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, key_action::codes, {0, 83}},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, key_action::codes, {0, 59}},
        {"F10", SDL_SCANCODE_F10, SDLK_F10, 0, key_action::codes, {0, 68}},
        {"F11", SDL_SCANCODE_F11, SDLK_F11, 0, key_action::codes, {0, 133}},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, key_action::codes, {0, 134}},
        {"keypad 8, NumLock off", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, key_action::codes, {0, 72}},
        {"keypad 2, NumLock off", SDL_SCANCODE_KP_2, SDLK_KP_2, 0, key_action::codes, {0, 80}},
        {"keypad 4, NumLock off", SDL_SCANCODE_KP_4, SDLK_KP_4, 0, key_action::codes, {0, 75}},
        {"keypad 6, NumLock off", SDL_SCANCODE_KP_6, SDLK_KP_6, 0, key_action::codes, {0, 77}},
        {"keypad 7, NumLock off", SDL_SCANCODE_KP_7, SDLK_KP_7, 0, key_action::codes, {0, 71}},
        {"keypad 9, NumLock off", SDL_SCANCODE_KP_9, SDLK_KP_9, 0, key_action::codes, {0, 73}},
        {"keypad 1, NumLock off", SDL_SCANCODE_KP_1, SDLK_KP_1, 0, key_action::codes, {0, 79}},
        {"keypad 3, NumLock off", SDL_SCANCODE_KP_3, SDLK_KP_3, 0, key_action::codes, {0, 81}},
        {"keypad 5, NumLock off", SDL_SCANCODE_KP_5, SDLK_KP_5, 0, key_action::codes, {0, 76}},
        {"keypad 0, NumLock off", SDL_SCANCODE_KP_0, SDLK_KP_0, 0, key_action::codes, {0, 82}},
        {"keypad Del, NumLock off", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, key_action::codes, {0, 83}},
        {"keypad 8, NumLock on: its text", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, key_action::none, {}},
        {"keypad Del, NumLock on: its text", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, key_action::none, {}},
        {"keypad 8, NumLock on, Shift", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_RSHIFT, key_action::codes, {0, 72}},
        {"keypad +: its text", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0, key_action::none, {}},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, key_action::codes, {13}},
        {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, key_action::codes, {27}},
        {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, key_action::codes, {13}},
        {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, key_action::codes, {8}},
        {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, key_action::codes, {9}},
        {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, key_action::codes, {0, 15}},
        {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, key_action::codes, {3}},
        {"Ctrl+A by the layout's letter", SDL_SCANCODE_Q, SDLK_a, KMOD_RCTRL, key_action::codes, {1}},
        {"Ctrl+1: nothing", SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL, key_action::none, {}},
        {"Alt+X", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, key_action::codes, {0, 45}},
        {"Alt+8", SDL_SCANCODE_8, SDLK_8, KMOD_LALT, key_action::codes, {0, 127}},
        {"Alt+1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, key_action::codes, {0, 120}},
        {"Alt+0", SDL_SCANCODE_0, SDLK_0, KMOD_LALT, key_action::codes, {0, 129}},
        {"Alt+Q", SDL_SCANCODE_Q, SDLK_q, KMOD_LALT, key_action::codes, {0, 16}},
        {"Alt+M", SDL_SCANCODE_M, SDLK_m, KMOD_LALT, key_action::codes, {0, 50}},
        {"AltGr+Q: its text", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, key_action::none, {}},
        {"a letter: its text", SDL_SCANCODE_A, SDLK_a, KMOD_NUM, key_action::none, {}},
        {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, key_action::toggle_fullscreen, {}},
        {"Print Screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, key_action::save_screen, {}},
    };
    for (const key_case& c : cases) {
        // Zeroed first, so the fields that a case doesn't set are the same each time.
        SDL_Keysym key{};
        key.scancode = c.scancode;
        key.sym = c.symbol;
        key.mod = c.modifiers;
        key_result result = translate_key(key);
        EXPECT_EQ(result.action, c.action) << c.name;
        // Takes just the first count bytes of the result; a count of 0 makes an empty vector,
        // which is what the cases with no codes expect.
        std::vector<uint8_t> codes(result.code, result.code + result.count);
        EXPECT_EQ(codes, c.codes) << c.name;
    }
}

// The other half of keyboard input: text_is_typed decides by the modifiers whether text counts,
// and translate_text turns its UTF-8 into code page 437 bytes.
TEST(KeyMap, TypesTextByTheLayoutUnlessCtrlOrAltIsHeld)
{
    EXPECT_TRUE(text_is_typed(0));
    EXPECT_TRUE(text_is_typed(KMOD_LSHIFT | KMOD_NUM | KMOD_CAPS));
    EXPECT_TRUE(text_is_typed(KMOD_RALT));   // AltGr types the layout's third characters
    // With Ctrl or left Alt held, translate_key already supplies the codes, so accepting the text
    // too could enter one press twice.
    EXPECT_FALSE(text_is_typed(KMOD_LCTRL));
    EXPECT_FALSE(text_is_typed(KMOD_LALT));

    // Hides the outer text_case inside this test; this one pairs UTF-8 input with the expected
    // bytes.
    struct text_case {
        const char* utf8;
        std::vector<uint8_t> codes;
    };
    // Some literals are split because a hex escape takes in all the hex digits that follow:
    // unsplit, the a, b, c or d would become part of the escape. The cases also fix the recovery
    // rule: a character without a code or a broken sequence is dropped, and the next good
    // character is kept.
    const text_case cases[] = {
        {"+*.-", {'+', '*', '.', '-'}},
        {" 8", {' ', '8'}},
        {"\xC3\xA9\xC3\x9F", {130, 225}},         // é ß
        {"\xE2\x82\xAC" "a", {'a'}},              // € has no code: left out
        {"\xF0\x9F\x98\x80" "b", {'b'}},          // nor has an emoji
        {"\xC3" "c", {'c'}},                      // a sequence cut short
        {"\x80" "d", {'d'}},                      // a stray continuation byte
        {"\x7F", {}},                             // DEL is no typed character
    };
    for (const text_case& c : cases) {
        // Larger than the longest expected result, so the capacity plays no part in these cases.
        uint8_t codes[32];
        size_t count = translate_text(c.utf8, codes, sizeof codes);
        EXPECT_EQ(std::vector<uint8_t>(codes, codes + count), c.codes) << c.utf8;
    }
    uint8_t two[2];
    // With room for two bytes the third character is left out, and the return value is the number
    // stored, not the number the input would need.
    EXPECT_EQ(translate_text("abc", two, sizeof two), 2u);
}

TEST(PictureBox, EachModeFindsItsBoxCentred)
{
    // The expected box is listed as x, y, width and height, in window pixels.
    struct box_case {
        scale_mode mode;
        int32_t width, height;
        picture_box box;
    };
    // In pixel mode the height is 200 * k for the largest whole k that fits, and the width is 4/3
    // of it, rounded. For 1920 x 1080, k is 5: the height is 1000, the width 1333, x is (1920 -
    // 1333) / 2 = 293 rounded down, and y is 40. Below k = 1 the box falls back to the largest 4:3
    // size. Square mode uses one whole factor for both directions, so 1067 x 800 gives 3, from
    // 1067 / 320.
    const box_case cases[] = {
        {scale_mode::pixel, 1067, 800, {0, 0, 1067, 800}},       // k = 4, the window's usual size here
        {scale_mode::pixel, 960, 720, {80, 60, 800, 600}},       // k = 3: the rest is black bars
        {scale_mode::pixel, 1920, 1080, {293, 40, 1333, 1000}},  // k = 5
        {scale_mode::pixel, 1920, 1200, {160, 0, 1600, 1200}},   // k = 6: exact in both directions
        {scale_mode::pixel, 3840, 2160, {586, 80, 2667, 2000}},  // k = 10
        {scale_mode::pixel, 800, 2000, {0, 700, 800, 600}},      // narrow and tall: the width decides
        {scale_mode::pixel, 320, 240, {26, 20, 267, 200}},       // the smallest window: k = 1
        {scale_mode::pixel, 200, 150, {0, 0, 200, 150}},         // under k = 1 (HiDPI never goes here)
        {scale_mode::pixel, 200, 300, {0, 75, 200, 150}},
        {scale_mode::sharp, 960, 720, {0, 0, 960, 720}},         // any 4:3 size, not only whole rows
        {scale_mode::sharp, 1920, 1080, {240, 0, 1440, 1080}},
        {scale_mode::sharp, 800, 2000, {0, 700, 800, 600}},
        {scale_mode::sharp, 1001, 700, {34, 0, 933, 700}},       // 4/3 of 700, rounded
        {scale_mode::square, 1067, 800, {53, 100, 960, 600}},    // 3 x 320 x 200
        {scale_mode::square, 1920, 1080, {160, 40, 1600, 1000}}, // 5 x, held by the height
        {scale_mode::square, 320, 240, {0, 20, 320, 200}},
        {scale_mode::stretch, 1001, 333, {0, 0, 1001, 333}},
    };
    for (const box_case& c : cases) {
        SCOPED_TRACE(std::string(scale_mode_name(c.mode)) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        picture_box box = place_picture(c.mode, c.width, c.height);
        EXPECT_EQ(box.x, c.box.x);
        EXPECT_EQ(box.y, c.box.y);
        EXPECT_EQ(box.width, c.box.width);
        EXPECT_EQ(box.height, c.box.height);
    }
}

// The starting size uses the same 200 * k heights as pixel mode, so a new window opens without
// black bars.
TEST(PictureBox, StartsAtWholeRowsWithinNineTenthsOfTheScreen)
{
    int32_t width = 0;
    int32_t height = 0;
    // Nine tenths of 1024 is 921, which holds 800 rows but not 1000; the width of 1067 also stays
    // under nine tenths of 1280.
    default_window_size(1280, 1024, width, height);
    EXPECT_EQ(width, 1067);
    EXPECT_EQ(height, 800);
    default_window_size(1920, 1050, width, height);
    EXPECT_EQ(height, 800);   // k = 5 would fill more than 9/10 of the height
    // k = 2 would be exactly 400 rows, the whole screen, but the limit is 360, so k drops to 1.
    default_window_size(640, 400, width, height);
    EXPECT_EQ(height, 200);
    default_window_size(100, 100, width, height);
    EXPECT_EQ(height, 200);   // never under k = 1
}

}  // namespace
// A tap tells which two source positions an output pixel draws on and how much of the second to
// mix in; weight 0 means the first alone. sharp_taps and nearest_taps fill them for one direction,
// and scale_picture applies a set for the columns and a set for the rows.
TEST(Scaler, SharpMixesOnlyWhereABlockEdgeCutsAPixel)
{
    // Two pixels over three: the middle one straddles the edge, half and half.
    const uint32_t source[2] = {0x000000, 0xFFFFFF};
    scale_tap columns[3];
    scale_tap rows[1];
    sharp_taps(2, 3, columns);
    // One row from one row, so nothing is mixed downwards and the result shows the column taps
    // alone.
    nearest_taps(1, 1, rows);
    uint32_t out[3] = {};
    // Twice the sum of output and source widths, 2 * (3 + 2), the same sizing as in the larger
    // test below.
    uint32_t scratch[10];
    scale_picture(source, 2, columns, 3, rows, 1, reinterpret_cast<uint8_t*>(out), sizeof out, scratch);
    EXPECT_EQ(out[0], 0x000000u);
    // Half of 0xFF is 127.5 in each channel, and it is rounded up to 0x80.
    EXPECT_EQ(out[1], 0x808080u);
    EXPECT_EQ(out[2], 0xFFFFFFu);

    // A whole multiple is blocks of exactly that many pixels, nothing mixed.
    std::vector<scale_tap> taps(1600);
    sharp_taps(320, 1600, taps.data());
    for (int32_t x = 0; x < 1600; ++x) {
        // Each source column covers 1600 / 320 = 5 pixels, so pixels 5 to 9 all take column 1.
        ASSERT_EQ(taps[x].first, x / 5);
        ASSERT_EQ(taps[x].weight, 0u);
    }

    // 320 over 1067: 3.33 pixels a column; at most one mixed pixel at each of
    // the 319 edges, always of the two neighbours.
    taps.resize(1067);
    sharp_taps(320, 1067, taps.data());
    int32_t mixed = 0;
    for (int32_t x = 0; x < 1067; ++x) {
        if (taps[x].weight != 0) {
            ++mixed;
            ASSERT_EQ(taps[x].second, taps[x].first + 1) << x;
            // The test x > 0 has to come first, as it guards the look at the tap before. That tap
            // must be unmixed and of the same column, so two mixed pixels never stand side by
            // side.
            ASSERT_TRUE(x > 0 && taps[x - 1].weight == 0 && taps[x - 1].first == taps[x].first) << x;
        }
    }
    // The lower bound makes sure that mixing really happens; without it, taps that never mix would
    // pass the checks in the loop.
    EXPECT_GT(mixed, 200);
    EXPECT_LE(mixed, 319);
}

// Every pixel of a scaled picture, from palette indices and from 32-bit
// pixels, against the taps applied one pixel at a time: across first, then
// down. The source has runs of equal rows (as the background above and below
// the picture) and rows that differ, so that every short cut of the scaler
// (a row copied from above, a row drawn ahead for the mix above it, equal rows
// not mixed) meets the rows it must not take.
TEST(Scaler, EveryPixelIsItsTapsMixedAcrossThenDown)
{
    constexpr int32_t WIDTH = 40;
    constexpr int32_t HEIGHT = 25;
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) {
        // The product wraps at 32 bits, which is well defined for unsigned values, and its upper
        // 24 bits become the colour, so neighbouring indices look unlike. Index 1 gives
        // 0xFF9E3779. The top byte is 0xFF throughout.
        colours[i] = 0xFF000000u | (i * 2654435761u >> 8);
    }
    // The same picture is kept as indices and as colours, so both scaling functions can be held to
    // one expected result.
    std::vector<uint8_t> indices(WIDTH * HEIGHT);
    std::vector<uint32_t> pixels(indices.size());
    for (int32_t y = 0; y < HEIGHT; ++y) {
        for (int32_t x = 0; x < WIDTH; ++x) {
            // Rows 0 to 4, 12 and 13, and 20 to 24 are one flat colour. The rows between change by
            // 7 a column and 13 a row, so a row wrongly reused there shows up.
            const bool background = y < 5 || y == 12 || y == 13 || y >= 20;
            indices[y * WIDTH + x] = static_cast<uint8_t>(background ? 9 : (x * 7 + y * 13) % 256);
            pixels[y * WIDTH + x] = colours[indices[y * WIDTH + x]];
        }
    }
    struct size_case {
        int32_t width;
        int32_t height;
        bool sharp;
    };
    const size_case cases[] = {
        {160, 100, true},   // whole multiples: nothing mixed
        {160, 120, true},   // rows mixed, columns whole
        {133, 100, true},   // columns mixed, rows whole
        {107, 80, true},    // both mixed
        {251, 173, true},
        {30, 17, true},     // smaller than the source
        {107, 80, false},   // nearest
        {29, 61, false},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.sharp ? " sharp" : " nearest"));
        std::vector<scale_tap> columns(static_cast<size_t>(c.width));
        std::vector<scale_tap> rows(static_cast<size_t>(c.height));
        if (c.sharp) {
            sharp_taps(WIDTH, c.width, columns.data());
            sharp_taps(HEIGHT, c.height, rows.data());
        } else {
            nearest_taps(WIDTH, c.width, columns.data());
            nearest_taps(HEIGHT, c.height, rows.data());
        }
        // The reference for one output column within one source row. It mixes across only; the
        // check below calls it for both rows of a tap and mixes those down. The order matters
        // because each mix can round.
        auto across = [&](int32_t y, int32_t x) {
            const scale_tap& tap = columns[x];
            return mix_pixels(pixels[y * WIDTH + tap.first], pixels[y * WIDTH + tap.second], tap.weight);
        };
        // The three spare pixels at the end of each row keep the fill value, which is how a write
        // past the box is noticed.
        const int32_t pitch_pixels = c.width + 3;   // rows wider than the box: nothing drawn past it
        // Shared by both passes, so the indexed one starts with whatever the direct one left in it
        // and can't count on zeros.
        std::vector<uint32_t> scratch(2 * static_cast<size_t>(c.width + WIDTH));
        for (bool indexed : {false, true}) {
            // The fill can't be mistaken for a palette colour, since those all have 0xFF as their
            // top byte.
            std::vector<uint32_t> out(static_cast<size_t>(pitch_pixels) * c.height, 0xDEADBEEF);
            auto* bytes = reinterpret_cast<uint8_t*>(out.data());
            if (indexed) {
                scale_indexed_picture(indices.data(), colours, WIDTH, columns.data(), c.width, rows.data(), c.height,
                                      bytes, pitch_pixels * 4, scratch.data());
            } else {
                scale_picture(pixels.data(), WIDTH, columns.data(), c.width, rows.data(), c.height, bytes,
                              pitch_pixels * 4, scratch.data());
            }
            for (int32_t y = 0; y < c.height; ++y) {
                for (int32_t x = 0; x < pitch_pixels; ++x) {
                    const scale_tap& tap = rows[y];
                    // Inside the box the expected value comes from the two rows the tap names; in
                    // the spare columns it is the untouched fill, and the taps for x are not read
                    // there because they end at c.width.
                    const uint32_t expected =
                        x < c.width ? mix_pixels(across(tap.first, x), across(tap.second, x), tap.weight) : 0xDEADBEEF;
                    ASSERT_EQ(out[static_cast<size_t>(y) * pitch_pixels + x], expected)
                        << (indexed ? "indexed" : "direct") << " pixel (" << x << ", " << y << ")";
                }
            }
        }
    }
}

// Nearest taps take the source position under the middle of each output pixel, (x + 0.5) * source
// / output, rounded down.
TEST(Scaler, NearestRepeatsRowsAndTakesTheColumnUnderEachCentre)
{
    std::vector<scale_tap> taps(800);
    nearest_taps(200, 800, taps.data());
    for (int32_t y = 0; y < 800; ++y) {
        // Four rows each: rows 4 to 7 all repeat source row 1.
        ASSERT_EQ(taps[y].first, y / 4);
    }
    nearest_taps(320, 800, taps.data());   // 2.5 a column: 2, 3, 2, 3...
    // The centre of pixel 1 is at 1.5, and 1.5 / 2.5 = 0.6, still column 0. Pixel 4 gives 1.8 and
    // pixel 5 gives 2.2, so column 1 covers pixels 2 to 4.
    EXPECT_EQ(taps[1].first, 0);
    EXPECT_EQ(taps[2].first, 1);   // its centre, 2.5 pixels in, is column 1's left edge
    EXPECT_EQ(taps[4].first, 1);
    EXPECT_EQ(taps[5].first, 2);
    // The last centre falls at 799.5 / 2.5 = 319.8, so the tap stays on the last source column and
    // doesn't read past it.
    EXPECT_EQ(taps[799].first, 319);
}

