/*
 * Turns a key press in the Win32 window into console codes through two calls that have to agree. A
 * key is looked up by scan code and extended bit, first in a table and then in the letter and
 * digit rows. The key-down call answers for keys that type no character and for Ctrl or Alt
 * combinations. The character call handles the rest and refuses by the same tests what the first
 * has given, so no press counts twice. The one piece of state, a pending high surrogate, is kept
 * by the caller.
 */
#include "backends/win32/win32_keys.h"

namespace {

struct scan_key {
    uint8_t scan;
    bool extended;
    pc_key key;
};

// Set 1's codes of the keys the PC has, by their place on a US keyboard.
constexpr scan_key SCAN_KEYS[] = {
    {0x01, false, pc_key::escape},    {0x0E, false, pc_key::backspace}, {0x0F, false, pc_key::tab},
    {0x1C, false, pc_key::enter},     {0x39, false, pc_key::space},
    {0x3B, false, pc_key::f1},  {0x3C, false, pc_key::f2},  {0x3D, false, pc_key::f3},  {0x3E, false, pc_key::f4},
    {0x3F, false, pc_key::f5},  {0x40, false, pc_key::f6},  {0x41, false, pc_key::f7},  {0x42, false, pc_key::f8},
    {0x43, false, pc_key::f9},  {0x44, false, pc_key::f10}, {0x57, false, pc_key::f11}, {0x58, false, pc_key::f12},
    {0x47, true, pc_key::home},       {0x48, true, pc_key::up},         {0x49, true, pc_key::page_up},
    {0x4B, true, pc_key::left},       {0x4D, true, pc_key::right},      {0x4F, true, pc_key::end},
    {0x50, true, pc_key::down},       {0x51, true, pc_key::page_down},  {0x52, true, pc_key::insert},
    {0x53, true, pc_key::del},
    {0x47, false, pc_key::keypad_7},  {0x48, false, pc_key::keypad_8},  {0x49, false, pc_key::keypad_9},
    {0x4B, false, pc_key::keypad_4},  {0x4C, false, pc_key::keypad_5},  {0x4D, false, pc_key::keypad_6},
    {0x4F, false, pc_key::keypad_1},  {0x50, false, pc_key::keypad_2},  {0x51, false, pc_key::keypad_3},
    {0x52, false, pc_key::keypad_0},  {0x53, false, pc_key::keypad_point},
    {0x4E, false, pc_key::keypad_plus}, {0x4A, false, pc_key::keypad_minus}, {0x37, false, pc_key::keypad_star},
    {0x35, true, pc_key::keypad_slash}, {0x1C, true, pc_key::keypad_enter},
};

// The letters' rows and the digits' row, left to right.
constexpr char LETTER_ROWS[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr uint8_t LETTER_ROW_START[] = {0x10, 0x1E, 0x2C};
constexpr uint8_t DIGIT_ROW_START = 0x02;   // 1..9, then 0

bool letter_or_digit(uint32_t scan_code, pc_key& key)
{
    // Code 0x02 gives (0 + 1) % 10 = 1; code 0x0B, at the right end, gives 10 % 10 = 0.
    if (scan_code >= DIGIT_ROW_START && scan_code < DIGIT_ROW_START + 10u) {
        key = digit_key(static_cast<int32_t>((scan_code - DIGIT_ROW_START + 1) % 10));
        return true;
    }
    for (size_t row = 0; row < sizeof LETTER_ROW_START; ++row) {
        for (uint32_t i = 0; LETTER_ROWS[row][i] != '\0'; ++i) {
            // Code 0x20 is 0x1E + 2, the third letter of the middle row: d.
            if (scan_code == LETTER_ROW_START[row] + i) {
                key = letter_key(LETTER_ROWS[row][i] - 'a');
                return true;
            }
        }
    }
    return false;
}

bool is_keypad(pc_key key)
{
    // Holds only while pc_key lists the keypad keys in one run between these two.
    return key >= pc_key::keypad_0 && key <= pc_key::keypad_enter;
}

bool types_character(pc_key key)
{
    return key == pc_key::space || (key >= pc_key::a && key <= pc_key::digit_9);
}

}  // namespace

bool win32_scan_key(uint32_t scan_code, bool extended, pc_key& key)
{
    for (const scan_key& row : SCAN_KEYS) {
        // The extended bit has to match too: 0x47 is Home with it and keypad 7 without.
        if (row.scan == scan_code && row.extended == extended) {
            key = row.key;
            return true;
        }
    }
    return !extended && letter_or_digit(scan_code, key);
}

win32_key_codes win32_key_down(uint32_t scan_code, bool extended, uint32_t modifiers, bool num_lock)
{
    pc_key key;
    // Punctuation keys are in neither table and end here; their characters still arrive through
    // win32_character.
    if (!win32_scan_key(scan_code, extended, key)) {
        return {0, {0, 0}};
    }
    if (types_character(key) && (modifiers & (KEY_CTRL | KEY_ALT)) == 0) {
        return {0, {0, 0}};   // WM_CHAR brings the layout's character
    }
    const key_codes codes = pc_key_codes(key, modifiers, num_lock);
    return {codes.count, {codes.code[0], codes.code[1]}};
}

size_t win32_character(uint32_t unit, uint32_t scan_code, bool extended, uint32_t modifiers, uint32_t& high,
                       uint8_t* codes)
{
    pc_key key;
    // A key that isn't found passes this test, which lets punctuation through; key is read only
    // after a successful lookup. Dropping high keeps half a pair from joining a later character.
    if ((modifiers & (KEY_CTRL | KEY_ALT)) != 0 ||
        (win32_scan_key(scan_code, extended, key) && (is_keypad(key) || !types_character(key)))) {
        high = 0;
        return 0;
    }
    if (unit >= 0xD800 && unit < 0xDC00) {
        high = unit;
        return 0;
    }
    uint32_t character = unit;
    if (unit >= 0xDC00 && unit < 0xE000) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low half with
        // nothing pending counts as broken.
        character = high != 0 ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : UTF8_BROKEN;
    }
    // Any unit but a high surrogate ends the pair, so an unmatched high half is forgotten.
    high = 0;
    const key_codes typed = character_codes(character);
    if (typed.count != 1) {
        return 0;
    }
    codes[0] = typed.code[0];
    return 1;
}
