/*
 * Turns PC keys, typed characters and key names into the one or two codes a program reads, and
 * codes back into names. The named keys' codes come from one table, ROWS, built at compile time
 * and indexed by pc_key, with a plain, Shift, Ctrl and Alt form in each row. pc_key_codes picks a
 * row and form from a key press and key_name_codes from a script's word, while key_script_token
 * searches the same table in reverse, so names written can be read back. Typed characters skip the
 * table: cp437_code finds their code, and utf8_next decodes bytes into the character values it
 * takes.
 */
#include "pc/keyboard.h"

#include <array>

#include "pc/font/console_font.h"
#include "pc/pc.h"

namespace {

constexpr key_codes NOTHING = {0, {0, 0}};

constexpr key_codes character(uint8_t code)
{
    return {1, {code, 0}};
}

constexpr key_codes extended(uint8_t scan_code)
{
    return {2, {KEY_EXTENDED, scan_code}};
}

// One key: its name in a key script (empty: it has none of its own) and its
// codes in each form.
struct key_row {
    std::string_view name;
    key_codes plain, shift, ctrl, alt;
};

// The forms, in the order a key script's writer prefers them.
enum key_form : int32_t { FORM_PLAIN, FORM_SHIFT, FORM_CTRL, FORM_ALT, FORM_COUNT };

// Indexed by key_form, so the two must keep the same order. key_name_codes starts at FORM_SHIFT,
// since the empty plain prefix would match any name.
constexpr std::string_view FORM_PREFIX[FORM_COUNT] = {"", "Shift+", "Ctrl+", "Alt+"};

constexpr const key_codes& form_codes(const key_row& row, int32_t form)
{
    return form == FORM_SHIFT ? row.shift : form == FORM_CTRL ? row.ctrl : form == FORM_ALT ? row.alt : row.plain;
}

// A cursor key keeps its code with Shift.
constexpr key_row cursor(std::string_view name, uint8_t scan, uint8_t ctrl_scan, uint8_t alt_scan)
{
    return {name, extended(scan), extended(scan), extended(ctrl_scan), alt_scan != 0 ? extended(alt_scan) : NOTHING};
}

constexpr key_row function_key(std::string_view name, int32_t n)
{
    return {name, extended(scan_function_key(n)), extended(scan_function_key(n, SCAN_SHIFT_F1, SCAN_SHIFT_F11)),
            extended(scan_function_key(n, SCAN_CTRL_F1, SCAN_CTRL_F11)),
            extended(scan_function_key(n, SCAN_ALT_F1, SCAN_ALT_F11))};
}

// A key that types its character in every form but Alt's.
constexpr key_row same_character(std::string_view name, uint8_t code, key_codes alt)
{
    return {name, character(code), character(code), character(code), alt};
}

constexpr std::string_view LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view DIGITS = "0123456789";
// Indexed by the digit itself, so it begins with the ) of 0 and not the ! of 1; SHIFTED_DIGITS[2]
// is @.
constexpr std::string_view SHIFTED_DIGITS = ")!@#$%^&*(";   // a US keyboard's top row with Shift

constexpr key_row letter(int32_t n)
{
    // n counts from A as 0: 23 gives x, X, Ctrl code 24 and the scan code in SCAN_ALT_LETTER[23],
    // so that table must be in alphabetical order.
    return {LETTERS.substr(static_cast<size_t>(n), 1), character(static_cast<uint8_t>('a' + n)),
            character(static_cast<uint8_t>('A' + n)), character(static_cast<uint8_t>(KEY_CTRL_A + n)),
            extended(SCAN_ALT_LETTER[n])};
}

// Of the digits only 2 (as @) and 6 (as ^) have a Ctrl code.
constexpr key_row digit(int32_t n)
{
    const key_codes ctrl = n == 2 ? extended(SCAN_CTRL_AT) : n == 6 ? character(KEY_CTRL_6) : NOTHING;
    return {DIGITS.substr(static_cast<size_t>(n), 1), character(static_cast<uint8_t>('0' + n)),
            character(static_cast<uint8_t>(SHIFTED_DIGITS[static_cast<size_t>(n)])), ctrl,
            extended(SCAN_ALT_DIGIT[n])};
}

// The keypad's operators type themselves, with Shift too; no Ctrl or Alt code.
constexpr key_row keypad_operator(uint8_t code)
{
    // The empty name keeps these rows out of name searches; in a script + or * is already a
    // one-byte token.
    return {"", character(code), character(code), NOTHING, NOTHING};
}

constexpr std::array<key_row, PC_KEY_COUNT> make_rows()
{
    std::array<key_row, PC_KEY_COUNT> rows{};
    auto set = [&rows](pc_key key, const key_row& row) { rows[static_cast<size_t>(key)] = row; };
    set(pc_key::up, cursor("Up", SCAN_UP, SCAN_CTRL_UP, SCAN_ALT_UP));
    set(pc_key::down, cursor("Down", SCAN_DOWN, SCAN_CTRL_DOWN, SCAN_ALT_DOWN));
    set(pc_key::left, cursor("Left", SCAN_LEFT, SCAN_CTRL_LEFT, SCAN_ALT_LEFT));
    set(pc_key::right, cursor("Right", SCAN_RIGHT, SCAN_CTRL_RIGHT, SCAN_ALT_RIGHT));
    set(pc_key::home, cursor("Home", SCAN_HOME, SCAN_CTRL_HOME, SCAN_ALT_HOME));
    set(pc_key::end, cursor("End", SCAN_END, SCAN_CTRL_END, SCAN_ALT_END));
    set(pc_key::page_up, cursor("PgUp", SCAN_PGUP, SCAN_CTRL_PGUP, SCAN_ALT_PGUP));
    set(pc_key::page_down, cursor("PgDn", SCAN_PGDN, SCAN_CTRL_PGDN, SCAN_ALT_PGDN));
    set(pc_key::insert, cursor("Ins", SCAN_INS, SCAN_CTRL_INS, SCAN_ALT_INS));
    set(pc_key::del, cursor("Del", SCAN_DEL, SCAN_CTRL_DEL, SCAN_ALT_DEL));
    set(pc_key::center, cursor("Center", SCAN_CENTER, SCAN_CTRL_CENTER, 0));
    constexpr std::string_view F_NAMES[12] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                              "F7", "F8", "F9", "F10", "F11", "F12"};
    // Relies on f1 to f12 being consecutive in pc_key; n starts at 1, F_NAMES at 0.
    for (int32_t n = 1; n <= 12; ++n) {
        set(static_cast<pc_key>(static_cast<int32_t>(pc_key::f1) + n - 1), function_key(F_NAMES[n - 1], n));
    }
    set(pc_key::escape, same_character("Esc", KEY_ESC, character(KEY_ESC)));
    set(pc_key::enter, same_character("Enter", KEY_ENTER, NOTHING));
    set(pc_key::tab, {"Tab", character(KEY_TAB), extended(SCAN_SHIFT_TAB), character(KEY_TAB), character(KEY_TAB)});
    set(pc_key::backspace, same_character("Backspace", KEY_BACKSPACE, character(KEY_BACKSPACE)));
    set(pc_key::space, same_character("Space", KEY_SPACE, character(KEY_SPACE)));
    for (int32_t n = 0; n < 26; ++n) {
        set(letter_key(n), letter(n));
    }
    for (int32_t n = 0; n < 10; ++n) {
        set(digit_key(n), digit(n));
    }
    set(pc_key::keypad_plus, keypad_operator('+'));
    set(pc_key::keypad_minus, keypad_operator('-'));
    set(pc_key::keypad_star, keypad_operator('*'));
    set(pc_key::keypad_slash, keypad_operator('/'));
    return rows;   // the keypad's digits, point and Enter are read from other rows
}

