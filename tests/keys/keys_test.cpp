// Every backend's keys held to the same PC codes: one table of (key, modifiers,
// NumLock) and the codes a PC's BIOS gives for it, run through each backend's
// translator by a small adapter that makes the key's native form (an SDL key
// event and its text, a DOM code and key, the terminal's byte sequences, a
// Win32 key message and its WM_CHAR, a key-script token). A new backend adds an adapter to the list and gets the
// whole table. The key-script names are held to round trips both ways.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backends/browser/browser_keys.h"
#include "backends/win32/win32_keys.h"
#include "pc/key_script.h"
#include "backends/terminal/term_keys.h"
#include "backends/window/sdl_keys.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace {

using codes = std::vector<uint8_t>;
const codes NONE = {};

// A key in its four forms, the codes written out as a PC gives them.
struct key_forms {
    const char* what;
    pc_key key;
    bool num_lock;
    codes plain, shift, ctrl, alt;
};

const key_forms KEYS[] = {
    {"Up", pc_key::up, false, {0, 72}, {0, 72}, {0, 141}, {0, 152}},
    {"Down", pc_key::down, false, {0, 80}, {0, 80}, {0, 145}, {0, 160}},
    {"Left", pc_key::left, false, {0, 75}, {0, 75}, {0, 115}, {0, 155}},
    {"Right", pc_key::right, false, {0, 77}, {0, 77}, {0, 116}, {0, 157}},
    {"Home", pc_key::home, false, {0, 71}, {0, 71}, {0, 119}, {0, 151}},
    {"End", pc_key::end, false, {0, 79}, {0, 79}, {0, 117}, {0, 159}},
    {"PgUp", pc_key::page_up, false, {0, 73}, {0, 73}, {0, 132}, {0, 153}},
    {"PgDn", pc_key::page_down, false, {0, 81}, {0, 81}, {0, 118}, {0, 161}},
    {"Ins", pc_key::insert, false, {0, 82}, {0, 82}, {0, 146}, {0, 162}},
    {"Del", pc_key::del, false, {0, 83}, {0, 83}, {0, 147}, {0, 163}},
    {"F1", pc_key::f1, false, {0, 59}, {0, 84}, {0, 94}, {0, 104}},
    {"F2", pc_key::f2, false, {0, 60}, {0, 85}, {0, 95}, {0, 105}},
    {"F4", pc_key::f4, false, {0, 62}, {0, 87}, {0, 97}, {0, 107}},
    {"F5", pc_key::f5, false, {0, 63}, {0, 88}, {0, 98}, {0, 108}},
    {"F10", pc_key::f10, false, {0, 68}, {0, 93}, {0, 103}, {0, 113}},
    {"F11", pc_key::f11, false, {0, 133}, {0, 135}, {0, 137}, {0, 139}},
    {"F12", pc_key::f12, false, {0, 134}, {0, 136}, {0, 138}, {0, 140}},
    {"Esc", pc_key::escape, false, {27}, {27}, {27}, {27}},
    {"Enter", pc_key::enter, false, {13}, {13}, {13}, NONE},   // Alt+Enter: the window's full screen
    {"Tab", pc_key::tab, false, {9}, {0, 15}, {9}, {9}},
    {"Backspace", pc_key::backspace, false, {8}, {8}, {8}, {8}},
    {"Space", pc_key::space, false, {32}, {32}, {32}, {32}},
    {"A", pc_key::a, false, {'a'}, {'A'}, {1}, {0, 30}},
    {"C", pc_key::c, false, {'c'}, {'C'}, {3}, {0, 46}},
    {"M", pc_key::m, false, {'m'}, {'M'}, {13}, {0, 50}},
    {"Q", pc_key::q, false, {'q'}, {'Q'}, {17}, {0, 16}},
    {"X", pc_key::x, false, {'x'}, {'X'}, {24}, {0, 45}},
    {"Z", pc_key::z, false, {'z'}, {'Z'}, {26}, {0, 44}},
    {"0", pc_key::digit_0, false, {'0'}, {')'}, NONE, {0, 129}},
    {"1", pc_key::digit_1, false, {'1'}, {'!'}, NONE, {0, 120}},
    {"2", pc_key::digit_2, false, {'2'}, {'@'}, {0, 3}, {0, 121}},
    {"6", pc_key::digit_6, false, {'6'}, {'^'}, {30}, {0, 125}},
    {"8", pc_key::digit_8, false, {'8'}, {'*'}, NONE, {0, 127}},
    {"9", pc_key::digit_9, false, {'9'}, {'('}, NONE, {0, 128}},
    // The keypad: Shift turns NumLock the other way; Ctrl gives the cursor key's
    // Ctrl code; Alt and the digits make a character's number on a PC: nothing here.
    {"keypad 8, NumLock on", pc_key::keypad_8, true, {'8'}, {0, 72}, {0, 141}, NONE},
    {"keypad 8, NumLock off", pc_key::keypad_8, false, {0, 72}, {'8'}, {0, 141}, NONE},
    {"keypad 2, NumLock off", pc_key::keypad_2, false, {0, 80}, {'2'}, {0, 145}, NONE},
    {"keypad 4, NumLock off", pc_key::keypad_4, false, {0, 75}, {'4'}, {0, 115}, NONE},
    {"keypad 6, NumLock on", pc_key::keypad_6, true, {'6'}, {0, 77}, {0, 116}, NONE},
    {"keypad 7, NumLock off", pc_key::keypad_7, false, {0, 71}, {'7'}, {0, 119}, NONE},
    {"keypad 5, NumLock on", pc_key::keypad_5, true, {'5'}, {0, 76}, {0, 143}, NONE},
    {"keypad 5, NumLock off", pc_key::keypad_5, false, {0, 76}, {'5'}, {0, 143}, NONE},
    {"keypad 0, NumLock off", pc_key::keypad_0, false, {0, 82}, {'0'}, {0, 146}, NONE},
    {"keypad point, NumLock on", pc_key::keypad_point, true, {'.'}, {0, 83}, {0, 147}, NONE},
    {"keypad point, NumLock off", pc_key::keypad_point, false, {0, 83}, {'.'}, {0, 147}, NONE},
    {"keypad +", pc_key::keypad_plus, true, {'+'}, {'+'}, NONE, NONE},
    {"keypad *", pc_key::keypad_star, false, {'*'}, {'*'}, NONE, NONE},
    {"keypad -", pc_key::keypad_minus, true, {'-'}, {'-'}, NONE, NONE},
    {"keypad Enter", pc_key::keypad_enter, true, {13}, {13}, {13}, NONE},
};

