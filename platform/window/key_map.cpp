/*
 * Turns SDL key presses and text into the bytes a DOS program reads from the keyboard: one
 * character code, or 0 followed by a scan code. translate_key handles keys that type no character,
 * along with the two window actions, and gives none for the rest. Typed characters go through
 * translate_text instead, which converts UTF-8 to code page 437. text_is_typed tells from the
 * modifiers which presses may count as text, so that one press does not arrive by both ways.
 */
#include "platform/window/key_map.h"

#include "platform/window/font/console_font.h"

namespace {

constexpr uint8_t EXTENDED = 0;

// Matches by SDL scancode, that is by position on the keyboard, whatever the layout prints there.
struct scan_entry {
    SDL_Scancode key;
    uint8_t scan_code;
};

// Keys without a character: 0, then the PC scan code.
constexpr scan_entry EXTENDED_KEYS[] = {
    {SDL_SCANCODE_UP, 72},       {SDL_SCANCODE_DOWN, 80},     {SDL_SCANCODE_LEFT, 75},
    {SDL_SCANCODE_RIGHT, 77},    {SDL_SCANCODE_HOME, 71},     {SDL_SCANCODE_END, 79},
    {SDL_SCANCODE_PAGEUP, 73},   {SDL_SCANCODE_PAGEDOWN, 81}, {SDL_SCANCODE_INSERT, 82},
    {SDL_SCANCODE_DELETE, 83},   {SDL_SCANCODE_F1, 59},       {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},       {SDL_SCANCODE_F4, 62},       {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},       {SDL_SCANCODE_F7, 65},       {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},       {SDL_SCANCODE_F10, 68},      {SDL_SCANCODE_F11, 133},
    {SDL_SCANCODE_F12, 134},
};

// The keypad with NumLock off: the cursor keys printed on it.
constexpr scan_entry KEYPAD_CURSOR_KEYS[] = {
    {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_6, 77}, {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_3, 81}, {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83},
};

// Alt with a letter or digit: 0, then the key's scan code (the digits' codes
// are 120..129 as the BIOS gives them).
constexpr scan_entry ALT_KEYS[] = {
    {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20}, {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_P, 25}, {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32}, {SDL_SCANCODE_F, 33}, {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37}, {SDL_SCANCODE_L, 38}, {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45}, {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_V, 47}, {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49}, {SDL_SCANCODE_M, 50}, {SDL_SCANCODE_1, 120}, {SDL_SCANCODE_2, 121},
    {SDL_SCANCODE_3, 122}, {SDL_SCANCODE_4, 123}, {SDL_SCANCODE_5, 124}, {SDL_SCANCODE_6, 125},
    {SDL_SCANCODE_7, 126}, {SDL_SCANCODE_8, 127}, {SDL_SCANCODE_9, 128}, {SDL_SCANCODE_0, 129},
};

// The array's length is deduced from the table. A result of -1 cannot be mistaken for an entry,
// since scan_code is unsigned.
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

// The up arrow, for example, gives the two bytes 0 and 72.
key_result extended(int32_t scan_code)
{
    return {key_action::codes, 2, {EXTENDED, static_cast<uint8_t>(scan_code)}};
}

// NumLock turns the keypad into digits; Shift turns it back for the moment.
bool keypad_gives_digits(uint16_t modifiers)
{
    bool num_lock = (modifiers & KMOD_NUM) != 0;
    bool shift = (modifiers & KMOD_SHIFT) != 0;
    return num_lock != shift;
}

// Ctrl with a letter of the layout: codes 1..26 (Ctrl+C is 3).
key_result control_key(SDL_Keycode symbol)
{
    // Tests the layout's symbol and not the position, unlike the Alt table. Some results equal a
    // named key's code: Ctrl+H gives 8 like Backspace, Ctrl+M 13 like Return.
    if (symbol >= SDLK_a && symbol <= SDLK_z) {
        return one_code(static_cast<uint8_t>(symbol - SDLK_a + 1));
    }
    return nothing();
}

key_result named_key(const SDL_Keysym& key)
{
    switch (key.scancode) {
    case SDL_SCANCODE_ESCAPE:
        return one_code(27);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return one_code(13);
    case SDL_SCANCODE_BACKSPACE:
        return one_code(8);
    case SDL_SCANCODE_TAB:
        return (key.mod & KMOD_SHIFT) != 0 ? extended(15) : one_code(9);
    default:
        return nothing();
    }
}

}  // namespace

// The order of the tests matters: Alt+Enter has to be caught before named_key, which would return
// 13 for it. Cursor and function keys are looked up before Ctrl and Alt are considered, so those
// modifiers do not alter their codes.
key_result translate_key(const SDL_Keysym& key)
{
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
        // When the keypad gives digits, the digit is left to the text input. With NumLock on and
        // Shift held, keypad 8 is the up arrow again.
        return keypad_gives_digits(key.mod) ? nothing() : extended(scan);
    }
    key_result named = named_key(key);
    if (named.action != key_action::none) {
        return named;
    }
    // Only the left Alt counts here, as the right one is AltGr on many layouts and types
    // characters. It is tested before Ctrl, so Ctrl with left Alt and a letter gives the Alt code.
    if ((key.mod & KMOD_LALT) != 0) {
        int32_t scan = find_scan_code(ALT_KEYS, key.scancode);
        return scan >= 0 ? extended(scan) : nothing();
    }
    if ((key.mod & KMOD_CTRL) != 0) {
        return control_key(key.sym);
    }
    return nothing();
}

// Leaves the right Alt out to agree with translate_key, so characters typed with it alone still
// count as text.
bool text_is_typed(uint16_t modifiers)
{
    return (modifiers & (KMOD_CTRL | KMOD_LALT)) == 0;
}

namespace {

// One UTF-8 sequence at text; advances it. Returns 0xFFFD for a broken one.
uint32_t next_character(const char*& text)
{
    const uint8_t lead = static_cast<uint8_t>(*text++);
    // A continuation byte in the lead position gives -1, and just that one byte is skipped.
    int32_t more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0) {
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 more bytes. For é,
    // C3 A9, that is 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t value = more == 0 ? lead : lead & (0x3F >> more);
    for (int32_t i = 0; i < more; ++i) {
        const uint8_t next = static_cast<uint8_t>(*text);
        // The terminating zero fails this test too, so a sequence cut off by the end of the string
        // is not read past it.
        if ((next & 0xC0) != 0x80) {
            return 0xFFFD;   // cut short: the next byte starts a character of its own
        }
        value = value << 6 | (next & 0x3F);
        ++text;
    }
    return value;
}

// ASCII maps to itself without a search. Other characters are looked for from 0x80 up, so é (0xE9)
// gives 0x82, and -1 means there is no code.
int32_t cp437_code(uint32_t character)
{
    if (character >= 0x20 && character < 0x7F) {
        return static_cast<int32_t>(character);
    }
    for (int32_t code = 0x80; code < CONSOLE_FONT_CODES; ++code) {
        if (CP437_UNICODE[code] == character) {
            return code;
        }
    }
    return -1;
}

}  // namespace

// Characters without a code are dropped and take no room: é followed by € stores 0x82 and returns
// 1. Output stops at capacity, and no terminating zero is written, so the caller must use the
// count.
size_t translate_text(const char* utf8, uint8_t* codes, size_t capacity)
{
    size_t count = 0;
    while (*utf8 != '\0' && count < capacity) {
        int32_t code = cp437_code(next_character(utf8));
        if (code >= 0) {
            codes[count++] = static_cast<uint8_t>(code);
        }
    }
    return count;
}
