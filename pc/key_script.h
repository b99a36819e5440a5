// The headless keyboard: a script of keys and waits, and the clock that types them.
//
// A script is whitespace-separated tokens:
//   x            a single non-space byte types its own code
//   Esc Enter Space Tab Backspace            27 13 32 9 8
//   Up Down Left Right Home End PgUp PgDn Ins Del Center F1..F12
//                an extended key: 0, then its scan code, arriving together
//   Shift+KEY Ctrl+KEY Alt+KEY
//                KEY (a name above, a letter A..Z or a digit 0..9) with that
//                modifier, where the PC gives it a code: Ctrl+A is 1, Alt+X is
//                0 45, Ctrl+Up 0 141, Shift+F1 0 84 (pc/keyboard.h has the table)
//   #N           the raw code N (0..255)
//   N*TOKEN      TOKEN typed N times (TOKEN one of the above)
//   wait:N       the keys after it are typed once N more frames have been presented
// Key names and "wait:" are matched without regard to case.
//
// Time counts presented frames. Keys before the first wait are there at start; a
// blocking read that finds nothing lets time pass until the next scripted key.
// Once the last key is typed and the last wait has elapsed, the keyboard gives
// Esc for ever, so every run ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Limits that keep any script small in memory and finite in time. Repeats are
// stored once with their count, never expanded.
constexpr uint32_t KEY_REPEAT_MAX = 1000000;       // N in N*TOKEN
constexpr uint32_t WAIT_FRAMES_MAX = 1000000;      // N in wait:N, about 4 hours at 70 Hz
constexpr size_t KEY_SCRIPT_BYTES_MAX = 4 << 20;   // the whole script text

// One token's key, typed `repeat` times, available from frame time `at` on.
struct script_key {
    uint64_t at;
    uint32_t repeat;
    uint8_t codes[2];
    uint8_t length;   // 1, or 2 for an extended key (0 and the scan code)
};

struct key_script {
    std::vector<script_key> keys;
    uint64_t end = 0;   // the sum of every wait: when the script is used up
};

// Parses text into script. On a malformed token returns false with error naming
// the token, its number and its line:column; script is then unspecified.
bool parse_key_script(std::string_view text, key_script& script, std::string& error);

// The token that types a key read by the program, for a script written from a
// run: the key's name (Up, Esc, F5), the character itself for a printable one,
// else #N; an extended pair whose scan code has no name is `#0 #N`. length is 1,
// or 2 for an extended pair (0 and the scan code).
std::string key_token(const uint8_t* codes, uint8_t length);

// The keyboard as the program sees it while a script plays.
struct key_feed {
    const key_script* script = nullptr;
    size_t key = 0;        // the script key being typed
    uint32_t typed = 0;    // how many of its repeats have been read completely
    uint8_t code = 0;      // which of its codes comes next
    uint64_t now = 0;      // frame time
};

key_feed start_key_feed(const key_script& script);

// Whether every key of the script has been typed and its last wait has passed:
// from then on feed_read_key gives Esc.
bool feed_used_up(const key_feed& feed);

// Whether a code can be read now without time passing.
bool feed_key_waiting(const key_feed& feed);

// The next code; when none is there yet, time moves on to the next scripted key
// (or to the script's end, which gives Esc).
uint8_t feed_read_key(key_feed& feed);

// One more frame has been presented.
void feed_frame_presented(key_feed& feed);
