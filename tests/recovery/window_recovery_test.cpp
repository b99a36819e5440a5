// The window platform given each ending signal at each stage of the program,
// under an Xvfb of the test's own: the program ends by that signal (or, for a
// quit signal, by it after its own clean-up), and neither its window nor any
// process it started is left behind; and the window closed while the program
// waits, at every moment. The window tests (tests/window/) cover closing the
// window once at each stage, Esc, and some of the quit signals; these are the rest.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/recovery/late_relay.h"
#include "tests/recovery/stages.h"
#include "tests/terminal/tmux_pane.h"
#include "tests/xvfb/xvfb_server.h"

extern char** environ;

namespace {

const std::string PROGRAM = TUMBLETON_BINARY;
constexpr int32_t PATIENCE_MS = 40000;   // a sanitizer build on a busy machine

// Polls until ready() holds, within the patience.
bool eventually(const std::function<bool()>& ready)
{
    return tmux_pane::wait_until(ready, PATIENCE_MS);
}

// The process's children, and theirs, as they are now.
std::vector<pid_t> descendants(pid_t pid)
{
    std::vector<pid_t> found;
    std::vector<pid_t> parents = {pid};
    while (!parents.empty()) {
        pid_t parent = parents.back();
        parents.pop_back();
        std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
        for (pid_t child; children >> child;) {
            found.push_back(child);
            parents.push_back(child);
        }
    }
    return found;
}

// argv run with the extra environment settings; standard input from /dev/null
// as in CI, standard output into out_fd and standard error into err_path (or
// /dev/null for either).
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& settings, int out_fd,
            const std::string& err_path = "/dev/null")
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&files, out_fd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> environment = settings;
    for (char** setting = environ; *setting != nullptr; ++setting) {
        environment.emplace_back(*setting);   // the first setting of a name wins
    }
    std::vector<char*> args;
    std::vector<char*> env;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    for (const std::string& setting : environment) {
        env.push_back(const_cast<char*>(setting.c_str()));
    }
    args.push_back(nullptr);
    env.push_back(nullptr);
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, args[0], &files, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&files);
    return failed == 0 ? pid : -1;
}

// What the window shows: enough to tell the text screen (some pixels lit), the
// cleared graphics screen (every pixel black) and the demo's frames (the
// background's colour at the centre).
struct window_look {
    bool any_lit = false;
    uint32_t centre = 0;   // 0xRRGGBB
    bool valid = false;
};

window_look look_of(const x_image& image)
{
    window_look look;
    if (image.width == 0) {
        return look;
    }
    for (uint32_t rgb : image.rgb) {
        if (rgb != 0) {
            look.any_lit = true;
            break;
        }
    }
    look.centre = image.at(image.width / 2, image.height / 2);
    look.valid = true;
    return look;
}

class WindowRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb_.start()) << xvfb_.failure();
        display_ = xvfb_.display();
    }

    void TearDown() override
    {
        end_run();
        if (x_display_ != nullptr) {
            XCloseDisplay(x_display_);
        }
        xvfb_.stop();
    }

    std::string error_text() const
    {
        std::ifstream in(err_path_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string x_command(const std::string& command) const
    {
        return xvfb_.run(command);
    }

    // Starts the program on the display (the test's own X server unless told)
    // and waits for its window.
    void launch(const std::string& display = "")
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        // SDL and the GL driver keep allocations to the end; they are not the program's.
        char name[] = "/tmp/tumbleton-recovery-XXXXXX";
        int err_fd = mkstemp(name);
        ASSERT_GE(err_fd, 0);
        close(err_fd);
        err_path_ = name;
        program_ = start({PROGRAM, "--platform", "window"},
                         {"DISPLAY=" + (display.empty() ? display_ : display), "WAYLAND_DISPLAY=",
                          "ASAN_OPTIONS=detect_leaks=0", "XDG_CONFIG_HOME=/nonexistent/tumbleton-test"},
                         fds[1],
                         err_path_);
        close(fds[1]);
        out_fd_ = fds[0];
        ASSERT_GT(program_, 0);
        ASSERT_TRUE(eventually([&] { return find_window(); }))
            << "no window on " << display_ << " (Xvfb " << (xvfb_.running() ? "running" : "gone")
            << ", answers: " << x_command("xdotool getdisplaygeometry") << "); stderr: " << error_text();
    }

    // Starts the program and waits for its window and its help text.
    void start_program(const std::string& display = "")
    {
        launch(display);
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_TRUE(eventually([&] { return console().find("Press any key to continue...") != std::string::npos; }))
            << "no help text on stdout";
        EXPECT_TRUE(eventually([&] { return look().any_lit; })) << "no help screen in the window";
        x_command("xdotool windowfocus " + window_);
    }

    // Ends what is left of the program's run, so that the test can start another.
    void end_run()
    {
        if (program_ > 0) {
            kill(program_, SIGKILL);
            waitpid(program_, nullptr, 0);
            program_ = -1;
        }
        if (out_fd_ >= 0) {
            close(out_fd_);
            out_fd_ = -1;
        }
        if (!err_path_.empty()) {
            unlink(err_path_.c_str());
            err_path_.clear();
        }
        console_.clear();
        window_.clear();
    }

    // The close button pressed. The test's own connection lives on whatever
    // the server answers.
    void close_window()
    {
        if (x_display_ == nullptr) {
            XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            x_display_ = XOpenDisplay(display_.c_str());
        }
        ASSERT_NE(x_display_, nullptr);
        ask_window_to_close(x_display_, window_);
    }

    // SDL may replace the window it first opened (to suit its renderer), so a
    // window that cannot be read is looked up again for the next try.
    window_look look()
    {
        window_look now = look_of(xvfb_.window_shot(window_));
        if (!now.valid) {
            find_window();
        }
        return now;
    }

    bool find_window()
    {
        std::string found = xvfb_.window_of(program_);
        if (found.empty()) {
            return false;
        }
        window_ = found;
        return true;
    }

    std::string console()
    {
        char block[4096];
        for (ssize_t got; (got = read(out_fd_, block, sizeof block)) > 0;) {
            console_.append(block, static_cast<size_t>(got));
        }
        return console_;
    }

    void go_to(stage at)
    {
        if (at == stage::help) {
            return;
        }
        x_command("xdotool key space");
        EXPECT_TRUE(eventually([&] {
            window_look now = look();
            return now.valid && !now.any_lit;
        })) << "the cleared graphics screen never came";
        if (at == stage::frame_loop) {
            // The demo cycles the background through the palette, black only now and then.
            x_command("xdotool key space");
            EXPECT_TRUE(eventually([&] { return look().centre != 0; })) << "no frame came";
        }
    }

    // The status once the program has ended, -1 if it has not.
    int wait_for_end()
    {
        int status = -1;
        eventually([&] { return waitpid(program_, &status, WNOHANG) == program_; });
        if (status != -1) {
            program_ = -1;
        }
        return status;
    }

    std::string display_;
    std::string window_;
    xvfb_server xvfb_;
    pid_t program_ = -1;
    int out_fd_ = -1;
    std::string err_path_;
    std::string console_;
    Display* x_display_ = nullptr;
};

struct ending_case {
    stage at;
    int signal_number;
};

std::string case_name(const ending_case& c)
{
    const char* name = sigabbrev_np(c.signal_number);   // none for the real-time signals
    return (name != nullptr ? std::string(name) : "RTMIN_" + std::to_string(c.signal_number - SIGRTMIN)) + "_at_" +
           stage_name(c.at);
}

class WindowEndingSignal : public WindowRecovery, public ::testing::WithParamInterface<ending_case> {};

TEST_P(WindowEndingSignal, EndsByItAndLeavesNothing)
{
    const ending_case& c = GetParam();
    start_program();
    go_to(c.at);
    std::vector<pid_t> started = descendants(program_);
    ASSERT_EQ(kill(program_, c.signal_number), 0);
    int status = wait_for_end();
    ASSERT_NE(status, -1) << "the program did not end; stderr: " << error_text();
    if (c.signal_number == SIGSEGV && SEGV_BY_SANITIZER) {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal_number);
    }
    EXPECT_EQ(x_command("xdotool search --name Tumbleton"), "") << "a window is left";
    for (pid_t pid : started) {
        EXPECT_NE(kill(pid, 0), 0) << "process " << pid << " started by the program is left";
    }
}