constexpr uint32_t FORMS[4] = {0, KEY_SHIFT, KEY_CTRL, KEY_ALT};

const codes& expected(const key_forms& k, uint32_t modifiers)
{
    return modifiers == KEY_SHIFT ? k.shift : modifiers == KEY_CTRL ? k.ctrl : modifiers == KEY_ALT ? k.alt : k.plain;
}

// ----- The keys as a US keyboard names them, for the adapters.

int32_t index_from(pc_key key, pc_key first)
{
    return static_cast<int32_t>(key) - static_cast<int32_t>(first);
}

bool in_range(pc_key key, pc_key first, int32_t count)
{
    const int32_t n = index_from(key, first);
    return n >= 0 && n < count;
}

bool is_keypad_digit_or_point(pc_key key)
{
    return in_range(key, pc_key::keypad_0, 10) || key == pc_key::keypad_point;
}

// The keypad's digits as the cursor keys they are with NumLock off.
pc_key keypad_cursor(pc_key key)
{
    constexpr pc_key CURSOR[10] = {pc_key::insert, pc_key::end,   pc_key::down, pc_key::page_down, pc_key::left,
                                   pc_key::center, pc_key::right, pc_key::home, pc_key::up,        pc_key::page_up};
    return key == pc_key::keypad_point ? pc_key::del : CURSOR[index_from(key, pc_key::keypad_0)];
}

// The character a US keyboard types for a key, with Shift or not; 0 for none.
char us_character(pc_key key, bool shift, bool num_lock)
{
    if (in_range(key, pc_key::a, 26)) {
        return static_cast<char>((shift ? 'A' : 'a') + index_from(key, pc_key::a));
    }
    if (in_range(key, pc_key::digit_0, 10)) {
        return shift ? ")!@#$%^&*("[index_from(key, pc_key::digit_0)] : static_cast<char>('0' + index_from(key, pc_key::digit_0));
    }
    if (is_keypad_digit_or_point(key)) {
        if (num_lock == shift) {
            return 0;
        }
        return key == pc_key::keypad_point ? '.' : static_cast<char>('0' + index_from(key, pc_key::keypad_0));
    }
    switch (key) {
    case pc_key::space: return ' ';
    case pc_key::keypad_plus: return '+';
    case pc_key::keypad_minus: return '-';
    case pc_key::keypad_star: return '*';
    case pc_key::keypad_slash: return '/';
    default: return 0;
    }
}

// ----- The window: an SDL key event, then the text SDL sends after it.

struct sdl_name {
    pc_key key;
    SDL_Scancode scancode;
};

