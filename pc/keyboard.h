// The PC's keyboard as one table: every key a backend can deliver, the console
// codes it gives plain and with Shift, Ctrl or Alt (built from pc.h's constants),
// its name in a key script, and the code page 437 and UTF-8 helpers. A backend
// turns its own event into (key, modifiers, NumLock) and asks the table for the
// codes; the key-script parser and writer take the names from here.
//
// What is not modelled: Alt with the keypad's digits types a character by its
// number on a PC; here that gives nothing. Where the BIOS gives an extended code
// for Alt or Ctrl with Esc, Enter, Tab or Backspace, this table keeps the plain
// character code, as the program always has (Alt+Enter is the window's and the
// page's full screen, decided before the table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a key gives the console: nothing (count 0), one character code, or
// KEY_EXTENDED and a scan code.
struct key_codes {
    uint8_t count;
    uint8_t code[2];
    bool operator==(const key_codes&) const = default;
};

// The modifiers held, as bits. When several are held, Alt is read first, then
// Ctrl, then Shift: a PC key has one code for each.
constexpr uint32_t KEY_SHIFT = 1;
constexpr uint32_t KEY_CTRL = 2;
constexpr uint32_t KEY_ALT = 4;   // the left Alt; the right one (AltGr) types the layout's characters

// The keys of a PC keyboard, in the table's order.
enum class pc_key : uint8_t {
    // The cursor and edit keys (the grey ones, and the keypad's with NumLock off;
    // center is keypad 5 then).
    up, down, left, right, home, end, page_up, page_down, insert, del, center,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    escape, enter, tab, backspace, space,
    // The letter keys, by their place on a US keyboard, and the top row's digits.
    a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    digit_0, digit_1, digit_2, digit_3, digit_4, digit_5, digit_6, digit_7, digit_8, digit_9,
    // The keypad: a digit with NumLock on, its cursor key with it off
    // (keypad_gives_digits in pc.h); its operators type themselves.
    keypad_0, keypad_1, keypad_2, keypad_3, keypad_4, keypad_5, keypad_6, keypad_7, keypad_8, keypad_9,
    keypad_point, keypad_plus, keypad_minus, keypad_star, keypad_slash, keypad_enter,
    count
};

constexpr int32_t PC_KEY_COUNT = static_cast<int32_t>(pc_key::count);

// The n-th letter key (0 for A) and digit key.
constexpr pc_key letter_key(int32_t n)
{
    return static_cast<pc_key>(static_cast<int32_t>(pc_key::a) + n);
}

constexpr pc_key digit_key(int32_t n)
{
    return static_cast<pc_key>(static_cast<int32_t>(pc_key::digit_0) + n);
}

constexpr pc_key keypad_digit_key(int32_t n)
{
    return static_cast<pc_key>(static_cast<int32_t>(pc_key::keypad_0) + n);
}

// The codes key gives with these modifiers held and NumLock as it is.
key_codes pc_key_codes(pc_key key, uint32_t modifiers, bool num_lock);

// A typed character (a Unicode scalar value) as its code, when code page 437
// has it and it is printable (space to '~', and 80h up); nothing otherwise.
key_codes character_codes(uint32_t character);

// The code page 437 code that shows character, -1 when there is none. Control
// characters have none: a key that gives one is in the table.
int32_t cp437_code(uint32_t character);

// The UTF-8 character at text, and text moved past it; U+FFFD for a broken one
// (text then moved past its lead byte only). text must not be at its end.
constexpr uint32_t UTF8_BROKEN = 0xFFFD;
uint32_t utf8_next(const char*& text, const char* end);

// ----- Key-script names (the language is in pc/key_script.h).

// Whether two words of a key script are the same, the case of ASCII letters aside.
bool same_key_word(std::string_view a, std::string_view b);

// The codes a key name gives ("Up", "F1", "Esc", "Ctrl+Left", "Alt+X",
// "Shift+F5", ...), matched without regard to case; false for no such name.
bool key_name_codes(std::string_view name, key_codes& codes);

// The token that types the codes at the start of codes[0, count) (count > 0),
// which key_name_codes or the script's other tokens read back to the same
// codes: the key's name for an extended pair ("0 72" is "Up"), a printable
// character as itself, a named character ("Esc", "Space", "Ctrl+C"), else "#N"
// for the first code alone. Returns how many codes the token types (1 or 2).
size_t key_script_token(const uint8_t* codes, size_t count, std::string& token);
