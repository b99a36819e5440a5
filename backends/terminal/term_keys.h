// The bytes a terminal sends for a key, as the DOS console's codes: characters as
// themselves, the keys a sequence names (and Alt, sent as ESC before a letter or
// digit) as the PC key whose codes pc/keyboard.h gives.
#pragma once

#include <cstdint>

// One decoded key: no code (a sequence that means nothing here), one character
// code, or 0 and a scan code.
struct console_key {
    uint8_t codes[2];
    int32_t count;
};

// A sequence still unfinished after this many bytes is not a key: it is dropped.
constexpr int32_t KEY_SEQUENCE_MAX = 32;

// Decodes the key at the start of bytes[0, length). Returns how many bytes it
// took, or 0 when they may be the start of a longer sequence and more_coming says
// the rest may still arrive. With more_coming false an unfinished sequence is
// settled: a lone Esc is the Esc key, anything longer is dropped whole.
int32_t decode_key(const uint8_t* bytes, int32_t length, bool more_coming, console_key* key);
