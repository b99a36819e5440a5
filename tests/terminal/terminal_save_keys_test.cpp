// --save-keys in a real terminal (a tmux pane): keys at a person's speed and in
// bursts, at the help screen's and the black screen's waits, a held key's
// repeats; the run ended by Esc, by Ctrl+C and by losing its terminal. The saved
// file, replayed headless with --trace, presents the terminal's frames one for
// one (the terminal's --trace gives them when standard error is a file).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/replay_check.h"
#include "tests/terminal/tmux_pane.h"

namespace {

enum class ending { esc, interrupt, lost_terminal };

class TerminalSaveKeys : public ::testing::TestWithParam<ending> {};

size_t frames_in(const std::string& path)
{
    return traced_frames(file_text(path)).size();
}

void let_frames_pass(const std::string& trace, size_t more)
{
    const size_t target = frames_in(trace) + more;
    EXPECT_TRUE(tmux_pane::wait_until([&] { return frames_in(trace) >= target; }, 60000));
}

TEST_P(TerminalSaveKeys, TheSavedKeysReplayTheTerminalsFramesHeadless)
{
    std::string trace;
    std::string saved;
    {
        tmux_pane pane(80, 25, "truecolor");
        // Outside the pane's folder, which goes with the pane.
        trace = (std::filesystem::temp_directory_path() /
                 ("tumbleton-save-keys-" + std::to_string(getpid()) + "-" + std::to_string(static_cast<int>(GetParam()))))
                    .string();
        saved = trace + ".keys";
        std::filesystem::remove(saved);
        pane.run(shell_quote(TUMBLETON_BINARY) + " --platform terminal --graphics blocks --trace --save-keys " +
                 shell_quote(saved) + " 2>" + shell_quote(trace));
        ASSERT_TRUE(tmux_pane::wait_until([&] { return pane.has_line("Press any key to continue..."); }, 60000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pane.type("x");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pane.type("y");
        let_frames_pass(trace, 10);
        for (const char* key : {"Up", "Up", "Left"}) {   // a person's speed
            pane.press(key);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        pane.type("8899736");   // a burst: more than one key a frame
        let_frames_pass(trace, 10);
        pane.tmux("send-keys -N 12 Left");   // a held key's repeats, as fast as they come
        let_frames_pass(trace, 20);
        if (GetParam() == ending::esc) {
            pane.press("Escape");
        } else if (GetParam() == ending::interrupt) {
            pane.press("C-c");
        } else {
            pane.tmux("kill-server");   // the terminal goes away under the program
        }
        ASSERT_TRUE(tmux_pane::wait_until([&] { return std::filesystem::exists(saved); }, 60000));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // its last trace line
    const std::string keys = file_text(saved);
    ASSERT_EQ(keys.rfind("x y\nwait:", 0), 0u) << keys;
    std::vector<std::string> ran = traced_frames(file_text(trace));
    ASSERT_GT(ran.size(), 40u);
    std::vector<std::string> replayed = replayed_frames(TUMBLETON_BINARY, saved);
    ASSERT_EQ(replayed.size(), ran.size()) << keys;
    for (size_t i = 0; i < ran.size(); ++i) {
        ASSERT_EQ(replayed[i], ran[i]) << "frame " << i + 1 << " of the saved keys:\n" << keys;
    }
    std::filesystem::remove(saved);
    std::filesystem::remove(trace);
}

std::string ending_name(const ::testing::TestParamInfo<ending>& info)
{
    const char* NAMES[] = {"Esc", "CtrlC", "LostTerminal"};
    return NAMES[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalSaveKeys,
                         ::testing::Values(ending::esc, ending::interrupt, ending::lost_terminal), ending_name);

}  // namespace
