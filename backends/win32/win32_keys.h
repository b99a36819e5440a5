// The Win32 window's keys as the DOS console's codes. WM_KEYDOWN carries the
// PC's own scan code (set 1, with the E0 prefix as its extended bit), so a key
// is found by its place; keys that type a character are left to WM_CHAR, so
// that the keyboard layout decides it, unless Ctrl or the left Alt is held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/keyboard.h"

// What a key down gives the program: count codes (0: nothing, its character
// follows in WM_CHAR, or a key the PC has not).
struct win32_key_codes {
    uint8_t count;
    uint8_t code[2];
};

// The PC key at scan code (extended: the E0 prefix); false for none.
bool win32_scan_key(uint32_t scan_code, bool extended, pc_key& key);

// A key down: its scan code, whether extended, the modifiers held (KEY_SHIFT,
// KEY_CTRL, KEY_ALT for the left Alt) and NumLock.
win32_key_codes win32_key_down(uint32_t scan_code, bool extended, uint32_t modifiers, bool num_lock);

// A WM_CHAR's UTF-16 unit as code page 437 codes; high is the pending high
// surrogate, kept between calls. Nothing for control characters and for the
// keys win32_key_down has given (the keypad's), nor while Ctrl or the left Alt
// is held. Returns how many codes were written (0 or 1).
size_t win32_character(uint32_t unit, uint32_t scan_code, bool extended, uint32_t modifiers, uint32_t& high,
                       uint8_t* codes);
