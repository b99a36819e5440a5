#include "pc/retrace_clock.h"

#include "pc/pc.h"

namespace {

constexpr int64_t NANOSECONDS = 1000000000;
// Counting whole spans of RETRACES_PER_SPAN retraces keeps every product far
// inside 64 bits however long the program runs.
constexpr int64_t SPAN_NANOSECONDS = RETRACE_SPAN_SECONDS * NANOSECONDS;

}  // namespace

std::chrono::nanoseconds retrace_offset(int64_t n)
{
    const int64_t spans = n / RETRACES_PER_SPAN;
    const int64_t rest = n % RETRACES_PER_SPAN;
    return std::chrono::nanoseconds(spans * SPAN_NANOSECONDS + rest * SPAN_NANOSECONDS / RETRACES_PER_SPAN);
}

retrace_time next_retrace(retrace_time mode_set, retrace_time now)
{
    if (now < mode_set) {
        return mode_set;
    }
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - mode_set).count();
    const int64_t spans = elapsed / SPAN_NANOSECONDS;
    const int64_t rest = elapsed % SPAN_NANOSECONDS;
    // The last retrace at or before now, then the one after it.
    int64_t n = spans * RETRACES_PER_SPAN + rest * RETRACES_PER_SPAN / SPAN_NANOSECONDS;
    retrace_time at = mode_set + retrace_offset(n);
    while (at <= now) {
        at = mode_set + retrace_offset(++n);
    }
    return at;
}