const sdl_name SDL_NAMES[] = {
    {pc_key::up, SDL_SCANCODE_UP}, {pc_key::down, SDL_SCANCODE_DOWN}, {pc_key::left, SDL_SCANCODE_LEFT},
    {pc_key::right, SDL_SCANCODE_RIGHT}, {pc_key::home, SDL_SCANCODE_HOME}, {pc_key::end, SDL_SCANCODE_END},
    {pc_key::page_up, SDL_SCANCODE_PAGEUP}, {pc_key::page_down, SDL_SCANCODE_PAGEDOWN},
    {pc_key::insert, SDL_SCANCODE_INSERT}, {pc_key::del, SDL_SCANCODE_DELETE},
    {pc_key::escape, SDL_SCANCODE_ESCAPE}, {pc_key::enter, SDL_SCANCODE_RETURN}, {pc_key::tab, SDL_SCANCODE_TAB},
    {pc_key::backspace, SDL_SCANCODE_BACKSPACE}, {pc_key::space, SDL_SCANCODE_SPACE},
    {pc_key::keypad_point, SDL_SCANCODE_KP_PERIOD}, {pc_key::keypad_plus, SDL_SCANCODE_KP_PLUS},
    {pc_key::keypad_minus, SDL_SCANCODE_KP_MINUS}, {pc_key::keypad_star, SDL_SCANCODE_KP_MULTIPLY},
    {pc_key::keypad_slash, SDL_SCANCODE_KP_DIVIDE}, {pc_key::keypad_enter, SDL_SCANCODE_KP_ENTER},
};

SDL_Scancode sdl_scancode(pc_key key)
{
    if (in_range(key, pc_key::f1, 12)) {
        return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + index_from(key, pc_key::f1));
    }
    if (in_range(key, pc_key::a, 26)) {
        return static_cast<SDL_Scancode>(SDL_SCANCODE_A + index_from(key, pc_key::a));
    }
    if (in_range(key, pc_key::digit_0, 10)) {   // 1..9, then 0
        return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (index_from(key, pc_key::digit_0) + 9) % 10);
    }
    if (in_range(key, pc_key::keypad_0, 10)) {   // 1..9, then 0
        return static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + (index_from(key, pc_key::keypad_0) + 9) % 10);
    }
    for (const sdl_name& name : SDL_NAMES) {
        if (name.key == key) {
            return name.scancode;
        }
    }
    return SDL_SCANCODE_UNKNOWN;
}

std::optional<codes> window_codes(pc_key key, uint32_t modifiers, bool num_lock)
{
    const bool shift = (modifiers & KEY_SHIFT) != 0;
    SDL_Keysym event{};
    event.scancode = sdl_scancode(key);
    event.sym = in_range(key, pc_key::a, 26) ? SDLK_a + index_from(key, pc_key::a) : SDLK_UNKNOWN;
    event.mod = static_cast<uint16_t>((shift ? KMOD_LSHIFT : 0) | ((modifiers & KEY_CTRL) != 0 ? KMOD_LCTRL : 0) |
                                      ((modifiers & KEY_ALT) != 0 ? KMOD_LALT : 0) | (num_lock ? KMOD_NUM : 0));
    const key_result result = translate_key(event);
    codes out(result.code, result.code + (result.action == key_action::codes ? result.count : 0));
    const char text[2] = {us_character(key, shift, num_lock), 0};
    if (result.action == key_action::none && text_is_typed(event.mod) && text[0] != 0) {
        uint8_t typed[4];
        out.insert(out.end(), typed, typed + translate_text(text, typed, sizeof typed));
    }
    return out;
}

// ----- The Win32 window: WM_KEYDOWN's scan code (set 1, E0 as the extended
// bit), then the WM_CHAR a US layout sends after it.

struct scan_name {
    pc_key key;
    uint8_t scan;
    bool extended;
};

