// The terminal platform given each ending signal at the two start-up key waits
// (the help screen's, the black screen's), and stopped and continued there,
// inside a tmux pane of a test's own; and in the frame loop, every signal whose
// default action ends a process, and signals the program was started with
// ignored. The terminal tests (tests/terminal/) end the frame loop other ways.
//
// The program runs under `sh -c`, which leaves the terminal's modes alone (bash
// would put them back itself after a job is stopped or killed by a signal, and
// hide a program that leaves raw mode behind), so the modes it records after the
// program ends, and those read off the pane's terminal while the program is
// stopped, are the program's doing alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "pc/ending_signals.h"
#include "tests/recovery/stages.h"
#include "tests/terminal/tmux_pane.h"

namespace {

const std::string PROGRAM = TUMBLETON_BINARY;

// As the shell reports it: 128 + the signal, unless the sanitizer took it.
constexpr int SEGV_STATUS = SEGV_BY_SANITIZER ? 1 : 128 + SIGSEGV;

// HUP, USR1, ... and RTMIN_0 to RTMIN_30 (the C library names no real-time signal).
std::string signal_name(int signal_number)
{
    const char* name = sigabbrev_np(signal_number);
    return name != nullptr ? std::string(name) : "RTMIN_" + std::to_string(signal_number - SIGRTMIN);
}

// The address sanitizer reports SIGBUS and SIGFPE as it does SIGSEGV.
int ending_status(int signal_number)
{
    bool reported = signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE;
    return reported && SEGV_BY_SANITIZER ? 1 : 128 + signal_number;
}

std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One run of the program in a fresh pane, driven to a stage.
class recovery_run {
public:
    // ignored: signals sh sets to be ignored for the program (trap '' ...).
    explicit recovery_run(const std::string& ignored = "") : pane_(100, 40, "truecolor")
    {
        std::string link = pane_.folder() + "/tumbleton";
        EXPECT_EQ(symlink(PROGRAM.c_str(), link.c_str()), 0);
        // No core files from the signals that dump one.
        std::string traps = "ulimit -c 0; " + (ignored.empty() ? "" : "trap \"\" " + ignored + "; ");
        pane_.run("sh -c '" + traps + "stty -g > modes-before; ./tumbleton --platform terminal; echo $? > status; "
                  "stty -g > modes-now; mv modes-now modes-after; echo ended'");
        EXPECT_TRUE(tmux_pane::wait_until([this] { return pane_.has_line("Press any key to continue..."); }))
            << "no help screen";
    }

    const tmux_pane& pane() const { return pane_; }

    // The program itself: the child of the sh that the pane's shell runs.
    pid_t program() const
    {
        pid_t wrapper = pane_.foreground_child();
        std::ifstream children("/proc/" + std::to_string(wrapper) + "/task/" + std::to_string(wrapper) + "/children");
        pid_t child = -1;
        return (wrapper > 0 && children >> child) ? child : -1;
    }

    void go_to(stage at)
    {
        if (at == stage::help) {
            return;
        }
        pane_.type("x");
        EXPECT_TRUE(wait_for_format("#{alternate_on}", "1")) << "mode 13h never came";
        if (at == stage::frame_loop) {
            pane_.type("x.");   // the second wait's key, then the demo off: the background stays colour 1
            EXPECT_TRUE(frames_shown()) << "no frame came";
        }
    }

    // A frame on the screen: cells in the blue of colour 1 (0, 0, 170).
    bool frames_shown() const
    {
        return tmux_pane::wait_until(
            [this] { return pane_.screen_with_colours().find(";0;0;170m") != std::string::npos; });
    }

    bool wait_for_format(const std::string& format, const std::string& value) const
    {
        return tmux_pane::wait_until([&] { return pane_.format(format) == value; });
    }

    // The terminal's modes right now, read off the pane's own terminal.
    std::string modes_now() const
    {
        std::string modes = command_output("stty -g -F " + pane_.format("#{pane_tty}"));
        return modes.substr(0, modes.find('\n'));
    }

    std::string modes_before() const
    {
        std::string modes = file_text(pane_.folder() + "/modes-before");
        return modes.substr(0, modes.find('\n'));
    }

    // The status sh saw (128 + the signal after a signal), once it has ended.
    int status() const
    {
        // The last file sh writes, and a sign that does not depend on the modes.
        std::string after = pane_.folder() + "/modes-after";
        EXPECT_TRUE(tmux_pane::wait_until([&] { return access(after.c_str(), F_OK) == 0; }))
            << "the program did not end";
        return std::atoi(file_text(pane_.folder() + "/status").c_str());
    }

    // Everything the program changed is back: modes, main screen, cursor, colours.
    void expect_restored(const std::string& how) const
    {
        EXPECT_EQ(file_text(pane_.folder() + "/modes-after"), file_text(pane_.folder() + "/modes-before"))
            << how << ": the terminal modes were not given back";
        expect_screen_restored(how);
        std::string screen = pane_.screen_with_colours();
        EXPECT_NE(screen.find("\nended"), std::string::npos) << how << ": 'ended' was drawn with colours still set";
    }

