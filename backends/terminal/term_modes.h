// The terminal's modes while the program runs, and giving them back at every way
// it can end: normal exit, the ending signals (from a handler, with only
// async-signal-safe calls), and a stop with Ctrl+Z.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

enum class input_mode : uint8_t {
    cooked,        // as the terminal was, before and after the program
    raw_codes,     // no echo, byte by byte, Ctrl+C reads as 3: text mode and the blocking key reads
    raw_signals,   // the same, but Ctrl+C, Ctrl+Z and Ctrl+\ send their signals: the frame loop
};

// Saves the terminal's modes and installs the handlers; restore text goes to
// out_fd. alternate_screen: graphics go on the terminal's alternate screen (else
// on its only one, cleared on the way out). False (with errno) when in_fd's modes
// cannot be read.
bool modes_open(int in_fd, int out_fd, bool alternate_screen);

void modes_set_input(input_mode mode);

// Text sent first on every way out of graphics (a terminal image to delete); it
// must stay valid to the end.
void modes_set_leave_first(const char* text);

// Graphics: the alternate screen with the cursor hidden. Text: the main screen,
// the cursor shown, the colours back to the terminal's own.
void modes_set_screen(bool graphics);

// After a stop: the input mode and screen in force before it, set again.
void modes_reapply();

// Whether the program's process group is the terminal's foreground group (true
// too for a terminal without job control).
bool modes_in_foreground();

// While the program is in the background of its terminal: gives back what it
// holds of the terminal (the screen, and the modes while they are still its
// own), then stops as the terminal's SIGTTOU would stop it, until it is in the
// foreground again. True when it stopped: the caller takes the terminal again.
bool modes_wait_for_foreground();

// Everything back as it was at modes_open, and the handlers removed.
void modes_close();

// say runs when a signal ends the program, once the terminal is given back:
// the program's last words on standard error. It must be async-signal-safe.
void modes_set_last_words(void (*say)());

// Whether the terminal was resized, or the program continued after a stop, since
// the last call. Those signals are held back outside modes_wait_mask() waits.
bool modes_take_resized();
bool modes_take_resumed();

// The signal mask for ppoll: lets the held-back signals in while waiting.
const sigset_t* modes_wait_mask();

// Writes all of text to fd (which may be non-blocking), waiting at most
// timeout_ms for the terminal to take it (-1: no limit). Async-signal-safe.
bool write_within(int fd, const char* text, size_t length, int32_t timeout_ms);

// Writes text to a descriptor that may block (standard error) only while poll
// says there is room, a little at a time, so that a reader that takes nothing
// costs at most timeout_ms. Async-signal-safe.
bool write_when_room(int fd, const char* text, size_t length, int32_t timeout_ms);
