#include "backends/terminal/term_keys.h"

#include "pc/pc.h"

namespace {

// The terminal's own bytes: ESC starts its sequences (and is the Esc key alone),
// DEL is what most terminals send for Backspace.
constexpr uint8_t ESC_BYTE = 0x1B;
constexpr uint8_t DEL_BYTE = 0x7F;

// The keys a terminal reports by sequence, and the scan codes a PC keyboard
// gives for them plain, with Shift, with Ctrl and with Alt (0: no code).
enum named_key : uint8_t {
    NK_UP, NK_DOWN, NK_LEFT, NK_RIGHT, NK_HOME, NK_END, NK_PGUP, NK_PGDN, NK_INS, NK_DEL,
    NK_CENTER, NK_BACKTAB,
    NK_F1, NK_F2, NK_F3, NK_F4, NK_F5, NK_F6, NK_F7, NK_F8, NK_F9, NK_F10, NK_F11, NK_F12,
    NK_COUNT, NK_NONE = NK_COUNT
};

struct scan_codes {
    uint8_t plain, shift, ctrl, alt;
};

constexpr scan_codes function_key(int32_t n)
{
    return {scan_function_key(n), scan_function_key(n, SCAN_SHIFT_F1, SCAN_SHIFT_F11),
            scan_function_key(n, SCAN_CTRL_F1, SCAN_CTRL_F11), scan_function_key(n, SCAN_ALT_F1, SCAN_ALT_F11)};
}

constexpr scan_codes SCAN_CODES[NK_COUNT] = {
    {SCAN_UP, SCAN_UP, SCAN_CTRL_UP, SCAN_ALT_UP},
    {SCAN_DOWN, SCAN_DOWN, SCAN_CTRL_DOWN, SCAN_ALT_DOWN},
    {SCAN_LEFT, SCAN_LEFT, SCAN_CTRL_LEFT, SCAN_ALT_LEFT},
    {SCAN_RIGHT, SCAN_RIGHT, SCAN_CTRL_RIGHT, SCAN_ALT_RIGHT},
    {SCAN_HOME, SCAN_HOME, SCAN_CTRL_HOME, SCAN_ALT_HOME},
    {SCAN_END, SCAN_END, SCAN_CTRL_END, SCAN_ALT_END},
    {SCAN_PGUP, SCAN_PGUP, SCAN_CTRL_PGUP, SCAN_ALT_PGUP},
    {SCAN_PGDN, SCAN_PGDN, SCAN_CTRL_PGDN, SCAN_ALT_PGDN},
    {SCAN_INS, SCAN_INS, SCAN_CTRL_INS, SCAN_ALT_INS},
    {SCAN_DEL, SCAN_DEL, SCAN_CTRL_DEL, SCAN_ALT_DEL},
    {SCAN_CENTER, SCAN_CENTER, SCAN_CTRL_CENTER, 0},
    {SCAN_SHIFT_TAB, SCAN_SHIFT_TAB, 0, 0},
    function_key(1), function_key(2), function_key(3), function_key(4),  function_key(5),  function_key(6),
    function_key(7), function_key(8), function_key(9), function_key(10), function_key(11), function_key(12),
};

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
constexpr int32_t MOD_SHIFT = 1;
constexpr int32_t MOD_ALT = 2 | 8;
constexpr int32_t MOD_CTRL = 4;

void set_none(console_key* key)
{
    key->count = 0;
}

void set_char(console_key* key, uint8_t code)
{
    key->codes[0] = code;
    key->count = 1;
}

// A PC keyboard reports one modifier: Ctrl before Alt before Shift.
void set_named(console_key* key, named_key name, int32_t modifier_param)
{
    if (name == NK_NONE) {
        set_none(key);
        return;
    }
    int32_t bits = modifier_param > 1 ? modifier_param - 1 : 0;
    const scan_codes& codes = SCAN_CODES[name];
    uint8_t scan = codes.plain;
    if ((bits & MOD_CTRL) != 0) {
        scan = codes.ctrl;
    } else if ((bits & MOD_ALT) != 0) {
        scan = codes.alt;
    } else if ((bits & MOD_SHIFT) != 0) {
        scan = codes.shift;
    }
    if (scan == 0) {
        set_none(key);
        return;
    }
    key->codes[0] = KEY_EXTENDED;
    key->codes[1] = scan;
    key->count = 2;
}

// The final letters shared by CSI and SS3: arrows, Home, End, keypad centre, F1-F4.
named_key letter_key(uint8_t letter)
{
    switch (letter) {
    case 'A': return NK_UP;
    case 'B': return NK_DOWN;
    case 'C': return NK_RIGHT;
    case 'D': return NK_LEFT;
    case 'H': return NK_HOME;
    case 'F': return NK_END;
    case 'E': return NK_CENTER;
    case 'P': return NK_F1;
    case 'Q': return NK_F2;
    case 'R': return NK_F3;
    case 'S': return NK_F4;
    default: return NK_NONE;
    }
}

// VT220 numbered keys, CSI n ~ (with the rxvt and old xterm numbers).
named_key numbered_key(int32_t number)
{
    switch (number) {
    case 1: case 7: return NK_HOME;
    case 2: return NK_INS;
    case 3: return NK_DEL;
    case 4: case 8: return NK_END;
    case 5: return NK_PGUP;
    case 6: return NK_PGDN;
    case 11: return NK_F1;
    case 12: return NK_F2;
    case 13: return NK_F3;
    case 14: return NK_F4;
    case 15: return NK_F5;
    case 17: return NK_F6;
    case 18: return NK_F7;
    case 19: return NK_F8;
    case 20: return NK_F9;
    case 21: return NK_F10;
    case 23: return NK_F11;
    case 24: return NK_F12;
    default: return NK_NONE;
    }
}

// The keypad in application mode (SS3 p..y and friends) types its characters.
uint8_t keypad_char(uint8_t letter)
{
    if (letter >= 'p' && letter <= 'y') {
        return static_cast<uint8_t>('0' + (letter - 'p'));
    }
    switch (letter) {
    case 'n': return '.';
    case 'k': return '+';
    case 'm': return '-';
    case 'j': return '*';
    case 'o': return '/';
    case 'l': return ',';
    case 'X': return '=';
    case 'M': return KEY_ENTER;
    default: return 0;
    }
}

// Up to two numeric parameters "a;b"; anything else (private markers, a third
// number) makes the sequence one we do not know.
bool read_params(const uint8_t* params, int32_t length, int32_t* first, int32_t* second)
{
    int32_t values[2] = {0, 0};
    bool present[2] = {false, false};
    int32_t index = 0;
    for (int32_t i = 0; i < length; ++i) {
        uint8_t c = params[i];
        if (c == ';') {
            if (++index > 1) {
                return false;
            }
        } else if (c >= '0' && c <= '9') {
            if (values[index] < 1000) {   // a longer number means nothing here either
                values[index] = values[index] * 10 + (c - '0');
            }
            present[index] = true;
        } else {
            return false;
        }
    }
    *first = present[0] ? values[0] : -1;
    *second = present[1] ? values[1] : 1;
    return true;
}

// CSI: ESC [ parameters intermediates final. Also the linux console's F1-F5,
// ESC [ [ A..E, and rxvt's modified numbered keys ending in ^ $ @.
int32_t decode_csi(const uint8_t* bytes, int32_t length, bool more_coming, console_key* key)
{
    set_none(key);
    if (length >= 3 && bytes[2] == '[') {
        if (length < 4) {
            return more_coming ? 0 : length;
        }
        uint8_t letter = bytes[3];
        set_named(key, letter >= 'A' && letter <= 'E' ? static_cast<named_key>(NK_F1 + (letter - 'A'))
                                                      : NK_NONE, 1);
        return 4;
    }
    int32_t i = 2;
    while (i < length && i < KEY_SEQUENCE_MAX) {
        uint8_t c = bytes[i];
        bool rxvt_shift = c == '$' && i > 2 && bytes[i - 1] >= '0' && bytes[i - 1] <= '9';
        if (c >= 0x30 && c <= 0x3F && !rxvt_shift) {
            ++i;
            continue;
        }
        if (c >= 0x20 && c <= 0x2F && !rxvt_shift) {
            ++i;   // an intermediate byte: no key of ours has one, so it ends unknown
            continue;
        }
        if ((c < 0x40 || c > 0x7E) && !rxvt_shift) {
            return i;   // broken off by a control or non-ASCII byte: drop what came
        }
        int32_t first = 0;
        int32_t modifier = 1;
        bool plain_params = true;
        for (int32_t p = 2; p < i; ++p) {
            plain_params = plain_params && bytes[p] >= 0x30 && bytes[p] <= 0x3F;
        }
        if (!plain_params || !read_params(bytes + 2, i - 2, &first, &modifier)) {
            return i + 1;
        }
        if (c == '~' || c == '^' || c == '$' || c == '@') {
            if (c == '^') {
                modifier = 1 + MOD_CTRL;
            } else if (c == '$') {
                modifier = 1 + MOD_SHIFT;
            } else if (c == '@') {
                modifier = 1 + MOD_CTRL + MOD_SHIFT;
            }
            set_named(key, numbered_key(first), modifier);
        } else if (c == 'Z') {
            set_named(key, NK_BACKTAB, 1);
        } else if (c >= 'a' && c <= 'd') {
            set_named(key, letter_key(static_cast<uint8_t>(c - 'a' + 'A')), 1 + MOD_SHIFT);   // rxvt
        } else if (first <= 1) {
            set_named(key, letter_key(c), modifier);
        }
        return i + 1;
    }
    if (i >= KEY_SEQUENCE_MAX) {
        return i;
    }
    return more_coming ? 0 : length;
}

// SS3: ESC O final, optionally with a modifier digit before it.
int32_t decode_ss3(const uint8_t* bytes, int32_t length, bool more_coming, console_key* key)
{
    set_none(key);
    int32_t i = 2;
    int32_t modifier = 1;
    while (i < length && i < KEY_SEQUENCE_MAX && bytes[i] >= '0' && bytes[i] <= '9') {
        modifier = bytes[i] - '0';
        ++i;
    }
    if (i >= KEY_SEQUENCE_MAX) {
        return i;
    }
    if (i >= length) {
        return more_coming ? 0 : length;
    }
    uint8_t c = bytes[i];
    if (c < 0x40 || c > 0x7E) {
        return i;
    }
    if (c >= 'a' && c <= 'd') {
        set_named(key, letter_key(static_cast<uint8_t>(c - 'a' + 'A')), 1 + MOD_CTRL);   // rxvt
    } else if (letter_key(c) != NK_NONE) {
        set_named(key, letter_key(c), modifier);
    } else if (keypad_char(c) != 0) {
        set_char(key, keypad_char(c));
    }
    return i + 1;
}

}  // namespace

int32_t decode_key(const uint8_t* bytes, int32_t length, bool more_coming, console_key* key)
{
    set_none(key);
    if (length <= 0) {
        return 0;
    }
    if (bytes[0] == 0) {
        // Ctrl+@ (Ctrl+2, Ctrl+Space) sends a NUL byte; the PC gives it as 0, 3.
        key->codes[0] = KEY_EXTENDED;
        key->codes[1] = SCAN_CTRL_AT;
        key->count = 2;
        return 1;
    }
    if (bytes[0] != ESC_BYTE) {
        // Backspace sends DEL on most terminals; the PC's Backspace is 8.
        set_char(key, bytes[0] == DEL_BYTE ? KEY_BACKSPACE : bytes[0]);
        return 1;
    }
    if (length == 1) {
        if (more_coming) {
            return 0;
        }
        set_char(key, KEY_ESC);
        return 1;
    }
    switch (bytes[1]) {
    case '[':
        return decode_csi(bytes, length, more_coming, key);
    case 'O':
        return decode_ss3(bytes, length, more_coming, key);
    case ESC_BYTE:
        set_char(key, KEY_ESC);   // Esc, then whatever the next Esc starts
        return 1;
    default:
        return 2;   // Alt with a character: no DOS code of ours
    }
}