const scan_name SCAN_NAMES[] = {
    {pc_key::up, 0x48, true}, {pc_key::down, 0x50, true}, {pc_key::left, 0x4B, true}, {pc_key::right, 0x4D, true},
    {pc_key::home, 0x47, true}, {pc_key::end, 0x4F, true}, {pc_key::page_up, 0x49, true},
    {pc_key::page_down, 0x51, true}, {pc_key::insert, 0x52, true}, {pc_key::del, 0x53, true},
    {pc_key::center, 0x4C, false}, {pc_key::escape, 0x01, false}, {pc_key::enter, 0x1C, false},
    {pc_key::tab, 0x0F, false}, {pc_key::backspace, 0x0E, false}, {pc_key::space, 0x39, false},
    {pc_key::f11, 0x57, false}, {pc_key::f12, 0x58, false}, {pc_key::keypad_0, 0x52, false},
    {pc_key::keypad_1, 0x4F, false}, {pc_key::keypad_2, 0x50, false}, {pc_key::keypad_3, 0x51, false},
    {pc_key::keypad_4, 0x4B, false}, {pc_key::keypad_5, 0x4C, false}, {pc_key::keypad_6, 0x4D, false},
    {pc_key::keypad_7, 0x47, false}, {pc_key::keypad_8, 0x48, false}, {pc_key::keypad_9, 0x49, false},
    {pc_key::keypad_point, 0x53, false}, {pc_key::keypad_plus, 0x4E, false}, {pc_key::keypad_minus, 0x4A, false},
    {pc_key::keypad_star, 0x37, false}, {pc_key::keypad_slash, 0x35, true}, {pc_key::keypad_enter, 0x1C, true},
};

// A US keyboard's letters by their scan codes' rows, and the digits 1..9, 0.
bool scan_code_of(pc_key key, uint8_t& scan, bool& extended)
{
    extended = false;
    if (in_range(key, pc_key::f1, 10)) {
        scan = static_cast<uint8_t>(0x3B + index_from(key, pc_key::f1));
        return true;
    }
    if (in_range(key, pc_key::digit_0, 10)) {
        scan = static_cast<uint8_t>(0x02 + (index_from(key, pc_key::digit_0) + 9) % 10);
        return true;
    }
    if (in_range(key, pc_key::a, 26)) {
        const std::string rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
        const uint8_t starts[] = {0x10, 0x1E, 0x2C};
        const char letter = static_cast<char>('a' + index_from(key, pc_key::a));
        for (int32_t row = 0; row < 3; ++row) {
            if (size_t at = rows[row].find(letter); at != std::string::npos) {
                scan = static_cast<uint8_t>(starts[row] + at);
            }
        }
        return true;
    }
    for (const scan_name& name : SCAN_NAMES) {
        if (name.key == key) {
            scan = name.scan;
            extended = name.extended;
            return true;
        }
    }
    return false;
}

// What TranslateMessage makes of the key with a US layout: the character, the
// control character of Enter, Esc, Tab, Backspace and Ctrl+letter; 0 for none.
uint32_t us_wm_char(pc_key key, uint32_t modifiers, bool num_lock)
{
    const bool ctrl = (modifiers & KEY_CTRL) != 0;
    if (ctrl && in_range(key, pc_key::a, 26)) {
        return static_cast<uint32_t>(1 + index_from(key, pc_key::a));
    }
    switch (key) {
    case pc_key::enter: case pc_key::keypad_enter: return ctrl ? 10 : 13;
    case pc_key::escape: return 27;
    case pc_key::tab: return 9;
    case pc_key::backspace: return ctrl ? 127 : 8;
    default: return static_cast<uint8_t>(us_character(key, (modifiers & KEY_SHIFT) != 0, num_lock));
    }
}

std::optional<codes> win32_codes(pc_key key, uint32_t modifiers, bool num_lock)
{
    uint8_t scan = 0;
    bool extended = false;
    if (!scan_code_of(key, scan, extended)) {
        return std::nullopt;
    }
    const win32_key_codes down = win32_key_down(scan, extended, modifiers, num_lock);
    codes out(down.code, down.code + down.count);
    if (const uint32_t unit = us_wm_char(key, modifiers, num_lock); unit != 0) {
        uint32_t high = 0;
        uint8_t typed[1];
        out.insert(out.end(), typed, typed + win32_character(unit, scan, extended, modifiers, high, typed));
    }
    return out;
}

// ----- The page: KeyboardEvent.code and .key as a US layout gives them.

struct dom_name {
    pc_key key;
    const char* code;
    const char* name;   // .key when the key types no character
};

const dom_name DOM_NAMES[] = {
    {pc_key::up, "ArrowUp", "ArrowUp"}, {pc_key::down, "ArrowDown", "ArrowDown"},
    {pc_key::left, "ArrowLeft", "ArrowLeft"}, {pc_key::right, "ArrowRight", "ArrowRight"},
    {pc_key::home, "Home", "Home"}, {pc_key::end, "End", "End"}, {pc_key::page_up, "PageUp", "PageUp"},
    {pc_key::page_down, "PageDown", "PageDown"}, {pc_key::insert, "Insert", "Insert"},
    {pc_key::del, "Delete", "Delete"}, {pc_key::center, "Numpad5", "Clear"},
    {pc_key::escape, "Escape", "Escape"}, {pc_key::enter, "Enter", "Enter"}, {pc_key::tab, "Tab", "Tab"},
    {pc_key::backspace, "Backspace", "Backspace"}, {pc_key::space, "Space", " "},
    {pc_key::keypad_point, "NumpadDecimal", ""}, {pc_key::keypad_plus, "NumpadAdd", ""},
    {pc_key::keypad_minus, "NumpadSubtract", ""}, {pc_key::keypad_star, "NumpadMultiply", ""},
    {pc_key::keypad_slash, "NumpadDivide", ""}, {pc_key::keypad_enter, "NumpadEnter", "Enter"},
};

