// Telling the terminal's answers from keys at any moment of the run: answers
// that come late are dropped, never typed; keys around them all arrive.
#include <gtest/gtest.h>

#include <string>

#include "backends/terminal/term_input.h"
#include "tests/terminal/key_codes.h"

namespace {

constexpr int64_t SECOND = 1000000000;

// A pause lets the escape wait pass; it comes after each byte that leaves no
// key's sequence unfinished (after an Esc, a pause makes it the Esc key).
enum class feeding { whole, byte_by_byte, pause_after_each_byte };

// The codes read from text arriving at now_ns, fed as told, once the escape
// wait has passed. asked_reports < 0: the program asked nothing.
std::string keys_of(const std::string& text, int32_t asked_reports, int64_t now_ns, feeding how)
{
    input_reader reader;
    key_queue keys;
    if (asked_reports >= 0) {
        reader.asked(asked_reports, 0);
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (how == feeding::whole) {
        reader.feed(bytes, static_cast<int32_t>(text.size()), now_ns, keys);
    } else {
        for (size_t i = 0; i < text.size(); ++i) {
            reader.feed(bytes + i, 1, now_ns, keys);
            if (how == feeding::pause_after_each_byte && !reader.unsettled(now_ns)) {
                reader.settle(now_ns, keys);
            }
        }
    }
    reader.settle(now_ns, keys);
    return queued_codes(keys);
}

// Every answer to the start-up questions, as xterm, kitty and others give them,
// with before, separator between them and after.
std::string every_answer(const std::string& before, const std::string& separator, const std::string& after)
{
    const char* const answers[] = {
        "\x1b_Gi=31;OK\x1b\\",     "\x1b[1;4R",          "\x1b[2;2R",
        "\x1bP1+r524742=382F382F38\x1b\\", "\x1bP0+r5463\x1b\\", "\x1bP1$r0;48:2::1:2:3m\x1b\\",
        "\x1b[6;20;10t",          "\x1b[?1;0;256S",     "\x1bP>|XTerm(379)\x1b\\",
        "\x1b[?63;1;2;4;6;9;15;16;22;28c",
    };
    std::string text = before;
    for (const char* answer : answers) {
        text.append(answer).append(separator);
    }
    text.resize(text.size() - separator.size());
    return text.append(after);
}

TEST(TerminalInput, AnswersAreNeverKeysAndKeysAllArrive)
{
    struct input_case {
        const char* name;
        std::string text;
        int32_t asked_reports;
        int64_t at_ns;
        std::string keys;        // as typed
        bool any_pause = true;   // pauses between its bytes change nothing
    };
    const input_case cases[] = {
        {"every answer, in time", every_answer("", "", ""), 2, 0, ""},
        {"every answer, late, keys among them", every_answer("1", "+", "5"), 2, 5 * SECOND, "1+++++++++5"},
        {"the strings' answers whenever they come, asked or not",
         "a\x1bP1+r524742=38\x1b\\b\x1b_Gi=31;OK\x1b\\c\x1bP>|kitty(0.26.5)\x1b\\d\x1b[?62;4c", -1, 60 * SECOND,
         "abcd"},
        {"colour reports, ended by ST or BEL", "\x1b]11;rgb:0000/0000/0000\x1b\\x\x1b]4;1;rgb:aa/00/00\ay", -1, 0,
         "xy"},
        {"a cursor report asked for is no key", "\x1b[1;2R", 2, 9 * SECOND, ""},
        {"Shift+F3 is a key when no report was asked", "\x1b[1;2R", -1, 0, "\x1b[1;2R", false},
        {"... or after DA1's answer", "\x1b[?62c\x1b[1;2R", 2, 0, "\x1b[1;2R", false},
        {"... or once the report is too late", "\x1b[1;2R", 2, LATE_ANSWER_WINDOW_NS + 1, "\x1b[1;2R", false},
        {"... or beyond the reports asked", "\x1b[1;4R\x1b[2;2R\x1b[1;5R", 2, 0, "\x1b[1;5R", false},
        {"F3 in its other forms is always a key", "\x1bOR\x1b[13;2~", 2, 0, "\x1bOR\x1b[13;2~", false},
        {"Alt+P, Alt+_ and Alt+] then keys", "\x1bPx\x1b_y\x1b]z\x1b]1w\x1bP1;2\r", -1, 0, "xyz1w1;2\r"},
        {"answers cut short by keys", "\x1bP1+r52\r\x1b[?62\x7f\x1b_Gi=31\x03", 2, 0, "\r\x7f\x03"},
        {"an answer cut short by the next", "\x1bP1+r52\x1b[?62cq", 2, 0, "q"},
        {"a string too long to keep is read to its end",
         "\x1bP1+r" + std::string(5000, '4') + "\x1b\\x" + "\x1b]10;" + std::string(5000, 'f') + "\ay", -1, 0, "xy"},
        {"a private CSI too long to keep is read to its end", "\x1b[?" + std::string(5000, '1') + "cz", -1, 0, "z"},
    };
    for (const input_case& c : cases) {
        for (feeding how : {feeding::whole, feeding::byte_by_byte, feeding::pause_after_each_byte}) {
            if (how == feeding::pause_after_each_byte && !c.any_pause) {
                continue;
            }
            const char* how_name = how == feeding::whole          ? "whole"
                                   : how == feeding::byte_by_byte ? "byte by byte"
                                                                  : "with a pause after each byte";
            EXPECT_EQ(keys_of(c.text, c.asked_reports, c.at_ns, how), codes_of(c.keys)) << c.name << ", " << how_name;
        }
    }
}

// What a late answer tells is not taken for the exchange that gave up on it:
// answers before the questions are forgotten.
TEST(TerminalInput, AnswersFromBeforeTheQuestionsAreForgotten)
{
    input_reader reader;
    key_queue keys;
    std::string early = "\x1b[?62;4c";
    reader.feed(reinterpret_cast<const uint8_t*>(early.data()), static_cast<int32_t>(early.size()), 0, keys);
    EXPECT_TRUE(reader.answers().answered);
    reader.asked(1, 0);
    EXPECT_FALSE(reader.answers().answered);
    EXPECT_FALSE(reader.answers().sixel);
}

// Only a key's unfinished sequence waits for the escape wait; an answer's waits
// for its rest however long it takes.
TEST(TerminalInput, OnlyKeysAreSettledByTheEscapeWait)
{
    struct held_case {
        std::string text;
        bool unsettled;
    };
    const held_case cases[] = {
        {"\x1b", true}, {"\x1b[1;", true}, {"\x1bO", true}, {"\x1bP", false}, {"\x1bP1+r52", false},
        {"\x1b[?62", false}, {"\x1b_Gi=3", false}, {"\x1b]11;rgb:", false}, {"x", false},
    };
    for (const held_case& c : cases) {
        input_reader reader;
        key_queue keys;
        reader.feed(reinterpret_cast<const uint8_t*>(c.text.data()), static_cast<int32_t>(c.text.size()), 0, keys);
        EXPECT_EQ(reader.unsettled(0), c.unsettled) << c.text.substr(1);
        reader.settle(0, keys);
        EXPECT_FALSE(reader.unsettled(0)) << c.text.substr(1);
    }
}

}  // namespace
