// The PC's own numbers, each written once: the codes its console gives for keys,
// the video modes the program sets, and the VGA's retrace rate. The program, every
// backend, the key-script parser and the recorders all take them from here.
#pragma once

#include <cstdint>

// ----- Console codes: an ordinary key gives its character code.

constexpr uint8_t KEY_EXTENDED = 0;   // the next code read is an extended key's scan code
constexpr uint8_t KEY_CTRL_A = 1;     // Ctrl with a letter: 1 for A .. 26 for Z (Ctrl+C is 3)
constexpr uint8_t KEY_CTRL_6 = 30;    // Ctrl+6 (Ctrl+^): the record separator
constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESC = 27;
constexpr uint8_t KEY_SPACE = 32;

// ----- Scan codes: an extended key gives KEY_EXTENDED, then one of these.
// The BIOS gives each key its own code with Shift, Ctrl or Alt held; the cursor
// keys give the same code with Shift as without.

constexpr uint8_t SCAN_CTRL_AT = 0x03;    // Ctrl+@ (Ctrl+2): the NUL character, as an extended key
constexpr uint8_t SCAN_SHIFT_TAB = 0x0F;

constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PGUP = 0x49;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_CENTER = 0x4C;     // keypad 5 with NumLock off
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PGDN = 0x51;
constexpr uint8_t SCAN_INS = 0x52;
constexpr uint8_t SCAN_DEL = 0x53;

constexpr uint8_t SCAN_CTRL_LEFT = 0x73;
constexpr uint8_t SCAN_CTRL_RIGHT = 0x74;
constexpr uint8_t SCAN_CTRL_END = 0x75;
constexpr uint8_t SCAN_CTRL_PGDN = 0x76;
constexpr uint8_t SCAN_CTRL_HOME = 0x77;
constexpr uint8_t SCAN_CTRL_PGUP = 0x84;
constexpr uint8_t SCAN_CTRL_UP = 0x8D;
constexpr uint8_t SCAN_CTRL_CENTER = 0x8F;
constexpr uint8_t SCAN_CTRL_DOWN = 0x91;
constexpr uint8_t SCAN_CTRL_INS = 0x92;
constexpr uint8_t SCAN_CTRL_DEL = 0x93;

constexpr uint8_t SCAN_ALT_HOME = 0x97;
constexpr uint8_t SCAN_ALT_UP = 0x98;
constexpr uint8_t SCAN_ALT_PGUP = 0x99;
constexpr uint8_t SCAN_ALT_LEFT = 0x9B;
constexpr uint8_t SCAN_ALT_RIGHT = 0x9D;
constexpr uint8_t SCAN_ALT_END = 0x9F;
constexpr uint8_t SCAN_ALT_DOWN = 0xA0;
constexpr uint8_t SCAN_ALT_PGDN = 0xA1;
constexpr uint8_t SCAN_ALT_INS = 0xA2;
constexpr uint8_t SCAN_ALT_DEL = 0xA3;

// F1..F10 are ten codes in a row in each of the four sets; F11 and F12 came
// later, with the 101-key keyboard, and have codes of their own.
constexpr uint8_t SCAN_F1 = 0x3B;
constexpr uint8_t SCAN_SHIFT_F1 = 0x54;
constexpr uint8_t SCAN_CTRL_F1 = 0x5E;
constexpr uint8_t SCAN_ALT_F1 = 0x68;
constexpr uint8_t SCAN_F11 = 0x85;
constexpr uint8_t SCAN_F12 = 0x86;
constexpr uint8_t SCAN_SHIFT_F11 = 0x87;
constexpr uint8_t SCAN_SHIFT_F12 = 0x88;
constexpr uint8_t SCAN_CTRL_F11 = 0x89;
constexpr uint8_t SCAN_CTRL_F12 = 0x8A;
constexpr uint8_t SCAN_ALT_F11 = 0x8B;
constexpr uint8_t SCAN_ALT_F12 = 0x8C;

// Fn's code, n from 1 to 12, in the set whose F1 is f1 and whose F11 is f11.
constexpr uint8_t scan_function_key(int32_t n, uint8_t f1 = SCAN_F1, uint8_t f11 = SCAN_F11)
{
    return static_cast<uint8_t>(n <= 10 ? f1 + (n - 1) : f11 + (n - 11));
}

// Alt with a letter gives the letter key's own scan code, in the keyboard's
// rows (Q W E R T Y ... from 10h, A S D F ... from 1Eh, Z X C V ... from 2Ch);
// indexed by the letter, 'a' first.
constexpr uint8_t SCAN_ALT_LETTER[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,   // a..m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,   // n..z
};

// Alt with a digit on the main keys: 78h for 1 .. 80h for 9, then 81h for 0, as
// the keys lie on the top row; indexed by the digit.
constexpr uint8_t SCAN_ALT_DIGIT[10] = {0x81, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80};

// The keypad gives digits with NumLock on and its cursor keys with NumLock off;
// Shift turns it the other way for as long as it is held.
constexpr bool keypad_gives_digits(bool num_lock, bool shift)
{
    return num_lock != shift;
}

// ----- Video modes (int 10h function 00h).

constexpr uint8_t VIDEO_MODE_GRAPHICS = 0x13;   // 320 x 200, 256 colours, linear
constexpr uint8_t VIDEO_MODE_TEXT = 0x03;       // 80 x 25 colour text

// ----- The vertical retrace in mode 13h.
// The card sends 800 dot clocks a line and 449 lines a frame at a 25.175 MHz dot
// clock: a retrace every 359,200 / 25,175,000 s, 70.086 times a second. As a
// fraction in lowest terms the period is 1796 / 125,875 s: 125,875 retraces
// take exactly 1796 seconds, which lets a clock count whole spans of them
// without ever drifting or overflowing.

constexpr int64_t VGA_DOT_CLOCK_HZ = 25175000;
constexpr int64_t VGA_DOTS_PER_FRAME = 800 * 449;
constexpr int64_t RETRACE_SPAN_SECONDS = 1796;
constexpr int64_t RETRACES_PER_SPAN = 125875;
constexpr double RETRACE_HZ = static_cast<double>(VGA_DOT_CLOCK_HZ) / static_cast<double>(VGA_DOTS_PER_FRAME);

static_assert(VGA_DOTS_PER_FRAME * RETRACES_PER_SPAN == RETRACE_SPAN_SECONDS * VGA_DOT_CLOCK_HZ,
              "the span is a whole number of retraces and of seconds");