const dom_name* dom_name_of(pc_key key)
{
    for (const dom_name& name : DOM_NAMES) {
        if (name.key == key) {
            return &name;
        }
    }
    return nullptr;
}

std::optional<codes> browser_codes(pc_key key, uint32_t modifiers, bool num_lock)
{
    if (key == pc_key::f11) {
        return std::nullopt;   // the browser's own full screen: the page never sees it
    }
    const bool shift = (modifiers & KEY_SHIFT) != 0;
    std::string code;
    std::string name;
    if (in_range(key, pc_key::f1, 12)) {
        code = name = "F" + std::to_string(index_from(key, pc_key::f1) + 1);
    } else if (in_range(key, pc_key::a, 26)) {
        code = std::string("Key") + static_cast<char>('A' + index_from(key, pc_key::a));
    } else if (in_range(key, pc_key::digit_0, 10)) {
        code = "Digit" + std::to_string(index_from(key, pc_key::digit_0));
    } else if (in_range(key, pc_key::keypad_0, 10)) {
        code = "Numpad" + std::to_string(index_from(key, pc_key::keypad_0));
    } else if (const dom_name* found = dom_name_of(key)) {
        code = found->code;
        name = found->name;
    }
    if (is_keypad_digit_or_point(key)) {
        name = keypad_cursor(key) == pc_key::center ? "Clear" : dom_name_of(keypad_cursor(key))->name;
        code = key == pc_key::keypad_point ? "NumpadDecimal" : code;
    }
    if (const char typed = us_character(key, shift, num_lock); typed != 0) {
        name = std::string(1, typed);
    }
    const uint32_t dom_modifiers = (shift ? BROWSER_SHIFT : 0) | ((modifiers & KEY_CTRL) != 0 ? BROWSER_CTRL : 0) |
                                   ((modifiers & KEY_ALT) != 0 ? BROWSER_ALT : 0) | (num_lock ? BROWSER_NUM_LOCK : 0);
    const browser_key_result result = translate_browser_key(code.c_str(), name.c_str(), dom_modifiers);
    return codes(result.code, result.code + (result.action == browser_key_action::codes ? result.count : 0));
}

// ----- The terminal: the byte sequences terminals commonly send for a key.

const std::string ESC = "\x1b";

// xterm's modifier parameter for one modifier.
int32_t xterm_modifier(uint32_t modifiers)
{
    return modifiers == KEY_SHIFT ? 2 : modifiers == KEY_ALT ? 3 : modifiers == KEY_CTRL ? 5 : 1;
}

// A cursor, edit or function key: its final letter (CSI, SS3) or its number (CSI n ~).
struct terminal_name {
    pc_key key;
    char letter;
    int32_t number;
};

const terminal_name TERMINAL_NAMES[] = {
    {pc_key::up, 'A', 0}, {pc_key::down, 'B', 0}, {pc_key::right, 'C', 0}, {pc_key::left, 'D', 0},
    {pc_key::home, 'H', 1}, {pc_key::end, 'F', 4}, {pc_key::center, 'E', 0},
    {pc_key::insert, 0, 2}, {pc_key::del, 0, 3}, {pc_key::page_up, 0, 5}, {pc_key::page_down, 0, 6},
    {pc_key::f1, 'P', 11}, {pc_key::f2, 'Q', 12}, {pc_key::f3, 'R', 13}, {pc_key::f4, 'S', 14},
    {pc_key::f5, 0, 15}, {pc_key::f6, 0, 17}, {pc_key::f7, 0, 18}, {pc_key::f8, 0, 19}, {pc_key::f9, 0, 20},
    {pc_key::f10, 0, 21}, {pc_key::f11, 0, 23}, {pc_key::f12, 0, 24},
};

