// Reading the terminal's answers to the start-up questions, and keeping the keys
// typed among them.
#include <gtest/gtest.h>

#include <string>

#include "backends/terminal/term_input.h"
#include "backends/terminal/term_probe.h"
#include "tests/terminal/key_codes.h"

namespace {

// Feeds streams of terminal replies mixed with keys to an input_reader, then compares what it
// learnt and which keys were left over. Each row runs twice, whole and byte by byte, and must give
// the same result both ways. The order of calls matters: the questions are announced before any
// byte is fed, and settling comes after the last byte and before the results are read. In these
// rows the exchange counts as ended only once a private reply ending in c has come.
struct fed {
    bool ended;
    terminal_answers answers;
    std::string keys;   // console codes
};

// Feeds text whole, or one byte at a time as a slow line delivers it, to a
// reader that has just asked, then lets the escape wait pass.
fed feed_all(const std::string& text, bool byte_by_byte)
{
    input_reader reader;
    key_queue keys;
    // Two cursor reports are expected, so the first two replies ending in R are taken as answers;
    // unasked, such a sequence can be a key, Shift+F3 for one. All times are 0, so no answer here
    // is late.
    reader.asked(2, 0);
    if (byte_by_byte) {
        // Each call shows the reader a single byte, so it has to carry an unfinished sequence over
        // from one call to the next.
        for (char c : text) {
            uint8_t byte = static_cast<uint8_t>(c);
            reader.feed(&byte, 1, 0, keys);
        }
    } else {
        reader.feed(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), 0, keys);
    }
    // Without this a trailing Esc would still be held as a possible start of a sequence and be
    // missing from the keys.
    reader.settle(0, keys);
    return {reader.answers().answered, reader.answers(), queued_codes(keys)};
}

TEST(TerminalProbe, AnswersAreReadAndKeysAmongThemKept)
{
    struct probe_case {
        const char* name;
        std::string stream;
        bool ended;
        // Set by a 4 after the first number: 1;2;4 gives true, while a lone 4 is the class and
        // gives false.
        bool sixel;
        int32_t registers;
        bool kitty;
        bool true_colour;
        // Told by the first cursor report: column 4 means the x was repeated twice more, column 2
        // that it stood alone. With no report it stays false.
        bool repeat;
        // The last number of the size reply: 6;20;10 gives 10. Without that reply it is 0.
        int32_t cell_width;
        std::string keys;
        bool xterm = false;
        // Told by the second cursor report: column 3 gives true, column 2 false.
        bool not_utf8 = false;
    };
    const probe_case cases[] = {
        {"xterm as a VT340",
         "\x1bP1+r524742=382F382F38\x1b\\\x1bP0+r5463\x1b\\\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[1;4R"
         "\x1b[2;2R\x1b[?1;0;256S\x1bP>|XTerm(379)\x1b\\\x1b[?63;1;2;4;6;9;15;16;22;28c",
         true, true, 256, false, true, true, 0, "", true},
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[1;4R\x1bP1+r524742=38\x1b\\\x1b[6;20;10t\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c",
         true, false, 0, true, true, true, 10, ""},
        {"tmux: REP, nothing else", "\x1b[1;4R\x1b[?1;2;4c", true, true, 0, false, false, true, 0, ""},
        {"UTF-8 read as Latin-1: two columns for one character", "\x1b[1;4R\x1b[2;3R\x1b[?62c", true, false, 0,
         false, false, true, 0, "", false, true},
        {"no REP: the cursor stayed after the x", "\x1b[1;2R\x1b[?62;22c", true, false, 0, false, false, false, 0,
         ""},
        {"keys typed among the answers", "a\x1b[A\x1b[1;4Rb\x1bOP\x1b[?62c", true, false, 0, false, false, true, 0,
         "a\x1b[Ab\x1bOP"},
        {"a 4 that is the class, not an attribute", "\x1b[?4c", true, false, 0, false, false, false, 0, ""},
        {"an answer cut short by the next", "\x1bP1+r5247\x1b[?62;4c", true, true, 0, false, false, false, 0, ""},
        {"an answer ended by BEL", "\x1b_Gi=31;OK\a\x1b[?62c", true, false, 0, true, false, false, 0, ""},
        {"kitty refusing the image", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c", true, false, 0, false, false,
         false, 0, ""},
        {"nothing", "", false, false, 0, false, false, false, 0, ""},
        {"keys only, and an Esc at the end", "xy\x1b", false, false, 0, false, false, false, 0, "xy\x1b"},
        {"garbage", "\x1b[99999;99999;99999t\x1b[?1;1S\x1bPzz\x1b\\\x1b_\x1b\\\x1b[;R\x1b[?c", true, false, 0, false,
         false, false, 0, "zz\x1b[;R"},
        {"no DA1: an unfinished answer is no keys", "\x1bP1+r5", false, false, 0, false, false, false, 0, ""},
    };
    for (const probe_case& c : cases) {
        for (bool byte_by_byte : {false, true}) {
            fed got = feed_all(c.stream, byte_by_byte);
            std::string name = std::string(c.name) + (byte_by_byte ? ", byte by byte" : "");
            EXPECT_EQ(got.ended, c.ended) << name;
            EXPECT_EQ(got.answers.sixel, c.sixel) << name;
            EXPECT_EQ(got.answers.colour_registers, c.registers) << name;
            EXPECT_EQ(got.answers.kitty_graphics, c.kitty) << name;
            EXPECT_EQ(got.answers.true_colour, c.true_colour) << name;
            EXPECT_EQ(got.answers.repeat, c.repeat) << name;
            EXPECT_EQ(got.answers.cell_width, c.cell_width) << name;
            EXPECT_EQ(got.answers.xterm, c.xterm) << name;
            EXPECT_EQ(got.answers.not_utf8, c.not_utf8) << name;
            // The expected keys are written as typed bytes and turned into console codes first, so
            // both sides are in the same form.
            EXPECT_EQ(got.keys, codes_of(c.keys)) << name;
        }
    }
}

}  // namespace
