#include "backends/browser/browser_keys.h"

#include <cstring>

#include "pc/pc.h"
#include "pc/font/console_font.h"

namespace {

struct scan_entry {
    const char* code;
    uint8_t scan_code;
};

// Keys without a character: 0, then the PC scan code. F11 stays the browser's
// (full screen).
constexpr scan_entry EXTENDED_KEYS[] = {
    {"ArrowUp", SCAN_UP},        {"ArrowDown", SCAN_DOWN},          {"ArrowLeft", SCAN_LEFT},
    {"ArrowRight", SCAN_RIGHT},  {"Home", SCAN_HOME},               {"End", SCAN_END},
    {"PageUp", SCAN_PGUP},       {"PageDown", SCAN_PGDN},           {"Insert", SCAN_INS},
    {"Delete", SCAN_DEL},        {"F1", scan_function_key(1)},      {"F2", scan_function_key(2)},
    {"F3", scan_function_key(3)}, {"F4", scan_function_key(4)},     {"F5", scan_function_key(5)},
    {"F6", scan_function_key(6)}, {"F7", scan_function_key(7)},     {"F8", scan_function_key(8)},
    {"F9", scan_function_key(9)}, {"F10", scan_function_key(10)},   {"F12", SCAN_F12},
};

// The keypad when it gives no digit: the cursor keys printed on it.
constexpr scan_entry KEYPAD_CURSOR_KEYS[] = {
    {"Numpad8", SCAN_UP},   {"Numpad2", SCAN_DOWN}, {"Numpad4", SCAN_LEFT},   {"Numpad6", SCAN_RIGHT},
    {"Numpad7", SCAN_HOME}, {"Numpad9", SCAN_PGUP}, {"Numpad1", SCAN_END},    {"Numpad3", SCAN_PGDN},
    {"Numpad5", SCAN_CENTER}, {"Numpad0", SCAN_INS}, {"NumpadDecimal", SCAN_DEL},
};

template <size_t N>
int32_t find_scan_code(const scan_entry (&table)[N], const char* code)
{
    for (const scan_entry& entry : table) {
        if (std::strcmp(entry.code, code) == 0) {
            return entry.scan_code;
        }
    }
    return -1;
}

// Alt with a letter or digit, by the key's place (KeyA..KeyZ, Digit0..Digit9):
// the key's own scan code.
int32_t alt_scan_code(const char* code)
{
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == 0) {
        return SCAN_ALT_LETTER[code[3] - 'A'];
    }
    if (std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == 0) {
        return SCAN_ALT_DIGIT[code[5] - '0'];
    }
    return -1;
}

browser_key_result browser_default()
{
    return {browser_key_action::browser, 0, {0, 0}};
}

browser_key_result one_code(uint8_t code)
{
    return {browser_key_action::codes, 1, {code, 0}};
}

browser_key_result extended(int32_t scan_code)
{
    return {browser_key_action::codes, 2, {KEY_EXTENDED, static_cast<uint8_t>(scan_code)}};
}

// The one character of key, or -1 when key names a key (or holds several
// characters, as a dead key's composition may).
int32_t single_character(const char* key)
{
    const auto* text = reinterpret_cast<const uint8_t*>(key);
    const uint8_t lead = text[0];
    int32_t more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (lead == 0 || more < 0) {
        return -1;
    }
    int32_t value = more == 0 ? lead : lead & (0x3F >> more);
    for (int32_t i = 1; i <= more; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            return -1;
        }
        value = value << 6 | (text[i] & 0x3F);
    }
    return text[more + 1] == 0 ? value : -1;
}

// A character as its code page 437 code; -1 for one the PC cannot show.
int32_t cp437_code(int32_t character)
{
    if (character >= 0x20 && character < 0x7F) {
        return character;
    }
    for (int32_t code = 0x80; code < CONSOLE_FONT_CODES; ++code) {
        if (CP437_UNICODE[code] == character) {
            return code;
        }
    }
    return -1;
}

