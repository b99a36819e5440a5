// The keys the program reads, kept as a key script (pc/key_script.h) that replays
// the run on the headless platform: each key as its token, and before it
// `wait:N`, the frames presented since the keys before it were read. What
// --save-keys writes and the page's Save keys and Copy link give.
//
// Each key is written out as it is read, so that a run ended by a signal has all
// its keys already; key_log_end adds the trailing wait by write(2) alone.
#pragma once

#include <cstdint>
#include <string>

// From now on every key read and frame presented is kept: appended to fd as it
// comes (fd >= 0), or kept in memory for key_log_text (fd -1).
void key_log_start(int fd);

// Forgets the log: nothing more is kept.
void key_log_stop();

// Called by the seam (pc/platform.cpp) for each code read and each frame presented.
void key_log_code_read(uint8_t code);
void key_log_frame_presented();

// Ends the script on fd: the frames presented after the last key read, as a
// trailing wait, so that the replay's keyboard gives Esc at the frame where the
// run ended. Async-signal-safe; only the first call writes.
void key_log_end();

// The errno of a write to fd that failed (the script is then incomplete), else 0.
int key_log_write_error();

// The script so far, its trailing wait included (the log kept in memory).
std::string key_log_text();
