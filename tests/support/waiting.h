// Waiting on something outside the test (a terminal, an X server) to get there.
#pragma once

#include <cstdint>
#include <functional>

// Polls every poll_ms until ready() holds; false once timeout_ms have passed.
bool wait_until(const std::function<bool()>& ready, int32_t timeout_ms = 30000, int32_t poll_ms = 100);
