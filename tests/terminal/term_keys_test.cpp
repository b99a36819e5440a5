// The terminal's key bytes as the console codes the program reads.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "backends/terminal/term_keys.h"

namespace {

// Checks decode_key, which reads the key at the front of a buffer, fills in at most two console
// codes and returns how many bytes it took. One test compares it with a table, one call per row;
// another walks a buffer of several keys, moving on by each returned count; the last feeds it byte
// pairs and pseudo-random escape strings and checks only the bounds of the result. The more_coming
// argument decides how an unfinished sequence ends: when true the decoder may return 0 and wait,
// when false it must take at least one byte.
struct key_case {
    const char* name;
    std::string bytes;
    // True while later bytes may still finish a sequence. A lone Esc takes 0 bytes with true, but
    // 1 byte and gives code 27 with false.
    bool more_coming;
    int32_t used;                 // bytes taken; 0: waits for more
    std::vector<uint8_t> codes;   // what the console delivers
};

// Kept apart from the text after it because a hex escape swallows every hex digit that follows:
// written as one literal, Esc and the 8 of Alt+8 would be a single out-of-range character.
const std::string ESC = "\x1b";

// One code is a plain character; two are 0 and then a scan code, so Up is 0, 72. Empty codes with
// a non-zero count mean the sequence is swallowed: the unknown number 200 takes all 6 bytes and
// gives no key.
std::vector<key_case> key_cases()
{
    // The NUL row gives its length explicitly, since a string made from a literal stops at the
    // first zero byte and would be empty. The runaway row holds 42 bytes and must stop at
    // KEY_SEQUENCE_MAX although more may come, so an endless sequence cannot hold back the keys
    // after it.
    return {
        {"a letter", "a", true, 1, {'a'}},
        {"a digit", "8", true, 1, {'8'}},
        {"plus", "+", true, 1, {'+'}},
        {"star", "*", true, 1, {'*'}},
        {"dot", ".", true, 1, {'.'}},
        {"minus", "-", true, 1, {'-'}},
        {"Enter", "\r", true, 1, {13}},
        {"Ctrl+C", "\x03", true, 1, {3}},
        {"Backspace (DEL)", "\x7f", true, 1, {8}},
        {"Ctrl+@ (NUL)", std::string(1, '\0'), true, 1, {0, 3}},
        {"Esc may begin a sequence", ESC, true, 0, {}},
        {"Esc alone after the wait", ESC, false, 1, {27}},
        {"Esc Esc", ESC + ESC + "[A", true, 1, {27}},
        {"CSI Up", ESC + "[A", true, 3, {0, 72}},
        {"CSI Down", ESC + "[B", true, 3, {0, 80}},
        {"CSI Right", ESC + "[C", true, 3, {0, 77}},
        {"CSI Left", ESC + "[D", true, 3, {0, 75}},
        {"CSI Home", ESC + "[H", true, 3, {0, 71}},
        {"CSI End", ESC + "[F", true, 3, {0, 79}},
        {"CSI keypad centre", ESC + "[E", true, 3, {0, 76}},
        {"SS3 Up", ESC + "OA", true, 3, {0, 72}},
        {"SS3 Left", ESC + "OD", true, 3, {0, 75}},
        {"SS3 Home", ESC + "OH", true, 3, {0, 71}},
        {"SS3 End", ESC + "OF", true, 3, {0, 79}},
        {"SS3 F1", ESC + "OP", true, 3, {0, 59}},
        {"SS3 F4", ESC + "OS", true, 3, {0, 62}},
        {"VT220 Home", ESC + "[1~", true, 4, {0, 71}},
        {"Ins", ESC + "[2~", true, 4, {0, 82}},
        {"Del", ESC + "[3~", true, 4, {0, 83}},
        {"VT220 End", ESC + "[4~", true, 4, {0, 79}},
        {"PgUp", ESC + "[5~", true, 4, {0, 73}},
        {"PgDn", ESC + "[6~", true, 4, {0, 81}},
        {"rxvt Home", ESC + "[7~", true, 4, {0, 71}},
        {"rxvt End", ESC + "[8~", true, 4, {0, 79}},
        {"rxvt F1", ESC + "[11~", true, 5, {0, 59}},
        {"F5", ESC + "[15~", true, 5, {0, 63}},
        {"F6", ESC + "[17~", true, 5, {0, 64}},
        {"F10", ESC + "[21~", true, 5, {0, 68}},
        {"F11", ESC + "[23~", true, 5, {0, 133}},
        {"F12", ESC + "[24~", true, 5, {0, 134}},
        {"linux console F1", ESC + "[[A", true, 4, {0, 59}},
        {"linux console F5", ESC + "[[E", true, 4, {0, 63}},
        {"Shift+Up keeps the arrow", ESC + "[1;2A", true, 6, {0, 72}},
        {"Ctrl+Up", ESC + "[1;5A", true, 6, {0, 141}},
        {"Alt+Left", ESC + "[1;3D", true, 6, {0, 155}},
        {"Ctrl+Del", ESC + "[3;5~", true, 6, {0, 147}},
        {"Shift+F5", ESC + "[15;2~", true, 7, {0, 88}},
        {"Ctrl+F12", ESC + "[24;5~", true, 7, {0, 138}},
        {"modified F1", ESC + "[1;5P", true, 6, {0, 94}},
        {"rxvt Ctrl+Ins", ESC + "[2^", true, 4, {0, 146}},
        {"rxvt Shift+Del", ESC + "[3$", true, 4, {0, 83}},
        {"rxvt Shift+Up", ESC + "[a", true, 3, {0, 72}},
        {"rxvt Ctrl+Up", ESC + "Oa", true, 3, {0, 141}},
        {"Shift+Tab", ESC + "[Z", true, 3, {0, 15}},
        {"application keypad 0", ESC + "Op", true, 3, {'0'}},
        {"application keypad 9", ESC + "Oy", true, 3, {'9'}},
        {"application keypad +", ESC + "Ok", true, 3, {'+'}},
        {"application keypad Enter", ESC + "OM", true, 3, {13}},
        {"unknown number", ESC + "[200~", true, 6, {}},
        {"unknown private reply", ESC + "[?1;2c", true, 7, {}},
        {"focus report", ESC + "[I", true, 3, {}},
        {"cursor move by 2 is no key", ESC + "[2A", true, 4, {}},
        {"Alt+x", ESC + "x", true, 2, {0, 45}},
        {"Alt+Shift+X", ESC + "X", true, 2, {0, 45}},
        {"Alt+8", ESC + "8", true, 2, {0, 127}},
        {"Alt+- has no code", ESC + "-", true, 2, {}},
        {"unfinished CSI waits", ESC + "[1;", true, 0, {}},
        {"unfinished CSI dropped after the wait", ESC + "[1;", false, 4, {}},
        {"unfinished SS3 dropped after the wait", ESC + "O", false, 2, {}},
        {"CSI broken by a control byte", ESC + "[1\x03", true, 3, {}},
        {"runaway CSI dropped at the limit", ESC + "[" + std::string(40, '1'), true, KEY_SEQUENCE_MAX, {}},
    };
}

TEST(TerminalKeys, EachSequenceGivesItsConsoleCodes)
{
    for (const key_case& c : key_cases()) {
        console_key key{};
        int32_t used = decode_key(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                  static_cast<int32_t>(c.bytes.size()), c.more_coming, &key);
        EXPECT_EQ(used, c.used) << c.name;
        // A row that waits has no key yet, so its codes are not compared.
        if (used > 0) {
            std::vector<uint8_t> codes(key.codes, key.codes + key.count);
            EXPECT_EQ(codes, c.codes) << c.name;
        }
    }
}

// A burst of keys in one read: each decoded in turn, nothing lost or merged.
TEST(TerminalKeys, ABurstDecodesKeyByKey)
{
    // Splits as 1, 3, 6, 1, 3, 1 and 1 bytes, 16 in all; the unknown sequence sits in the middle
    // so that a wrong length for it would spoil the keys after it.
    std::string bytes = "8" + ESC + "[A" + ESC + "[999~" + "+" + ESC + "OB" + "." + ESC;
    std::vector<uint8_t> codes;
    size_t at = 0;
    while (at < bytes.size()) {
        console_key key{};
        // Nothing follows this buffer, so more_coming is false; with true the final Esc would
        // return 0.
        int32_t used = decode_key(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                                  static_cast<int32_t>(bytes.size() - at), false, &key);
        // A count of 0 would leave the position unchanged and the loop would never end, so the
        // test stops here.
        ASSERT_GT(used, 0);
        codes.insert(codes.end(), key.codes, key.codes + key.count);
        at += static_cast<size_t>(used);
    }
    // The unknown 999 leaves no trace, neither codes nor stray digits, and the last Esc comes out
    // as 27.
    EXPECT_EQ(codes, (std::vector<uint8_t>{'8', 0, 72, '+', 0, 80, '.', 27}));
}

// Whatever the terminal sends: the decoder reads only the bytes it is given,
// takes at least one once no more can come, and gives a character or 0 + scan.
TEST(TerminalKeys, AnyBytesDecodeWithinBounds)
{
    // A failed ASSERT returns only from this lambda, so the loops below go on to their next input.
    auto check = [](const std::vector<uint8_t>& bytes) {
        for (bool more_coming : {true, false}) {
            // A copy of exactly this size, so the sanitizer sees any read past it.
            std::vector<uint8_t> exact(bytes);
            console_key key{};
            int32_t used = decode_key(exact.data(), static_cast<int32_t>(exact.size()), more_coming, &key);
            ASSERT_LE(used, static_cast<int32_t>(exact.size()));
            // Waiting is allowed only while more may come; otherwise a caller that advances by the
            // count would get stuck.
            ASSERT_GE(used, more_coming ? 0 : 1);
            ASSERT_TRUE(key.count >= 0 && key.count <= 2);
            // A second code of 0 is refused, so a pair is always 0 and a real scan code; a single
            // code may have any value.
            ASSERT_TRUE(key.count < 2 || (key.codes[0] == 0 && key.codes[1] != 0));
        }
    };
    // All 65536 pairs are tried, bare and after an Esc, each with both values of more_coming.
    for (int32_t first = 0; first < 256; ++first) {
        for (int32_t second = 0; second < 256; ++second) {
            check({static_cast<uint8_t>(first), static_cast<uint8_t>(second)});
            check({0x1B, static_cast<uint8_t>(first), static_cast<uint8_t>(second)});
        }
    }
    // Mostly bytes that mean something inside a sequence, so random strings get deep into the
    // decoder; a control byte and one above ASCII break them up.
    const uint8_t alphabet[] = {0x1B, '[', 'O', '0', '1', '2', '5', '9', ';', '~', '^', '$', '@', 'A', 'P', 'a', 'p', '?', ' ', 0x03, 0x80};
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int32_t i = 0; i < 20000; ++i) {
        // Lengths run from 1 to 40, never 0, which keeps the write to the first byte below valid.
        std::vector<uint8_t> bytes(1 + random() % 40);
        for (uint8_t& b : bytes) {
            b = alphabet[random() % sizeof alphabet];
        }
        bytes[0] = 0x1B;
        check(bytes);
    }
}

}  // namespace