// Not here, as tests/window has them: SIGINT at the help screen, SIGHUP at the
// second wait, SIGTERM and SIGINT in the frame loop. Besides the common ones, a
// few of the other signals whose default ends a process: they take the clean way
// out too, and a fault's or a closed pipe's keeps its default.
INSTANTIATE_TEST_SUITE_P(EverySignal, WindowEndingSignal,
                         ::testing::Values(ending_case{stage::help, SIGUSR1},
                                           ending_case{stage::second_wait, SIGALRM},
                                           ending_case{stage::second_wait, SIGPIPE},
                                           ending_case{stage::frame_loop, SIGQUIT},
                                           ending_case{stage::frame_loop, SIGXCPU},
                                           ending_case{stage::frame_loop, SIGXFSZ},   // sent, not a write past the limit
                                           ending_case{stage::frame_loop, SIGRTMIN + 1}),
                         [](const ::testing::TestParamInfo<ending_case>& info) { return case_name(info.param); });

// Started with SIGHUP ignored (nohup): a hang-up leaves the demo running, and
// SIGTERM still ends it.
TEST_F(WindowRecovery, AnIgnoredSignalStaysIgnored)
{
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &before);
    start_program();
    sigaction(SIGHUP, &before, nullptr);
    go_to(stage::frame_loop);
    ASSERT_EQ(kill(program_, SIGHUP), 0);
    usleep(500000);
    int status = 0;
    EXPECT_EQ(waitpid(program_, &status, WNOHANG), 0) << "ended by an ignored SIGHUP, status " << status;
    ASSERT_EQ(kill(program_, SIGTERM), 0);
    status = wait_for_end();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// Closing the window while the program waits for a key, at the help screen and
// at the black screen, from the moment it shows to half a second later: each
// time the program ends with status 0. SDL wakes its own wait by an event it
// sends the window on a second connection of its own, and the program destroys
// the window on the first at once; a server that reads the second connection
// late (as a loaded one does now and then, and the relay does every time) has
// no window left to send the event to.
TEST_F(WindowRecovery, ClosingTheWindowWhileItWaitsEndsWithStatusZero)
{
    late_relay relay;
    ASSERT_TRUE(relay.start(display_)) << relay.failure();
    constexpr int32_t TRIALS = 8;   // at each stage
    constexpr int32_t LONGEST_MS = 500;
    for (stage at : {stage::help, stage::second_wait}) {
        for (int32_t trial = 0; trial < TRIALS; ++trial) {
            const int32_t after_ms = trial * LONGEST_MS / (TRIALS - 1);
            SCOPED_TRACE(std::string("closed ") + std::to_string(after_ms) + " ms into the " + stage_name(at));
            relay.next_program();
            if (at == stage::help) {
                launch(relay.display());
            } else {
                start_program(relay.display());
                go_to(at);
            }
            ASSERT_FALSE(HasFatalFailure());
            relay.hold_later();
            usleep(static_cast<useconds_t>(after_ms) * 1000);
            close_window();
            const int status = wait_for_end();
            ASSERT_NE(status, -1) << "the program did not end; stderr: " << error_text();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "status " << status << " (" << relay.connections() << " connections); stderr: " << error_text();
            end_run();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStage, WindowEndingSignal,
                         ::testing::Values(ending_case{stage::help, SIGTERM}, ending_case{stage::help, SIGHUP},
                                           ending_case{stage::help, SIGSEGV}, ending_case{stage::help, SIGABRT},
                                           ending_case{stage::second_wait, SIGINT},
                                           ending_case{stage::second_wait, SIGTERM},
                                           ending_case{stage::second_wait, SIGSEGV},
                                           ending_case{stage::second_wait, SIGABRT},
                                           ending_case{stage::frame_loop, SIGHUP},
                                           ending_case{stage::frame_loop, SIGSEGV},
                                           ending_case{stage::frame_loop, SIGABRT}),
                         [](const ::testing::TestParamInfo<ending_case>& info) { return case_name(info.param); });

}  // namespace
