#include "backends/terminal/term_keys.h"

#include "pc/keyboard.h"
#include "pc/pc.h"

namespace {

// The terminal's own bytes: ESC starts its sequences (and is the Esc key alone),
// DEL is what most terminals send for Backspace.
constexpr uint8_t ESC_BYTE = 0x1B;
constexpr uint8_t DEL_BYTE = 0x7F;

// A key a sequence names: pc_key::count for none.
constexpr pc_key NO_KEY = pc_key::count;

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

void set_codes(console_key* key, const key_codes& codes)
{
    key->codes[0] = codes.code[0];
    key->codes[1] = codes.code[1];
    key->count = codes.count;
}

// A named key with xterm's modifier parameter, as the PC's codes.
void set_named(console_key* key, pc_key name, int32_t modifier_param)
{
    if (name == NO_KEY) {
        set_none(key);
        return;
    }
    const int32_t bits = modifier_param > 1 ? modifier_param - 1 : 0;
    const uint32_t modifiers = ((bits & MOD_SHIFT) != 0 ? KEY_SHIFT : 0) | ((bits & MOD_CTRL) != 0 ? KEY_CTRL : 0) |
                               ((bits & MOD_ALT) != 0 ? KEY_ALT : 0);
    set_codes(key, pc_key_codes(name, modifiers, false));
}

// The final letters shared by CSI and SS3: arrows, Home, End, keypad centre, F1-F4.
pc_key final_letter_key(uint8_t letter)
{
    switch (letter) {
    case 'A': return pc_key::up;
    case 'B': return pc_key::down;
    case 'C': return pc_key::right;
    case 'D': return pc_key::left;
    case 'H': return pc_key::home;
    case 'F': return pc_key::end;
    case 'E': return pc_key::center;
    case 'P': return pc_key::f1;
    case 'Q': return pc_key::f2;
    case 'R': return pc_key::f3;
    case 'S': return pc_key::f4;
    default: return NO_KEY;
    }
}

// VT220 numbered keys, CSI n ~ (with the rxvt and old xterm numbers).
pc_key numbered_key(int32_t number)
{
    switch (number) {
    case 1: case 7: return pc_key::home;
    case 2: return pc_key::insert;
    case 3: return pc_key::del;
    case 4: case 8: return pc_key::end;
    case 5: return pc_key::page_up;
    case 6: return pc_key::page_down;
    case 11: return pc_key::f1;
    case 12: return pc_key::f2;
    case 13: return pc_key::f3;
    case 14: return pc_key::f4;
    case 15: return pc_key::f5;
    case 17: return pc_key::f6;
    case 18: return pc_key::f7;
    case 19: return pc_key::f8;
    case 20: return pc_key::f9;
    case 21: return pc_key::f10;
    case 23: return pc_key::f11;
    case 24: return pc_key::f12;
    default: return NO_KEY;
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
        set_named(key, letter >= 'A' && letter <= 'E' ? static_cast<pc_key>(static_cast<int32_t>(pc_key::f1) + (letter - 'A'))
                                                      : NO_KEY, 1);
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
            set_named(key, pc_key::tab, 1 + MOD_SHIFT);   // back tab: Shift+Tab
        } else if (c >= 'a' && c <= 'd') {
            set_named(key, final_letter_key(static_cast<uint8_t>(c - 'a' + 'A')), 1 + MOD_SHIFT);   // rxvt
        } else if (first <= 1) {
            set_named(key, final_letter_key(c), modifier);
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
        set_named(key, final_letter_key(static_cast<uint8_t>(c - 'a' + 'A')), 1 + MOD_CTRL);   // rxvt
    } else if (final_letter_key(c) != NO_KEY) {
        set_named(key, final_letter_key(c), modifier);
    } else if (keypad_char(c) != 0) {
        set_char(key, keypad_char(c));
    }
    return i + 1;
}

// Alt with a character key: the PC key that sends that byte, in its Alt form;
// any other byte gives nothing.
void set_alt(console_key* key, uint8_t typed)
{
    pc_key pressed = NO_KEY;
    if (typed >= 'A' && typed <= 'Z') {
        typed = static_cast<uint8_t>(typed - 'A' + 'a');
    }
    if (typed >= 'a' && typed <= 'z') {
        pressed = letter_key(typed - 'a');
    } else if (typed >= '0' && typed <= '9') {
        pressed = digit_key(typed - '0');
    } else if (typed == KEY_TAB) {
        pressed = pc_key::tab;
    } else if (typed == DEL_BYTE || typed == KEY_BACKSPACE) {
        pressed = pc_key::backspace;
    } else if (typed == KEY_SPACE) {
        pressed = pc_key::space;
    } else if (typed == KEY_ENTER) {
        pressed = pc_key::enter;
    }
    set_named(key, pressed, 1 + MOD_ALT);
}

}  // namespace

int32_t decode_key(const uint8_t* bytes, int32_t length, bool more_coming, console_key* key)
{
    set_none(key);
    if (length <= 0) {
        return 0;
    }
    if (bytes[0] == 0) {
        // Ctrl+@ (Ctrl+2, Ctrl+Space) sends a NUL byte: the PC's Ctrl+2.
        set_codes(key, pc_key_codes(pc_key::digit_2, KEY_CTRL, false));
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
        set_alt(key, bytes[1]);   // Alt with a key: ESC before its byte
        return 2;
    }
}