bool starts_with(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The keypad's digits and point: the browser's key already says what NumLock
// and Shift made of them; only a key it could not name falls back to NumLock.
browser_key_result keypad_key(const char* code, const char* key, uint32_t modifiers, int32_t cursor_scan)
{
    int32_t character = single_character(key);
    if (character < 0 && std::strcmp(key, "Unidentified") == 0) {
        const bool digits =
            keypad_gives_digits((modifiers & BROWSER_NUM_LOCK) != 0, (modifiers & BROWSER_SHIFT) != 0);
        if (!digits) {
            return extended(cursor_scan);
        }
        return one_code(std::strcmp(code, "NumpadDecimal") == 0 ? '.' : static_cast<uint8_t>(code[6]));
    }
    if (character < 0) {
        return extended(cursor_scan);
    }
    int32_t typed = cp437_code(character);
    return typed >= 0 ? one_code(static_cast<uint8_t>(typed)) : browser_default();
}

browser_key_result named_key(const char* code, uint32_t modifiers)
{
    if (std::strcmp(code, "Escape") == 0) {
        return one_code(KEY_ESC);
    }
    if (std::strcmp(code, "Enter") == 0 || std::strcmp(code, "NumpadEnter") == 0) {
        return one_code(KEY_ENTER);
    }
    if (std::strcmp(code, "Backspace") == 0) {
        return one_code(KEY_BACKSPACE);
    }
    if (std::strcmp(code, "Tab") == 0) {
        return (modifiers & BROWSER_SHIFT) != 0 ? extended(SCAN_SHIFT_TAB) : one_code(KEY_TAB);
    }
    return browser_default();
}

// Ctrl with a letter of the layout: codes 1..26 (Ctrl+C is 3).
browser_key_result control_key(const char* code, const char* key)
{
    int32_t character = single_character(key);
    if (character >= 'A' && character <= 'Z') {
        character += 'a' - 'A';
    }
    if (character >= 'a' && character <= 'z') {
        return one_code(static_cast<uint8_t>(KEY_CTRL_A + (character - 'a')));
    }
    // Layouts whose letters are not Latin: the key's place on the keyboard.
    if (starts_with(code, "Key") && code[3] >= 'A' && code[3] <= 'Z' && code[4] == 0) {
        return one_code(static_cast<uint8_t>(KEY_CTRL_A + (code[3] - 'A')));
    }
    return browser_default();
}

}  // namespace

browser_key_result translate_browser_key(const char* code, const char* key, uint32_t modifiers)
{
    const bool alt = (modifiers & BROWSER_ALT) != 0 && (modifiers & BROWSER_ALT_GRAPH) == 0;
    if (alt && (std::strcmp(code, "Enter") == 0 || std::strcmp(code, "NumpadEnter") == 0)) {
        return {browser_key_action::toggle_fullscreen, 0, {0, 0}};
    }
    if (std::strcmp(code, "PrintScreen") == 0) {
        return {browser_key_action::save_screen, 0, {0, 0}};
    }
    if (int32_t scan = find_scan_code(EXTENDED_KEYS, code); scan >= 0) {
        return extended(scan);
    }
    if (int32_t scan = find_scan_code(KEYPAD_CURSOR_KEYS, code); scan >= 0) {
        return keypad_key(code, key, modifiers, scan);
    }
    browser_key_result named = named_key(code, modifiers);
    if (named.action != browser_key_action::browser) {
        return named;
    }
    if (alt) {
        int32_t scan = alt_scan_code(code);
        return scan >= 0 ? extended(scan) : browser_default();
    }
    if ((modifiers & BROWSER_CTRL) != 0 && (modifiers & BROWSER_ALT_GRAPH) == 0) {
        return control_key(code, key);
    }
    int32_t character = single_character(key);
    if (character < 0) {
        return browser_default();
    }
    int32_t typed = cp437_code(character);
    return typed >= 0 ? one_code(static_cast<uint8_t>(typed)) : browser_default();
}