std::vector<std::string> named_key_sequences(const terminal_name& name, uint32_t modifiers)
{
    std::vector<std::string> forms;
    const int32_t m = xterm_modifier(modifiers);
    if (name.letter != 0) {
        if (m == 1) {
            forms.push_back(ESC + "[" + name.letter);
            forms.push_back(ESC + "O" + name.letter);
        } else {
            forms.push_back(ESC + "[1;" + std::to_string(m) + name.letter);
        }
    }
    if (name.number != 0) {
        const std::string number = std::to_string(name.number);
        forms.push_back(ESC + "[" + number + (m == 1 ? "" : ";" + std::to_string(m)) + "~");
        if (modifiers == KEY_CTRL) {
            forms.push_back(ESC + "[" + number + "^");   // rxvt
        } else if (modifiers == KEY_SHIFT) {
            forms.push_back(ESC + "[" + number + "$");   // rxvt
        }
    }
    if (name.letter >= 'A' && name.letter <= 'D' && (modifiers == KEY_SHIFT || modifiers == KEY_CTRL)) {
        const char lower = static_cast<char>(name.letter - 'A' + 'a');   // rxvt's modified arrows
        forms.push_back(ESC + (modifiers == KEY_SHIFT ? "[" : "O") + lower);
    }
    return forms;
}

// What a character key sends with Ctrl or Alt held; nullopt where a terminal
// sends nothing a PC key with that modifier gives.
std::optional<std::vector<std::string>> character_key_sequences(pc_key key, uint32_t modifiers, bool num_lock)
{
    const char typed = us_character(key, (modifiers & KEY_SHIFT) != 0, num_lock);
    if (modifiers == KEY_ALT && (in_range(key, pc_key::a, 26) || in_range(key, pc_key::digit_0, 10))) {
        return std::vector<std::string>{ESC + typed};
    }
    if (modifiers == KEY_CTRL && in_range(key, pc_key::a, 26)) {
        return std::vector<std::string>{std::string(1, static_cast<char>(1 + index_from(key, pc_key::a)))};
    }
    if (modifiers == KEY_CTRL && key == pc_key::digit_2) {
        return std::vector<std::string>{std::string(1, '\0')};
    }
    if (modifiers == KEY_CTRL && key == pc_key::digit_6) {
        return std::vector<std::string>{"\x1e"};
    }
    if ((modifiers & (KEY_CTRL | KEY_ALT)) != 0 || typed == 0) {
        return std::nullopt;
    }
    std::vector<std::string> forms = {std::string(1, typed)};
    if (is_keypad_digit_or_point(key) || key == pc_key::keypad_plus || key == pc_key::keypad_minus ||
        key == pc_key::keypad_star) {
        // The application keypad: SS3 p..y, n for the point, k m j for + - *.
        const char letter = key == pc_key::keypad_point ? 'n' : key == pc_key::keypad_plus ? 'k'
                          : key == pc_key::keypad_minus ? 'm' : key == pc_key::keypad_star ? 'j'
                          : static_cast<char>('p' + index_from(key, pc_key::keypad_0));
        forms.push_back(ESC + "O" + letter);
    }
    return forms;
}

std::optional<std::vector<std::string>> terminal_sequences(pc_key key, uint32_t modifiers, bool num_lock)
{
    if (is_keypad_digit_or_point(key) && ((modifiers & KEY_CTRL) != 0 ||
                                          !keypad_gives_digits(num_lock, (modifiers & KEY_SHIFT) != 0))) {
        if ((modifiers & KEY_ALT) != 0) {
            return std::nullopt;
        }
        key = keypad_cursor(key);   // the terminal sends the cursor key
        modifiers &= ~KEY_SHIFT;
    }
    for (const terminal_name& name : TERMINAL_NAMES) {
        if (name.key == key) {
            return named_key_sequences(name, modifiers);
        }
    }
    switch (key) {
    case pc_key::escape:   // Alt sends ESC before it: two Escs
        return modifiers == KEY_ALT ? std::nullopt : std::optional<std::vector<std::string>>({ESC});
    case pc_key::enter:
    case pc_key::keypad_enter:
        return modifiers == KEY_ALT ? std::vector<std::string>{ESC + "\r"}
                                    : std::vector<std::string>{"\r", ESC + "OM"};
    case pc_key::tab:
        return modifiers == KEY_SHIFT ? std::vector<std::string>{ESC + "[Z"}
               : modifiers == KEY_ALT ? std::vector<std::string>{ESC + "\t"}
                                      : std::vector<std::string>{"\t"};
    case pc_key::backspace:
        return modifiers == KEY_ALT ? std::vector<std::string>{ESC + "\x7f", ESC + "\b"}
                                    : std::vector<std::string>{"\x7f", "\b"};
    case pc_key::space:   // Ctrl+Space sends the NUL of Ctrl+2
        return modifiers == KEY_CTRL ? std::nullopt
               : modifiers == KEY_ALT ? std::optional<std::vector<std::string>>({ESC + " "})
                                      : std::optional<std::vector<std::string>>({" "});
    default:
        return character_key_sequences(key, modifiers, num_lock);
    }
}

