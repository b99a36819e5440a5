/*
 * Splits SDL's keyboard input between two routes: key presses become window actions or console
 * codes, and typed text becomes code page 437 codes. The key route tests in a fixed order: window
 * actions, cursor and function keys, the keypad, named keys, then left Alt and Ctrl combinations.
 * A key that passes them all gives nothing, which leaves its character to the text route. The
 * modifier test for text shuts out Ctrl and left Alt, so that their combinations come from the key
 * route alone. No state is kept between calls.
 */
#include "backends/window/key_map.h"

#include "pc/pc.h"
#include "pc/font/console_font.h"

namespace {

struct scan_entry {
    SDL_Scancode key;
    uint8_t scan_code;
};

// Keys without a character: 0, then the PC scan code.
constexpr scan_entry EXTENDED_KEYS[] = {
    {SDL_SCANCODE_UP, SCAN_UP},         {SDL_SCANCODE_DOWN, SCAN_DOWN},
    {SDL_SCANCODE_LEFT, SCAN_LEFT},     {SDL_SCANCODE_RIGHT, SCAN_RIGHT},
    {SDL_SCANCODE_HOME, SCAN_HOME},     {SDL_SCANCODE_END, SCAN_END},
    {SDL_SCANCODE_PAGEUP, SCAN_PGUP},   {SDL_SCANCODE_PAGEDOWN, SCAN_PGDN},
    {SDL_SCANCODE_INSERT, SCAN_INS},    {SDL_SCANCODE_DELETE, SCAN_DEL},
    {SDL_SCANCODE_F1, scan_function_key(1)},   {SDL_SCANCODE_F2, scan_function_key(2)},
    {SDL_SCANCODE_F3, scan_function_key(3)},   {SDL_SCANCODE_F4, scan_function_key(4)},
    {SDL_SCANCODE_F5, scan_function_key(5)},   {SDL_SCANCODE_F6, scan_function_key(6)},
    {SDL_SCANCODE_F7, scan_function_key(7)},   {SDL_SCANCODE_F8, scan_function_key(8)},
    {SDL_SCANCODE_F9, scan_function_key(9)},   {SDL_SCANCODE_F10, scan_function_key(10)},
    {SDL_SCANCODE_F11, SCAN_F11},       {SDL_SCANCODE_F12, SCAN_F12},
};

// The keypad with NumLock off: the cursor keys printed on it.
constexpr scan_entry KEYPAD_CURSOR_KEYS[] = {
    {SDL_SCANCODE_KP_8, SCAN_UP},     {SDL_SCANCODE_KP_2, SCAN_DOWN},  {SDL_SCANCODE_KP_4, SCAN_LEFT},
    {SDL_SCANCODE_KP_6, SCAN_RIGHT},  {SDL_SCANCODE_KP_7, SCAN_HOME},  {SDL_SCANCODE_KP_9, SCAN_PGUP},
    {SDL_SCANCODE_KP_1, SCAN_END},    {SDL_SCANCODE_KP_3, SCAN_PGDN},  {SDL_SCANCODE_KP_5, SCAN_CENTER},
    {SDL_SCANCODE_KP_0, SCAN_INS},    {SDL_SCANCODE_KP_PERIOD, SCAN_DEL},
};

// Alt with a letter or digit: 0, then the key's scan code. SDL numbers the
// letter keys A to Z and the digit keys 1 to 9, 0 in a row.
int32_t alt_scan_code(SDL_Scancode key)
{
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
        return SCAN_ALT_LETTER[key - SDL_SCANCODE_A];
    }
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) {
        // The 1 key gives index 1; the 0 key, last in SDL's row, gives (9 + 1) % 10 = 0.
        return SCAN_ALT_DIGIT[(key - SDL_SCANCODE_1 + 1) % 10];
    }
    return -1;
}

// Scan codes are unsigned bytes, so -1 can't be mistaken for an entry.
template <size_t N>
int32_t find_scan_code(const scan_entry (&table)[N], SDL_Scancode key)
{
    for (const scan_entry& entry : table) {
        if (entry.key == key) {
            return entry.scan_code;
        }
    }
    return -1;
}

key_result nothing()
{
    return {key_action::none, 0, {0, 0}};
}

key_result one_code(uint8_t code)
{
    return {key_action::codes, 1, {code, 0}};
}

// The program reads two codes for such a key: the KEY_EXTENDED mark, then the scan code.
key_result extended(int32_t scan_code)
{
    return {key_action::codes, 2, {KEY_EXTENDED, static_cast<uint8_t>(scan_code)}};
}

