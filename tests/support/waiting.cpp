/*
 * Asks ready() before looking at the clock, so it is called at least once even with a zero
 * timeout.
 */
#include "tests/support/waiting.h"

#include <chrono>
#include <thread>

bool wait_until(const std::function<bool()>& ready, int32_t timeout_ms, int32_t poll_ms)
{
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
    return true;
}