// The codes of bytes typed alone, the last sequence settled; nullopt when a
// sequence is left undecoded.
codes terminal_decode(const std::string& typed)
{
    codes out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(typed.data());
    const int32_t length = static_cast<int32_t>(typed.size());
    int32_t at = 0;
    while (at < length) {
        console_key key{};
        at += decode_key(bytes + at, length - at, false, &key);
        out.insert(out.end(), key.codes, key.codes + key.count);
    }
    return out;
}

// ----- The key script: the key's token as the script's manual spells it.

std::optional<std::string> script_token(pc_key key, uint32_t modifiers, bool num_lock)
{
    const char* names[] = {"Up",  "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins",
                           "Del", "Center", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
                           "F10", "F11", "F12", "Esc", "Enter", "Tab", "Backspace", "Space"};
    const std::string prefix = modifiers == KEY_SHIFT ? "Shift+" : modifiers == KEY_CTRL ? "Ctrl+"
                             : modifiers == KEY_ALT ? "Alt+" : "";
    if (static_cast<int32_t>(key) < static_cast<int32_t>(std::size(names))) {
        return prefix + names[static_cast<int32_t>(key)];
    }
    if (in_range(key, pc_key::a, 26) || in_range(key, pc_key::digit_0, 10)) {
        const char typed = us_character(key, false, false);
        const char upper = typed >= 'a' ? static_cast<char>(typed - 'a' + 'A') : typed;
        return modifiers == 0 ? std::string(1, typed) : prefix + upper;
    }
    if (modifiers == 0 && us_character(key, false, num_lock) != 0) {
        return std::string(1, us_character(key, false, num_lock));   // the keypad's characters
    }
    return std::nullopt;   // no NumLock in a script, and the keypad's keys have no names
}

// The codes a script types; none for a token it does not take.
codes script_codes(const std::string& text)
{
    key_script script;
    std::string error;
    codes out;
    if (!parse_key_script(text, script, error)) {
        return out;
    }
    for (const script_key& key : script.keys) {
        for (uint32_t r = 0; r < key.repeat; ++r) {
            out.insert(out.end(), key.codes, key.codes + key.length);
        }
    }
    return out;
}

// ----- The adapters: each gives the codes of every form of the key it can
// deliver, with what it sent to say which (nullopt: it cannot deliver that key).

struct delivered {
    std::string sent;
    codes got;
};

using adapter = std::function<std::optional<std::vector<delivered>>(pc_key, uint32_t, bool)>;

struct backend_adapter {
    const char* name;
    adapter deliver;
};

const backend_adapter BACKENDS[] = {
    {"window", [](pc_key key, uint32_t modifiers, bool num_lock) -> std::optional<std::vector<delivered>> {
         std::optional<codes> got = window_codes(key, modifiers, num_lock);
         return got ? std::optional<std::vector<delivered>>({{"an SDL key event", *got}}) : std::nullopt;
     }},
    {"browser", [](pc_key key, uint32_t modifiers, bool num_lock) -> std::optional<std::vector<delivered>> {
         std::optional<codes> got = browser_codes(key, modifiers, num_lock);
         return got ? std::optional<std::vector<delivered>>({{"a keydown", *got}}) : std::nullopt;
     }},
    {"terminal", [](pc_key key, uint32_t modifiers, bool num_lock) -> std::optional<std::vector<delivered>> {
         std::optional<std::vector<std::string>> sequences = terminal_sequences(key, modifiers, num_lock);
         if (!sequences) {
             return std::nullopt;
         }
         std::vector<delivered> out;
         for (const std::string& bytes : *sequences) {
             std::string shown;
             for (char c : bytes) {
                 shown += c == '\x1b' ? std::string("ESC ") : c >= 0x20 && c < 0x7F ? std::string(1, c) + " "
                                                              : "\\x" + std::to_string(static_cast<uint8_t>(c)) + " ";
             }
             out.push_back({shown, terminal_decode(bytes)});
         }
         return out;
     }},
    {"win32", [](pc_key key, uint32_t modifiers, bool num_lock) -> std::optional<std::vector<delivered>> {
         std::optional<codes> got = win32_codes(key, modifiers, num_lock);
         return got ? std::optional<std::vector<delivered>>({{"WM_KEYDOWN and WM_CHAR", *got}}) : std::nullopt;
     }},
    {"key script", [](pc_key key, uint32_t modifiers, bool num_lock) -> std::optional<std::vector<delivered>> {
         std::optional<std::string> token = script_token(key, modifiers, num_lock);
         return token ? std::optional<std::vector<delivered>>({{*token, script_codes(*token)}}) : std::nullopt;
     }},
};

