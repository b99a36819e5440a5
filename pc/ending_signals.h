// Every signal whose default action ends the process, and one way to end by any
// of them that first gives back what the backend changed (the terminal's modes
// and screen, a recording's temporary file). Signals ignored when the program
// started stay ignored: a run under nohup or `trap '' PIPE` keeps them so.
// On Windows (ending_signals_windows.cpp) they are the console's control events:
// Ctrl+C, Ctrl+Break, the console closed, logging off, shutting down.
#pragma once

#include <cstdint>

// The standard signals that end the process by default (with a core dump or
// without) and every real-time signal, SIGRTMIN to SIGRTMAX.
constexpr int32_t ENDING_SIGNALS_MAX = 64;
struct ending_signal_list {
    int signals[ENDING_SIGNALS_MAX];
    int32_t count;
};
ending_signal_list ending_signals();

// Whether the signal is the thread's own doing when the kernel sends it: a
// faulting instruction, abort(), a write to a closed pipe or past the file-size
// limit. These go to the thread that caused them, not to the process.
bool ending_signal_is_own(int signal_number);

// Whether the signal was set to be ignored before the program took it over
// (under nohup, or by a shell's `trap ''`): such a signal stays ignored.
bool signal_ignored_at_start(int signal_number);

// From now until ending_signals_release, every ending signal that is not
// ignored runs restore and then ends the program by that signal. restore must
// be async-signal-safe; it runs at most once, whichever signal comes first.
void ending_signals_catch(void (*restore)());

// A second callback for the whole run, whichever backend serves it (the saved
// keys' file): run after the backend's restore by every ending signal, and by
// end_by_signal. Catches the ending signals that still have their default
// action (another handler, such as a backend's own, is left in place). save must
// be async-signal-safe; it runs at most once. nullptr: none.
void ending_signals_also(void (*save)());

// Holds the ending signals back (on Windows, the console's control events)
// while a file is made and its name noted, so that their handler never finds a
// file whose name it does not know yet; ending_signals_resume lets them through
// again. Pairs may nest: only the outermost pair holds and lets go.
void ending_signals_hold();
void ending_signals_resume();

// Every ending signal back to the disposition it had before.
void ending_signals_release();

// Ends the process by signal_number as if the program had never caught it: for
// a backend that took the signal some other way (a thread in sigwait) and has
// given everything back itself.
[[noreturn]] void end_by_signal(int signal_number);
