#include "platform/window/retrace_clock.h"

namespace {

// The period as a fraction of a second: 800 * 449 / 25,175,000 = 1796 / 125875.
constexpr int64_t PERIOD_NUMERATOR = 1796;
constexpr int64_t PERIOD_DENOMINATOR = 125875;
constexpr int64_t NANOSECONDS = 1000000000;
// 125,875 retraces take exactly 1796 s: counting in such blocks keeps every
// product far inside 64 bits however long the program runs.
constexpr int64_t BLOCK_NANOSECONDS = PERIOD_NUMERATOR * NANOSECONDS;

}  // namespace

std::chrono::nanoseconds retrace_offset(int64_t n)
{
    const int64_t blocks = n / PERIOD_DENOMINATOR;
    const int64_t rest = n % PERIOD_DENOMINATOR;
    return std::chrono::nanoseconds(blocks * BLOCK_NANOSECONDS + rest * BLOCK_NANOSECONDS / PERIOD_DENOMINATOR);
}

retrace_time next_retrace(retrace_time mode_set, retrace_time now)
{
    if (now < mode_set) {
        return mode_set;
    }
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - mode_set).count();
    const int64_t blocks = elapsed / BLOCK_NANOSECONDS;
    const int64_t rest = elapsed % BLOCK_NANOSECONDS;
    // The last retrace at or before now, then the one after it.
    int64_t n = blocks * PERIOD_DENOMINATOR + rest * PERIOD_DENOMINATOR / BLOCK_NANOSECONDS;
    retrace_time at = mode_set + retrace_offset(n);
    while (at <= now) {
        at = mode_set + retrace_offset(++n);
    }
    return at;
}