TEST(Keys, EveryBackendGivesThePcCodesOfEachKeyInEachForm)
{
    for (const backend_adapter& backend : BACKENDS) {
        int32_t checked = 0;
        for (const key_forms& k : KEYS) {
            for (uint32_t modifiers : FORMS) {
                std::optional<std::vector<delivered>> results = backend.deliver(k.key, modifiers, k.num_lock);
                for (const delivered& result : results.value_or(std::vector<delivered>{})) {
                    EXPECT_EQ(result.got, expected(k, modifiers))
                        << backend.name << ": " << k.what << " with modifiers " << modifiers << " (" << result.sent
                        << ")";
                    ++checked;
                }
            }
        }
        EXPECT_GT(checked, 0) << backend.name << " delivered no key at all";
    }
}

// The table itself gives what this file's table says, also for the forms no
// backend above can deliver (the key script has no NumLock, the terminal no Alt+Esc).
TEST(Keys, TheTableGivesThePcCodes)
{
    for (const key_forms& k : KEYS) {
        for (uint32_t modifiers : FORMS) {
            const key_codes got = pc_key_codes(k.key, modifiers, k.num_lock);
            EXPECT_EQ(codes(got.code, got.code + got.count), expected(k, modifiers))
                << k.what << " with modifiers " << modifiers;
        }
    }
}

// Every code sequence any key gives has a token that the script reads back to
// the same codes, a named key's pair as one token; and so has every single code.
TEST(Keys, EveryKeysCodesHaveAScriptTokenThatReadsBack)
{
    auto round_trip = [](const codes& typed) {
        std::string text;
        size_t at = 0;
        while (at < typed.size()) {
            std::string token;
            at += key_script_token(typed.data() + at, typed.size() - at, token);
            text += token + " ";
        }
        EXPECT_EQ(script_codes(text), typed) << "'" << text << "'";
        return text;
    };
    for (int32_t key = 0; key < PC_KEY_COUNT; ++key) {
        for (uint32_t modifiers = 0; modifiers < 8; ++modifiers) {
            for (bool num_lock : {false, true}) {
                const key_codes got = pc_key_codes(static_cast<pc_key>(key), modifiers, num_lock);
                const std::string text = round_trip(codes(got.code, got.code + got.count));
                if (got.count == 2) {
                    EXPECT_EQ(text.find(' '), text.size() - 1) << "an extended key as two tokens: " << text;
                }
            }
        }
    }
    for (int32_t code = 0; code < 256; ++code) {
        round_trip({static_cast<uint8_t>(code)});
        round_trip({0, static_cast<uint8_t>(code)});
    }
    std::string token;
    EXPECT_EQ(key_script_token(codes{0, 72}.data(), 2, token), 2u);
    EXPECT_EQ(token, "Up");
    EXPECT_EQ(key_script_token(codes{0, 141}.data(), 2, token), 2u);
    EXPECT_EQ(token, "Ctrl+Up");
    EXPECT_EQ(key_script_token(codes{3}.data(), 1, token), 1u);
    EXPECT_EQ(token, "Ctrl+C");
    EXPECT_EQ(key_script_token(codes{0, 200}.data(), 2, token), 1u);
    EXPECT_EQ(token, "#0");
    EXPECT_EQ(key_script_token(codes{0x82}.data(), 1, token), 1u);
    EXPECT_EQ(token, "#130");
}

// Typed text: UTF-8 into code page 437, what the PC cannot show left out.
TEST(Keys, CharactersAsCodePage437)
{
    EXPECT_EQ(cp437_code('a'), 'a');
    EXPECT_EQ(cp437_code(0xE9), 0x82);     // é
    EXPECT_EQ(cp437_code(0x2591), 0xB0);   // ░
    EXPECT_EQ(cp437_code(0x20AC), -1);     // €
    EXPECT_EQ(cp437_code('\n'), -1);
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xC3";   // a é € and a cut-off sequence
    const char* at = text.data();
    const char* end = text.data() + text.size();
    std::vector<uint32_t> characters;
    while (at != end) {
        characters.push_back(utf8_next(at, end));
    }
    EXPECT_EQ(characters, (std::vector<uint32_t>{'a', 0xE9, 0x20AC, UTF8_BROKEN}));
}

}  // namespace
