#include "backends/browser/browser_keys.h"

#include <cstring>

#include "pc/keyboard.h"
#include "pc/pc.h"

namespace {

struct dom_key {
    const char* code;
    pc_key key;
};

// The keys KeyboardEvent.code names that are not KeyA..KeyZ or Digit0..Digit9.
// F11 stays the browser's (full screen).
constexpr dom_key DOM_KEYS[] = {
    {"ArrowUp", pc_key::up},         {"ArrowDown", pc_key::down},        {"ArrowLeft", pc_key::left},
    {"ArrowRight", pc_key::right},   {"Home", pc_key::home},             {"End", pc_key::end},
    {"PageUp", pc_key::page_up},     {"PageDown", pc_key::page_down},    {"Insert", pc_key::insert},
    {"Delete", pc_key::del},
    {"F1", pc_key::f1}, {"F2", pc_key::f2}, {"F3", pc_key::f3}, {"F4", pc_key::f4},   {"F5", pc_key::f5},
    {"F6", pc_key::f6}, {"F7", pc_key::f7}, {"F8", pc_key::f8}, {"F9", pc_key::f9},   {"F10", pc_key::f10},
    {"F12", pc_key::f12},
    {"Escape", pc_key::escape},      {"Enter", pc_key::enter},           {"Tab", pc_key::tab},
    {"Backspace", pc_key::backspace}, {"Space", pc_key::space},
    {"Numpad0", pc_key::keypad_0},   {"Numpad1", pc_key::keypad_1},      {"Numpad2", pc_key::keypad_2},
    {"Numpad3", pc_key::keypad_3},   {"Numpad4", pc_key::keypad_4},      {"Numpad5", pc_key::keypad_5},
    {"Numpad6", pc_key::keypad_6},   {"Numpad7", pc_key::keypad_7},      {"Numpad8", pc_key::keypad_8},
    {"Numpad9", pc_key::keypad_9},   {"NumpadDecimal", pc_key::keypad_point},
    {"NumpadAdd", pc_key::keypad_plus}, {"NumpadSubtract", pc_key::keypad_minus},
    {"NumpadMultiply", pc_key::keypad_star}, {"NumpadDivide", pc_key::keypad_slash},
    {"NumpadEnter", pc_key::keypad_enter},
};

// The PC key at the place KeyboardEvent.code names.
bool pc_key_of(const char* code, pc_key& found)
{
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == 0) {
        found = letter_key(code[3] - 'A');
        return true;
    }
    if (std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == 0) {
        found = digit_key(code[5] - '0');
        return true;
    }
    for (const dom_key& entry : DOM_KEYS) {
        if (std::strcmp(entry.code, code) == 0) {
            found = entry.key;
            return true;
        }
    }
    return false;
}

// The one character of key, or -1 when key names a key (or holds several
// characters, as a dead key's composition may).
int32_t single_character(const char* key)
{
    const char* end = key + std::strlen(key);
    if (key == end) {
        return -1;
    }
    const uint32_t character = utf8_next(key, end);
    return character == UTF8_BROKEN || key != end ? -1 : static_cast<int32_t>(character);
}

bool is_unidentified(const char* key)
{
    return std::strcmp(key, "Unidentified") == 0;
}

// NumLock as the keypad shows it: the browser's key already says what NumLock
// and Shift made of a keypad key (a digit, or a name such as ArrowUp); only a
// key it could not name falls back to the NumLock state.
bool num_lock_shown(const char* key, uint32_t modifiers)
{
    const bool shift = (modifiers & BROWSER_SHIFT) != 0;
    if (is_unidentified(key)) {
        return (modifiers & BROWSER_NUM_LOCK) != 0;
    }
    return single_character(key) >= 0 ? !shift : shift;
}

browser_key_result browser_default()
{
    return {browser_key_action::browser, 0, {0, 0}};
}

browser_key_result codes_result(const key_codes& codes)
{
    if (codes.count == 0) {
        return browser_default();
    }
    return {browser_key_action::codes, codes.count, {codes.code[0], codes.code[1]}};
}

}  // namespace

browser_key_result translate_browser_key(const char* code, const char* key, uint32_t modifiers)
{
    const bool alt_graph = (modifiers & BROWSER_ALT_GRAPH) != 0;
    const bool alt = (modifiers & BROWSER_ALT) != 0 && !alt_graph;
    if (alt && (std::strcmp(code, "Enter") == 0 || std::strcmp(code, "NumpadEnter") == 0)) {
        return {browser_key_action::toggle_fullscreen, 0, {0, 0}};
    }
    if (std::strcmp(code, "PrintScreen") == 0) {
        return {browser_key_action::save_screen, 0, {0, 0}};
    }
    const uint32_t pc_modifiers = ((modifiers & BROWSER_SHIFT) != 0 ? KEY_SHIFT : 0) |
                                  ((modifiers & BROWSER_CTRL) != 0 && !alt_graph ? KEY_CTRL : 0) |
                                  (alt ? KEY_ALT : 0);
    const bool ctrl_or_alt = (pc_modifiers & (KEY_CTRL | KEY_ALT)) != 0;
    int32_t character = single_character(key);
    // Characters by the layout, wherever they are typed.
    if (!ctrl_or_alt && character >= 0) {
        return codes_result(character_codes(static_cast<uint32_t>(character)));
    }
    pc_key pc = pc_key::count;
    if (character >= 'A' && character <= 'Z') {
        character += 'a' - 'A';
    }
    if (pc_modifiers == KEY_CTRL || pc_modifiers == (KEY_CTRL | KEY_SHIFT)) {
        if (character >= 'a' && character <= 'z') {
            pc = letter_key(character - 'a');   // Ctrl with the layout's letter: Ctrl+C is 3 wherever C is
        }
    }
    if (pc == pc_key::count && !pc_key_of(code, pc)) {
        return browser_default();
    }
    const key_codes codes = pc_key_codes(pc, pc_modifiers, num_lock_shown(key, modifiers));
    const bool typed_character = codes.count == 1 && codes.code[0] >= KEY_SPACE;
    if (typed_character && !ctrl_or_alt && !is_unidentified(key)) {
        return browser_default();   // a character the layout did not type (a dead key)
    }
    return codes_result(codes);
}
