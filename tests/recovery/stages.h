// The stages of the program at which the recovery tests end or stop it.
#pragma once

#include <csignal>

// The help screen's key wait, the black screen's key wait, the frame loop.
enum class stage { help, second_wait, frame_loop };

inline const char* stage_name(stage at)
{
    switch (at) {
    case stage::help: return "help";
    case stage::second_wait: return "second_wait";
    case stage::frame_loop: return "frame_loop";
    }
    return "";
}

#ifdef TUMBLETON_SANITIZE
// The address sanitizer reports a SIGSEGV itself and exits with 1.
constexpr bool SEGV_BY_SANITIZER = true;
#else
constexpr bool SEGV_BY_SANITIZER = false;
#endif
