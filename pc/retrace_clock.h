// The VGA's vertical retrace, kept by the program's own clock, for the backends
// that show frames in real time (the window and the terminal). The retraces fall
// at whole multiples of the mode-13h period (pc/pc.h) from the mode set,
// so a frame that took too long waits for the next one, as on the card, and the
// rate never drifts.
#pragma once

#include <chrono>
#include <cstdint>

using retrace_time = std::chrono::steady_clock::time_point;

// n periods after the mode set, to the nanosecond, for any n.
std::chrono::nanoseconds retrace_offset(int64_t n);

// The start of the first retrace strictly after now: a retrace under way at
// this very moment has already begun.
retrace_time next_retrace(retrace_time mode_set, retrace_time now);