// Ctrl with a letter of the layout: codes 1..26 (Ctrl+C is 3).
key_result control_key(SDL_Keycode symbol)
{
    if (symbol >= SDLK_a && symbol <= SDLK_z) {
        return one_code(static_cast<uint8_t>(KEY_CTRL_A + (symbol - SDLK_a)));
    }
    return nothing();
}

key_result named_key(const SDL_Keysym& key)
{
    switch (key.scancode) {
    case SDL_SCANCODE_ESCAPE:
        return one_code(KEY_ESC);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return one_code(KEY_ENTER);
    case SDL_SCANCODE_BACKSPACE:
        return one_code(KEY_BACKSPACE);
    case SDL_SCANCODE_TAB:
        return (key.mod & KMOD_SHIFT) != 0 ? extended(SCAN_SHIFT_TAB) : one_code(KEY_TAB);
    default:
        return nothing();
    }
}

}  // namespace

key_result translate_key(const SDL_Keysym& key)
{
    // Either Alt counts here, unlike the left Alt alone further down. This test has to come before
    // named_key, which would turn the same press into a plain Enter.
    const bool alt = (key.mod & KMOD_ALT) != 0;
    if (alt && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER)) {
        return {key_action::toggle_fullscreen, 0, {0, 0}};
    }
    if (key.scancode == SDL_SCANCODE_PRINTSCREEN) {
        return {key_action::save_screen, 0, {0, 0}};
    }
    if (int32_t scan = find_scan_code(EXTENDED_KEYS, key.scancode); scan >= 0) {
        return extended(scan);
    }
    if (int32_t scan = find_scan_code(KEYPAD_CURSOR_KEYS, key.scancode); scan >= 0) {
        const bool digits = keypad_gives_digits((key.mod & KMOD_NUM) != 0, (key.mod & KMOD_SHIFT) != 0);
        // When the keypad gives digits, the key stays silent here and the digit arrives as text.
        return digits ? nothing() : extended(scan);
    }
    // Tested before Alt and Ctrl, so Ctrl+Backspace, for one, gives the plain Backspace code.
    key_result named = named_key(key);
    if (named.action != key_action::none) {
        return named;
    }
    // Left Alt wins over Ctrl when both are held, and the function returns even if the key has no
    // Alt code.
    if ((key.mod & KMOD_LALT) != 0) {
        int32_t scan = alt_scan_code(key.scancode);
        return scan >= 0 ? extended(scan) : nothing();
    }
    if ((key.mod & KMOD_CTRL) != 0) {
        return control_key(key.sym);
    }
    return nothing();
}

bool text_is_typed(uint16_t modifiers)
{
    // The right Alt is let through, since many layouts use it as AltGr to type characters.
    return (modifiers & (KMOD_CTRL | KMOD_LALT)) == 0;
}

namespace {

// One UTF-8 sequence at text; advances it. Returns 0xFFFD for a broken one.
uint32_t next_character(const char*& text)
{
    // At least one byte is consumed even when it is broken, so the caller's loop moves on. The
    // caller must not call this at the closing zero.
    const uint8_t lead = static_cast<uint8_t>(*text++);
    int32_t more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0) {
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload. For C3 A9, more is 1 and the mask 0x1F: 3 << 6 |
    // 0x29 = 0xE9.
    uint32_t value = more == 0 ? lead : lead & (0x3F >> more);
    for (int32_t i = 0; i < more; ++i) {
        const uint8_t next = static_cast<uint8_t>(*text);
        // The closing zero fails this test too, so a sequence cut off by the end of the text isn't
        // read past it.
        if ((next & 0xC0) != 0x80) {
            return 0xFFFD;   // cut short: the next byte starts a character of its own
        }
        value = value << 6 | (next & 0x3F);
        ++text;
    }
    return value;
}

int32_t cp437_code(uint32_t character)
{
    if (character >= 0x20 && character < 0x7F) {
        return static_cast<int32_t>(character);
    }
    // Above ASCII the code is found by searching the table: 0xE9 is at 0x82. Control characters
    // below 0x20 and 0x7F don't match the range above.
    for (int32_t code = 0x80; code < CONSOLE_FONT_CODES; ++code) {
        if (CP437_UNICODE[code] == character) {
            return code;
        }
    }
    return -1;
}

}  // namespace

size_t translate_text(const char* utf8, uint8_t* codes, size_t capacity)
{
    size_t count = 0;
    // Each character gives at most one code. Those without one are skipped, and text beyond
    // capacity is dropped.
    while (*utf8 != '\0' && count < capacity) {
        int32_t code = cp437_code(next_character(utf8));
        if (code >= 0) {
            codes[count++] = static_cast<uint8_t>(code);
        }
    }
    return count;
}
