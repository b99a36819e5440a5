// The program's own flow: help screen, start-up, frame loop, shutdown.
#pragma once

#include <cstdint>

// Bytes asked of the far heap for the back buffer; the frame is the first 64,000.
constexpr uint32_t BACK_BUFFER_REQUEST = 65565;

// Runs the demo to its end. Returns 0 after Esc, 1 when the back buffer could not
// be had.
int run_demo();