constexpr std::array<key_row, PC_KEY_COUNT> ROWS = make_rows();

const key_row& row_of(pc_key key)
{
    return ROWS[static_cast<size_t>(key)];
}

// The keypad's digit keys and point with NumLock off, by the keypad's digit.
constexpr pc_key KEYPAD_CURSOR_KEYS[10] = {
    pc_key::insert, pc_key::end, pc_key::down, pc_key::page_down, pc_key::left,
    pc_key::center, pc_key::right, pc_key::home, pc_key::up, pc_key::page_up,
};

key_codes form_of(const key_row& row, uint32_t modifiers)
{
    // One form wins when several modifiers are held, Alt before Ctrl before Shift: Ctrl+Alt+X
    // gives Alt+X's codes.
    if ((modifiers & KEY_ALT) != 0) {
        return row.alt;
    }
    if ((modifiers & KEY_CTRL) != 0) {
        return row.ctrl;
    }
    return (modifiers & KEY_SHIFT) != 0 ? row.shift : row.plain;
}

// A keypad digit or point: with Alt nothing (a PC reads Alt and keypad digits as
// a character's number), with Ctrl its cursor key's Ctrl code, else a digit or
// the cursor key as NumLock and Shift say.
key_codes keypad_codes(pc_key cursor_key, uint8_t typed, uint32_t modifiers, bool num_lock)
{
    if ((modifiers & KEY_ALT) != 0) {
        return NOTHING;
    }
    if ((modifiers & KEY_CTRL) != 0) {
        return row_of(cursor_key).ctrl;
    }
    if (keypad_gives_digits(num_lock, (modifiers & KEY_SHIFT) != 0)) {
        return character(typed);
    }
    return row_of(cursor_key).plain;
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first named key and form, forms in the writer's order, that gives codes.
bool find_name(const key_codes& codes, std::string& token)
{
    // With the forms in the outer loop, a plain name anywhere in the table beats a modified one:
    // code 13 is Enter and not Ctrl+M, and the pair that Up and Shift+Up share is Up.
    for (int32_t form = 0; form < FORM_COUNT; ++form) {
        for (const key_row& row : ROWS) {
            if (!row.name.empty() && form_codes(row, form) == codes) {
                token.assign(FORM_PREFIX[form]);
                token.append(row.name);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

key_codes pc_key_codes(pc_key key, uint32_t modifiers, bool num_lock)
{
    const int32_t index = static_cast<int32_t>(key);
    // Needs keypad_0 to keypad_9 to be consecutive in pc_key. These keys are handled before the
    // table because NumLock chooses between the digit and its cursor key: 7 or Home.
    const int32_t keypad_digit = index - static_cast<int32_t>(pc_key::keypad_0);
    if (keypad_digit >= 0 && keypad_digit < 10) {
        return keypad_codes(KEYPAD_CURSOR_KEYS[keypad_digit], static_cast<uint8_t>('0' + keypad_digit), modifiers,
                            num_lock);
    }
    if (key == pc_key::keypad_point) {
        return keypad_codes(pc_key::del, '.', modifiers, num_lock);
    }
    if (key == pc_key::keypad_enter) {
        key = pc_key::enter;
    }
    // Must come before row_of, which indexes ROWS without a check.
    if (index < 0 || index >= PC_KEY_COUNT) {
        return NOTHING;
    }
    return form_of(row_of(key), modifiers);
}

bool same_key_word(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

int32_t cp437_code(uint32_t character)
{
    if (character >= 0x20 && character < 0x7F) {
        return static_cast<int32_t>(character);
    }
    // Starting at 0x80 leaves control characters and 0x7F at -1, like any character the upper half
    // lacks; é (U+00E9) is found at 0x82.
    for (int32_t code = 0x80; code < CONSOLE_FONT_CODES; ++code) {
        if (CP437_UNICODE[code] == character) {
            return code;
        }
    }
    return -1;
}

key_codes character_codes(uint32_t typed)
{
    const int32_t code = cp437_code(typed);
    return code >= 0 ? character(static_cast<uint8_t>(code)) : NOTHING;
}

uint32_t utf8_next(const char*& text, const char* end)
{
    // Read without testing end, so text must be before it. The byte is consumed even when broken,
    // so a caller's loop moves on at each call.
    const uint8_t lead = static_cast<uint8_t>(*text++);
    const int32_t more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0) {
        return UTF8_BROKEN;
    }
    // The mask keeps the lead's value bits: 0x1F, 0x0F or 0x07 for one, two or three more bytes.
    // C3 A9 gives 3, then 3 << 6 | 0x29, which is 0xE9.
    uint32_t value = more == 0 ? lead : lead & (0x3Fu >> more);
    for (int32_t i = 0; i < more; ++i) {
        if (text == end || (static_cast<uint8_t>(*text) & 0xC0) != 0x80) {
            return UTF8_BROKEN;   // cut short: the next byte starts a character of its own
        }
        value = value << 6 | (static_cast<uint8_t>(*text) & 0x3Fu);
        ++text;
    }
    return value;
}

bool key_name_codes(std::string_view name, key_codes& codes)
{
    int32_t form = FORM_PLAIN;
    for (int32_t f = FORM_SHIFT; f < FORM_COUNT; ++f) {
        const std::string_view prefix = FORM_PREFIX[f];
        // Strictly longer, so a bare "Shift+" is not stripped. At most one prefix is taken:
        // Ctrl+Shift+Up leaves Shift+Up, which names no row.
        if (name.size() > prefix.size() && same_key_word(name.substr(0, prefix.size()), prefix)) {
            form = f;
            name.remove_prefix(prefix.size());
            break;
        }
    }
    for (const key_row& row : ROWS) {
        if (!row.name.empty() && same_key_word(row.name, name)) {
            codes = form_codes(row, form);
            // A known key may have no codes in this form, as with Ctrl+5; the name is then
            // refused.
            return codes.count > 0;
        }
    }
    return false;
}

size_t key_script_token(const uint8_t* codes, size_t count, std::string& token)
{
    const uint8_t first = codes[0];
    // A lone 0 or a pair with no name falls through to #0 and returns 1, so the caller writes the
    // scan code as a token of its own.
    if (first == KEY_EXTENDED && count >= 2 && find_name(extended(codes[1]), token)) {
        return 2;
    }
    // Space is left out because whitespace separates tokens; find_name gives its name instead.
    if (first > KEY_SPACE && first < 0x7F) {
        token = std::string(1, static_cast<char>(first));
        return 1;
    }
    // Codes with a name use it, such as Esc for 27 or Ctrl+A for 1; the rest become #N, as 200
    // gives #200.
    if (first == KEY_EXTENDED || !find_name(character(first), token)) {
        token = '#' + std::to_string(first);
    }
    return 1;
}
