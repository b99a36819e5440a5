// The key script language and the clock that types it, without the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/key_script.h"

namespace {

struct timed_code {
    uint64_t at;
    uint8_t code;
    bool operator==(const timed_code&) const = default;
};

std::ostream& operator<<(std::ostream& out, const timed_code& c)
{
    return out << "{" << c.at << ", " << static_cast<int>(c.code) << "}";
}

// Every code the script types, in order, with the frame time it is typed at.
std::vector<timed_code> typed_codes(const key_script& script)
{
    std::vector<timed_code> codes;
    for (const script_key& key : script.keys) {
        for (uint32_t r = 0; r < key.repeat; ++r) {
            for (uint8_t i = 0; i < key.length; ++i) {
                codes.push_back({key.at, key.codes[i]});
            }
        }
    }
    return codes;
}

struct good_case {
    const char* text;
    std::vector<timed_code> codes;
    uint64_t end;
};

TEST(KeyScript, ParsesEveryKindOfToken)
{
    const good_case CASES[] = {
        {"", {}, 0},
        {" \t\r\n ", {}, 0},
        {"8 + * . x - 0 # ~", {{0, '8'}, {0, '+'}, {0, '*'}, {0, '.'}, {0, 'x'}, {0, '-'}, {0, '0'}, {0, '#'}, {0, '~'}}, 0},
        {"Esc Enter Space Tab Backspace", {{0, 27}, {0, 13}, {0, 32}, {0, 9}, {0, 8}}, 0},
        {"Up Down Left Right", {{0, 0}, {0, 72}, {0, 0}, {0, 80}, {0, 0}, {0, 75}, {0, 0}, {0, 77}}, 0},
        {"Home End PgUp PgDn Ins Del Center",
         {{0, 0}, {0, 71}, {0, 0}, {0, 79}, {0, 0}, {0, 73}, {0, 0}, {0, 81},
          {0, 0}, {0, 82}, {0, 0}, {0, 83}, {0, 0}, {0, 76}}, 0},
        {"F1 F5 F10 F11 F12", {{0, 0}, {0, 59}, {0, 0}, {0, 63}, {0, 0}, {0, 68}, {0, 0}, {0, 133}, {0, 0}, {0, 134}}, 0},
        {"esc UP f12 pgdn", {{0, 27}, {0, 0}, {0, 72}, {0, 0}, {0, 134}, {0, 0}, {0, 81}}, 0},
        {"#0 #255 #072 #56", {{0, 0}, {0, 255}, {0, 72}, {0, 56}}, 0},
        {"3** 2*9 2*Up 3*#7 0*x 1*Esc",
         {{0, '*'}, {0, '*'}, {0, '*'}, {0, '9'}, {0, '9'}, {0, 0}, {0, 72}, {0, 0}, {0, 72},
          {0, 7}, {0, 7}, {0, 7}, {0, 27}}, 0},
        {"a wait:2 b wait:0 c WAIT:3 d wait:4", {{0, 'a'}, {2, 'b'}, {2, 'c'}, {5, 'd'}}, 9},
    };
    for (const good_case& c : CASES) {
        SCOPED_TRACE(c.text);
        key_script script;
        std::string error;
        ASSERT_TRUE(parse_key_script(c.text, script, error)) << error;
        EXPECT_EQ(typed_codes(script), c.codes);
        EXPECT_EQ(script.end, c.end);
    }
}

TEST(KeyScript, KeepsTheLongestRepeatAsOneKey)
{
    key_script script;
    std::string error;
    ASSERT_TRUE(parse_key_script("wait:1000000 1000000*Up", script, error)) << error;
    ASSERT_EQ(script.keys.size(), 1u);
    EXPECT_EQ(script.keys[0].repeat, KEY_REPEAT_MAX);
    EXPECT_EQ(script.keys[0].at, WAIT_FRAMES_MAX);
    EXPECT_EQ(script.keys[0].length, 2);
}

struct bad_case {
    std::string text;
    const char* message;   // a part of the error
};

TEST(KeyScript, NamesTheMalformedTokenAndWhereItIs)
{
    const bad_case CASES[] = {
        {"Upp", "line 1, column 1 (token 1) 'Upp': not a key"},
        {"x\n  y\tFoo", "line 2, column 5 (token 3) 'Foo': not a key"},
        {"12", "(token 1) '12': not a key"},
        {"x #256", "line 1, column 3 (token 2) '#256': #N needs a code N from 0 to 255"},
        {"#-1", "'#-1': #N needs a code"},
        {"#x", "'#x': #N needs a code"},
        {"##", "'##': #N needs a code"},
        {"wait:", "'wait:': wait:N needs a number of frames N from 0 to 1000000"},
        {"wait:x", "'wait:x': wait:N needs"},
        {"wait:-1", "'wait:-1': wait:N needs"},
        {"wait:1000001", "'wait:1000001': wait:N needs"},
        {"wait:99999999999999999999999", "wait:N needs"},
        {"1000001*x", "'1000001*x': the repeat count N in N*KEY can be at most 1000000"},
        {"5*", "'5*': N*KEY needs a key after the '*'"},
        {"2*3*x", "'2*3*x': N*KEY repeats one key, and '3*x' is not a key"},
        {"2*wait:3", "N*KEY repeats one key, and 'wait:3' is not a key"},
        {"2*Upp", "and 'Upp' is not a key"},
        {"a\x01z", "'a\\x01z': not a key"},
        {"\xC3\xA9", "'\\xC3\\xA9': not a key"},
        {std::string(60, 'q'), "'qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq...': not a key"},
        {std::string(KEY_SCRIPT_BYTES_MAX + 1, ' '), "longer than 4194304 bytes (4 MiB), the most a script may hold"},
    };
    for (const bad_case& c : CASES) {
        SCOPED_TRACE(c.text.substr(0, 40));
        key_script script;
        std::string error;
        ASSERT_FALSE(parse_key_script(c.text, script, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// The clock, step by step: 'w' expects a key waiting, 'n' none, 'f' presents a
// frame, and a number reads a key and expects that code.
struct feed_step {
    char op;
    int code = -1;
    uint64_t now = 0;   // the time after a read
};

struct feed_case {
    const char* text;
    std::vector<feed_step> steps;
};

feed_step read(int code, uint64_t now)
{
    return {'r', code, now};
}

TEST(KeyFeed, TypesKeysWhenTheirWaitsHaveElapsedAndThenEsc)
{
    const feed_step W{'w'}, N{'n'}, F{'f'};
    const feed_case CASES[] = {
        // Nothing scripted: Esc at once, for ever.
        {"", {W, read(27, 0), W, read(27, 0)}},
        // Keys before the first wait are there at start; a key after wait:2
        // arrives when two frames have been presented.
        {"a b wait:2 c", {W, read('a', 0), W, read('b', 0), N, F, N, F, W, read('c', 2), W, read(27, 2)}},
        // A trailing wait shows its frames before the Esc.
        {"a wait:3", {read('a', 0), N, F, N, F, N, F, W, read(27, 3)}},
        // A read that finds nothing lets time pass to the next key, or to the end.
        {"wait:5 a wait:2", {N, read('a', 5), N, read(27, 7)}},
        {"wait:4", {N, F, read(27, 4), W}},
        // An extended key's two codes arrive together; repeats are typed in turn.
        {"wait:1 2*Up", {N, F, W, read(0, 1), W, read(72, 1), W, read(0, 1), read(72, 1), read(27, 1)}},
        {"0*x wait:1 y", {N, read('y', 1)}},
    };
    for (const feed_case& c : CASES) {
        SCOPED_TRACE(c.text);
        key_script script;
        std::string error;
        ASSERT_TRUE(parse_key_script(c.text, script, error)) << error;
        key_feed feed = start_key_feed(script);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const feed_step& step = c.steps[i];
            switch (step.op) {
            case 'w': EXPECT_TRUE(feed_key_waiting(feed)); break;
            case 'n': EXPECT_FALSE(feed_key_waiting(feed)); break;
            case 'f': feed_frame_presented(feed); break;
            default:
                EXPECT_EQ(feed_read_key(feed), step.code);
                EXPECT_EQ(feed.now, step.now);
                break;
            }
        }
    }
}

}  // namespace
