// The key log: what it writes for a run's reads and frames, in memory and on a
// descriptor (where a signal's handler ends it), and that each script it writes
// parses back to the same keys at the same frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/key_log.h"
#include "pc/key_script.h"
#include "pc/pc.h"

namespace {

// A run as the seam sees it: F for a frame presented, else a code read.
struct step {
    bool frame;
    uint8_t code;
};
constexpr step F = {true, 0};
constexpr step K(uint8_t code) { return {false, code}; }

void play(const std::vector<step>& run)
{
    for (const step& s : run) {
        if (s.frame) {
            key_log_frame_presented();
        } else {
            key_log_code_read(s.code);
        }
    }
}

TEST(KeyLog, WritesEachKeyAfterTheFramesBeforeIt)
{
    struct log_case {
        const char* what;
        std::vector<step> run;
        const char* text;
    };
    const log_case CASES[] = {
        {"nothing read, no frame", {}, ""},
        {"only frames", {F, F, F}, "wait:3\n"},
        {"the two waits, then a frame each", {K('x'), K(' '), F, K(KEY_ESC)}, "x Space\nwait:1 Esc\n"},
        {"a pair in one frame is its name", {F, F, K(0), K(SCAN_UP), K(0), K(SCAN_F12), F},
         "wait:2 Up F12\nwait:1\n"},
        {"a pair across frames is its two codes", {K(0), F, K(SCAN_UP)}, "#0\nwait:1 H\n"},
        {"a pair with no name", {K(0), K(200)}, "#0 #200\n"},
        {"half a pair at the end", {F, K('a'), F, F, K(0), F}, "wait:1 a\nwait:2 #0\nwait:1\n"},
        {"codes without a character", {K(1), K(255), K('#'), K(KEY_TAB), K(KEY_BACKSPACE), K(KEY_ENTER)},
         "Ctrl+A #255 # Tab Backspace Enter\n"},
    };
    for (const log_case& c : CASES) {
        SCOPED_TRACE(c.what);
        key_log_start(-1);
        play(c.run);
        EXPECT_EQ(key_log_text(), c.text);
        key_log_stop();
    }
}

// A wait longer than a script's wait:N may be is written as several.
TEST(KeyLog, ALongWaitIsSeveralThatAddUp)
{
    key_log_start(-1);
    for (uint32_t i = 0; i < 2 * WAIT_FRAMES_MAX + 5; ++i) {
        key_log_frame_presented();
    }
    key_log_code_read('x');
    key_log_frame_presented();
    const std::string text = key_log_text();
    EXPECT_EQ(text, "wait:1000000 wait:1000000 wait:5 x\nwait:1\n");
    key_script script;
    std::string error;
    EXPECT_TRUE(parse_key_script(text, script, error)) << error;
    EXPECT_EQ(script.end, 2 * WAIT_FRAMES_MAX + 6);
    key_log_stop();
}

// On a descriptor each key is there as soon as it is read; the end adds the
// trailing wait once, as a handler would.
TEST(KeyLog, OnADescriptorEachKeyIsWrittenAsItIsRead)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    key_log_start(fds[1]);
    play({K('x'), K('y'), F, F, K(0), K(SCAN_LEFT)});
    char got[256] = {};
    ssize_t length = read(fds[0], got, sizeof got - 1);
    EXPECT_EQ(std::string(got, length > 0 ? static_cast<size_t>(length) : 0), "x y\nwait:2 Left");
    play({F, F, F});
    key_log_end();
    key_log_end();
    length = read(fds[0], got, sizeof got - 1);
    EXPECT_EQ(std::string(got, length > 0 ? static_cast<size_t>(length) : 0), "\nwait:3\n");
    EXPECT_EQ(key_log_write_error(), 0);
    key_log_stop();
    close(fds[0]);
    close(fds[1]);
}

// What is written parses back to the keys read, each at the frame it was read.
TEST(KeyLog, TheScriptParsesBackToTheSameKeysAtTheSameFrames)
{
    key_log_start(-1);
    const std::vector<step> run = {K('x'), K('y'), F, F, K('8'), K('8'), F, K(0), K(SCAN_DEL), F, F, F,
                                   K(0), K(SCAN_UP), K(0), K(SCAN_UP), K(0), K(SCAN_UP), F, K(KEY_ESC)};
    play(run);
    key_script script;
    std::string error;
    ASSERT_TRUE(parse_key_script(key_log_text(), script, error)) << error;
    key_log_stop();
    key_feed feed = start_key_feed(script);
    uint64_t frame = 0;
    for (const step& s : run) {
        if (s.frame) {
            ++frame;
            feed_frame_presented(feed);
            continue;
        }
        ASSERT_TRUE(feed_key_waiting(feed)) << "at frame " << frame;
        EXPECT_EQ(feed_read_key(feed), s.code) << "at frame " << frame;
    }
    EXPECT_TRUE(feed_used_up(feed));
}

}  // namespace
