#include "platform/browser/browser_keys.h"

#include <cstring>

#include "platform/window/font/console_font.h"

namespace {

constexpr uint8_t EXTENDED = 0;

struct scan_entry {
    const char* code;
    uint8_t scan_code;
};

// Keys without a character: 0, then the PC scan code. F11 stays the browser's
// (full screen).
constexpr scan_entry EXTENDED_KEYS[] = {
    {"ArrowUp", 72}, {"ArrowDown", 80}, {"ArrowLeft", 75}, {"ArrowRight", 77}, {"Home", 71},
    {"End", 79},     {"PageUp", 73},    {"PageDown", 81},  {"Insert", 82},     {"Delete", 83},
    {"F1", 59},      {"F2", 60},        {"F3", 61},        {"F4", 62},         {"F5", 63},
    {"F6", 64},      {"F7", 65},        {"F8", 66},        {"F9", 67},         {"F10", 68},
    {"F12", 134},
};

// The keypad when it gives no digit: the cursor keys printed on it.
constexpr scan_entry KEYPAD_CURSOR_KEYS[] = {
    {"Numpad8", 72}, {"Numpad2", 80}, {"Numpad4", 75}, {"Numpad6", 77},
    {"Numpad7", 71}, {"Numpad9", 73}, {"Numpad1", 79}, {"Numpad3", 81},
    {"Numpad5", 76}, {"Numpad0", 82}, {"NumpadDecimal", 83},
};

// Alt with a letter or digit: 0, then the key's scan code (the digits' codes
// are 120..129 as the BIOS gives them).
constexpr scan_entry ALT_KEYS[] = {
    {"KeyQ", 16},   {"KeyW", 17},   {"KeyE", 18},   {"KeyR", 19},   {"KeyT", 20},   {"KeyY", 21},
    {"KeyU", 22},   {"KeyI", 23},   {"KeyO", 24},   {"KeyP", 25},   {"KeyA", 30},   {"KeyS", 31},
    {"KeyD", 32},   {"KeyF", 33},   {"KeyG", 34},   {"KeyH", 35},   {"KeyJ", 36},   {"KeyK", 37},
    {"KeyL", 38},   {"KeyZ", 44},   {"KeyX", 45},   {"KeyC", 46},   {"KeyV", 47},   {"KeyB", 48},
    {"KeyN", 49},   {"KeyM", 50},   {"Digit1", 120}, {"Digit2", 121}, {"Digit3", 122}, {"Digit4", 123},
    {"Digit5", 124}, {"Digit6", 125}, {"Digit7", 126}, {"Digit8", 127}, {"Digit9", 128}, {"Digit0", 129},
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
    return {browser_key_action::codes, 2, {EXTENDED, static_cast<uint8_t>(scan_code)}};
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
        const bool digits = ((modifiers & BROWSER_NUM_LOCK) != 0) != ((modifiers & BROWSER_SHIFT) != 0);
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
        return one_code(27);
    }
    if (std::strcmp(code, "Enter") == 0 || std::strcmp(code, "NumpadEnter") == 0) {
        return one_code(13);
    }
    if (std::strcmp(code, "Backspace") == 0) {
        return one_code(8);
    }
    if (std::strcmp(code, "Tab") == 0) {
        return (modifiers & BROWSER_SHIFT) != 0 ? extended(15) : one_code(9);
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
        return one_code(static_cast<uint8_t>(character - 'a' + 1));
    }
    // Layouts whose letters are not Latin: the key's place on the keyboard.
    if (starts_with(code, "Key") && code[3] >= 'A' && code[3] <= 'Z' && code[4] == 0) {
        return one_code(static_cast<uint8_t>(code[3] - 'A' + 1));
    }
    return browser_default();
}

}  // namespace

browser_key_result translate_browser_key(const char* code, const char* key, uint32_t modifiers)
{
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
    const bool alt = (modifiers & BROWSER_ALT) != 0 && (modifiers & BROWSER_ALT_GRAPH) == 0;
    if (alt) {
        int32_t scan = find_scan_code(ALT_KEYS, code);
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
