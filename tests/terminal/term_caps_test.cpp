// Which terminals the program takes, by their terminfo entries.
#include <gtest/gtest.h>

#include "backends/terminal/term_caps.h"

namespace {

TEST(TerminalCaps, TerminalsThatCannotShowThePictureAreRefused)
{
    struct caps_case {
        const char* term;
        const char* colorterm;
        bool usable;
        bool alternate_screen;
        const char* why;   // part of the refusal
    };
    // COLORTERM can make up for missing colours but not for a missing cursor move: with
    // "truecolor", vt100 becomes usable while dumb stays refused. An empty TERM and a null one
    // give the same refusal.
    const caps_case cases[] = {
        {"xterm-256color", nullptr, true, true, ""},
        {"tmux-256color", nullptr, true, true, ""},
        {"xterm", nullptr, true, true, ""},           // says 8 colours; the program sends 256 anyway
        {"linux", nullptr, true, false, ""},          // the console: one screen
        {"xterm-newer-than-terminfo", nullptr, true, true, ""},
        {"dumb", nullptr, false, false, "cannot move its cursor"},
        {"dumb", "truecolor", false, false, "cannot move its cursor"},
        {"vt100", nullptr, false, false, "shows no colours"},
        {"vt100", "truecolor", true, false, ""},      // COLORTERM vouches for the colours
        {"no-such-terminal", nullptr, false, false, "unknown"},
        {"", nullptr, false, false, "TERM is not set"},
        {nullptr, nullptr, false, false, "TERM is not set"},
    };
    for (const caps_case& c : cases) {
        terminal_caps caps = read_terminal_caps(c.term, c.colorterm);
        const char* name = c.term != nullptr ? c.term : "(unset)";
        EXPECT_EQ(caps.usable, c.usable) << name;
        // The alternate screen is compared only for accepted terminals, and the reason only for
        // refused ones, so the other column in each row has no effect. The reason is matched as a
        // substring, which leaves the rest of its wording free.
        if (c.usable) {
            EXPECT_EQ(caps.alternate_screen, c.alternate_screen) << name;
        } else {
            EXPECT_NE(caps.why.find(c.why), std::string::npos) << name << ": " << caps.why;
        }
    }
}

}  // namespace
