// The page's part that needs no browser: a keydown's codes as the window gives
// them. (Its PNG and GIF are the files every platform writes: tests/files/.)
#include <gtest/gtest.h>

#include <vector>

#include "backends/browser/browser_keys.h"

namespace {

struct key_case {
    const char* code;
    const char* key;
    uint32_t modifiers;
    std::vector<int> codes;   // empty: the browser keeps the key
};

constexpr uint32_t NUM = BROWSER_NUM_LOCK;

std::vector<int> codes_of(const browser_key_result& result)
{
    if (result.action != browser_key_action::codes) {
        return {};
    }
    return std::vector<int>(result.code, result.code + result.count);
}

TEST(BrowserKeys, GiveTheConsoleCodesOfAPc)
{
    const key_case cases[] = {
        // Characters by the layout, wherever they are typed.
        {"KeyA", "a", NUM, {'a'}},
        {"KeyA", "A", NUM | BROWSER_SHIFT, {'A'}},
        {"Equal", "+", NUM | BROWSER_SHIFT, {'+'}},
        {"NumpadAdd", "+", NUM, {'+'}},
        {"NumpadMultiply", "*", 0, {'*'}},
        {"Digit8", "*", BROWSER_SHIFT, {'*'}},
        {"Space", " ", 0, {' '}},
        {"Semicolon", "\xC3\xA9", 0, {0x82}},   // é in code page 437
        {"KeyE", "\xE2\x82\xAC", BROWSER_ALT_GRAPH, {}},   // € has no code
        {"Quote", "Dead", 0, {}},
        // Named keys.
        {"Escape", "Escape", 0, {27}},
        {"Enter", "Enter", 0, {13}},
        {"NumpadEnter", "Enter", 0, {13}},
        {"Backspace", "Backspace", 0, {8}},
        {"Tab", "Tab", 0, {9}},
        {"Tab", "Tab", BROWSER_SHIFT, {0, 15}},
        // Extended keys: 0, then the scan code; Ctrl and Alt give codes of their own.
        {"ArrowUp", "ArrowUp", 0, {0, 72}},
        {"ArrowDown", "ArrowDown", BROWSER_CTRL, {0, 145}},
        {"ArrowLeft", "ArrowLeft", 0, {0, 75}},
        {"ArrowRight", "ArrowRight", 0, {0, 77}},
        {"Home", "Home", 0, {0, 71}},
        {"End", "End", 0, {0, 79}},
        {"PageUp", "PageUp", 0, {0, 73}},
        {"PageDown", "PageDown", 0, {0, 81}},
        {"Insert", "Insert", 0, {0, 82}},
        {"Delete", "Delete", 0, {0, 83}},
        {"F1", "F1", 0, {0, 59}},
        {"F10", "F10", 0, {0, 68}},
        {"F12", "F12", 0, {0, 134}},
        {"F11", "F11", 0, {}},   // the browser's full screen
        // The keypad: digits with NumLock on, its cursor keys with it off.
        {"Numpad8", "8", NUM, {'8'}},
        {"NumpadDecimal", ".", NUM, {'.'}},
        {"Numpad8", "ArrowUp", 0, {0, 72}},
        {"Numpad2", "ArrowDown", 0, {0, 80}},
        {"Numpad4", "ArrowLeft", 0, {0, 75}},
        {"Numpad6", "ArrowRight", 0, {0, 77}},
        {"Numpad7", "Home", 0, {0, 71}},
        {"Numpad9", "PageUp", 0, {0, 73}},
        {"Numpad1", "End", 0, {0, 79}},
        {"Numpad3", "PageDown", 0, {0, 81}},
        {"Numpad5", "Clear", 0, {0, 76}},
        {"Numpad0", "Insert", 0, {0, 82}},
        {"NumpadDecimal", "Delete", 0, {0, 83}},
        {"Numpad8", "ArrowUp", NUM | BROWSER_SHIFT, {0, 72}},   // Shift undoes NumLock for the moment
        // A browser that cannot name the key: NumLock decides, Shift reverses it.
        {"Numpad8", "Unidentified", NUM, {'8'}},
        {"Numpad8", "Unidentified", 0, {0, 72}},
        {"Numpad8", "Unidentified", BROWSER_SHIFT, {'8'}},
        {"NumpadDecimal", "Unidentified", NUM, {'.'}},
        // Ctrl with a letter of the layout: 1..26; other Ctrl keys stay the browser's.
        {"KeyC", "c", BROWSER_CTRL, {3}},
        {"KeyA", "A", BROWSER_CTRL | BROWSER_SHIFT, {1}},
        {"KeyQ", "\xD0\xB9", BROWSER_CTRL, {17}},   // a Cyrillic layout: the key's place
        {"Digit1", "1", BROWSER_CTRL, {}},
        // Alt with a letter or digit: its extended code.
        {"KeyX", "x", BROWSER_ALT, {0, 45}},
        {"Digit0", "0", BROWSER_ALT, {0, 129}},
        {"Minus", "-", BROWSER_ALT, {}},
        // AltGr types the layout's character.
        {"KeyQ", "@", BROWSER_ALT | BROWSER_CTRL | BROWSER_ALT_GRAPH, {'@'}},
        // Modifiers alone do nothing.
        {"ShiftLeft", "Shift", BROWSER_SHIFT, {}},
        {"NumLock", "NumLock", NUM, {}},
    };
    for (const key_case& c : cases) {
        browser_key_result result = translate_browser_key(c.code, c.key, c.modifiers);
        EXPECT_EQ(codes_of(result), c.codes) << c.code << " '" << c.key << "' modifiers " << c.modifiers;
        if (c.codes.empty()) {
            EXPECT_EQ(result.action, browser_key_action::browser) << c.code;
        }
    }
    EXPECT_EQ(translate_browser_key("PrintScreen", "PrintScreen", 0).action, browser_key_action::save_screen);
    EXPECT_EQ(translate_browser_key("Enter", "Enter", BROWSER_ALT).action, browser_key_action::toggle_fullscreen);
}

}  // namespace