    void expect_screen_restored(const std::string& how) const
    {
        EXPECT_TRUE(wait_for_format("#{alternate_on}", "0")) << how << ": still on the alternate screen";
        EXPECT_EQ(pane_.format("#{cursor_flag}"), "1") << how << ": the cursor is still hidden";
        EXPECT_TRUE(pane_.has_line("Press any key to continue...")) << how << ": the main screen is not back";
    }

private:
    tmux_pane pane_;
};

struct signal_case {
    const char* name;
    int signal_number;
    int status;
};

const signal_case ENDING_SIGNALS[] = {
    {"SIGINT", SIGINT, 128 + SIGINT},    {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGHUP", SIGHUP, 128 + SIGHUP},
    {"SIGSEGV", SIGSEGV, SEGV_STATUS},   {"SIGABRT", SIGABRT, 128 + SIGABRT},
};

class EndingSignal : public ::testing::TestWithParam<std::tuple<stage, signal_case>> {};

TEST_P(EndingSignal, GivesTheTerminalBack)
{
    auto [at, ending] = GetParam();
    std::string how = std::string(ending.name) + " at " + stage_name(at);
    recovery_run run;
    run.go_to(at);
    pid_t program = run.program();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, ending.signal_number), 0);
    EXPECT_EQ(run.status(), ending.status) << how;
    run.expect_restored(how);
}

INSTANTIATE_TEST_SUITE_P(EveryStage, EndingSignal,
                         ::testing::Combine(::testing::Values(stage::help, stage::second_wait),
                                            ::testing::ValuesIn(ENDING_SIGNALS)),
                         [](const ::testing::TestParamInfo<std::tuple<stage, signal_case>>& info) {
                             return std::string(std::get<1>(info.param).name) + "_at_" +
                                    stage_name(std::get<0>(info.param));
                         });

// Every signal whose default action ends a process, sent in the frame loop: the
// program gives the terminal back and ends by that very signal.
class EveryEndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EveryEndingSignal, EndsTheDemoByItWithTheTerminalGivenBack)
{
    const int signal_number = GetParam();
    std::string how = "SIG" + signal_name(signal_number) + " in the demo";
    recovery_run run;
    run.go_to(stage::frame_loop);
    pid_t program = run.program();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, signal_number), 0);
    EXPECT_EQ(run.status(), ending_status(signal_number)) << how;
    run.expect_restored(how);
}

std::vector<int> every_ending_signal()
{
    ending_signal_list list = ending_signals();
    return std::vector<int>(list.signals, list.signals + list.count);
}

INSTANTIATE_TEST_SUITE_P(InTheDemo, EveryEndingSignal, ::testing::ValuesIn(every_ending_signal()),
                         [](const ::testing::TestParamInfo<int>& info) { return signal_name(info.param); });

// Started with signals ignored (as under nohup, or trap '' in a script): they
// stay ignored, and the demo runs on to its Esc.
TEST(InheritedIgnore, StaysIgnoredInTheDemo)
{
    recovery_run run("HUP USR1 PIPE");
    run.go_to(stage::frame_loop);
    pid_t program = run.program();
    ASSERT_GT(program, 0);
    for (int signal_number : {SIGHUP, SIGUSR1, SIGPIPE}) {
        ASSERT_EQ(kill(program, signal_number), 0);
    }
    run.pane().type("5");   // the next background colour, from a program still running
    EXPECT_TRUE(tmux_pane::wait_until(
        [&] { return run.pane().screen_with_colours().find(";0;170;0m") != std::string::npos; }))
        << "the demo did not go on";
    run.pane().press("Escape");
    EXPECT_EQ(run.status(), 0);
    run.expect_restored("Esc after ignored signals");
}

// Stopped: the terminal is as it was before the program, while it is stopped.
// Continued: the program takes the terminal again and goes on where it was,
// its keys read raw again, and ends normally with Esc.
class StopAndContinue : public ::testing::TestWithParam<stage> {};

TEST_P(StopAndContinue, LeavesTheTerminalAndTakesItBack)
{
    stage at = GetParam();
    std::string how = std::string("SIGTSTP at ") + stage_name(at);
    recovery_run run;
    run.go_to(at);
    pid_t program = run.program();
    ASSERT_GT(program, 0);
    std::string raw = run.modes_now();

    ASSERT_EQ(kill(program, SIGTSTP), 0);
    EXPECT_TRUE(tmux_pane::wait_until([&] { return run.modes_now() == run.modes_before(); }))
        << how << ": stopped with the terminal modes still changed";
    run.expect_screen_restored(how);

    ASSERT_EQ(kill(program, SIGCONT), 0);
    EXPECT_TRUE(tmux_pane::wait_until([&] { return run.modes_now() == raw; }))
        << how << ": continued without its raw modes";
    if (at == stage::help) {
        run.pane().type("x");   // one key, no Enter: read raw
        EXPECT_TRUE(run.wait_for_format("#{alternate_on}", "1")) << how << ": the help screen's key was not read";
    } else {
        EXPECT_TRUE(run.wait_for_format("#{alternate_on}", "1")) << how << ": the alternate screen is not back";
        EXPECT_EQ(run.pane().format("#{cursor_flag}"), "0") << how << ": the cursor is shown again";
    }
    run.pane().type("x.");   // the second wait's key, then the demo off: the background stays colour 1
    EXPECT_TRUE(run.frames_shown()) << how << ": no frame after continuing";
    run.pane().press("Escape");
    EXPECT_EQ(run.status(), 0) << how;
    run.expect_restored(how + ", then Esc");
}

INSTANTIATE_TEST_SUITE_P(EveryStage, StopAndContinue,
                         ::testing::Values(stage::help, stage::second_wait),
                         [](const ::testing::TestParamInfo<stage>& info) { return std::string(stage_name(info.param)); });

}  // namespace
