// --save-keys in a real window under Xvfb: keys typed by xdotool at a person's
// speed and in bursts, at the help screen's and the black screen's waits, a held
// key that repeats, Print Screen, Alt+Enter and a resize; the run ended by Esc,
// by a signal or by closing the window. The saved file, replayed headless with
// --trace, presents the window's frames one for one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/replay_check.h"
#include "tests/support/waiting.h"
#include "tests/xvfb/xvfb_server.h"

namespace {

namespace fs = std::filesystem;

enum class ending { esc, signal, close_window };

class WindowSaveKeys : public ::testing::TestWithParam<ending> {
protected:
    void SetUp() override
    {
        folder_ = fs::path(TEST_OUTPUT) / ("save_keys_" + std::to_string(static_cast<int>(GetParam())));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "shots");
        ASSERT_TRUE(xvfb_.start()) << xvfb_.failure();
    }

    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        xvfb_.stop();
    }

    void start()
    {
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int err = open((folder_ / "trace.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int out = open((folder_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int null_fd = open("/dev/null", O_RDONLY);
            dup2(err, STDERR_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(null_fd, STDIN_FILENO);
            setenv("DISPLAY", xvfb_.display().c_str(), 1);
            setenv("WAYLAND_DISPLAY", "", 1);
            setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            execl(TUMBLETON_BINARY, TUMBLETON_BINARY, "--platform", "window", "--trace", "--size", "640x480",
                  "--screenshot-dir", (folder_ / "shots").c_str(), "--save-keys",
                  (folder_ / "saved.keys").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(wait_until([&] { return !(window_ = xvfb_.window_of(pid_)).empty(); }, 60000))
            << file_text((folder_ / "trace.txt").string());
        xdo("windowfocus --sync " + window_);
    }

    void xdo(const std::string& command) { xvfb_.run("xdotool " + command + " 2>/dev/null"); }

    size_t frames_so_far() { return traced_frames(file_text((folder_ / "trace.txt").string())).size(); }

    // Until the window has presented more frames, however loaded the machine.
    void let_frames_pass(size_t more)
    {
        const size_t target = frames_so_far() + more;
        EXPECT_TRUE(wait_until([&] { return frames_so_far() >= target; }, 60000));
    }

    int finish(ending how)
    {
        if (how == ending::esc) {
            xdo("key Escape");
        } else if (how == ending::signal) {
            kill(pid_, SIGTERM);
        } else {
            Display* display = XOpenDisplay(xvfb_.display().c_str());
            ask_window_to_close(display, window_);
            XCloseDisplay(display);
        }
        int status = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && waitpid(pid_, &status, WNOHANG) != pid_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
        return status;
    }

    fs::path folder_;
    xvfb_server xvfb_;
    pid_t pid_ = -1;
    std::string window_;
};

TEST_P(WindowSaveKeys, TheSavedKeysReplayTheWindowsFramesHeadless)
{
    start();
    // The help screen's wait and the black screen's, at a person's speed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdo("key x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdo("key y");
    let_frames_pass(10);
    xdo("key --delay 150 Up Up Left 8 8");   // a person's speed
    xdo("key --delay 0 9 9 9 Right Right Down 6 6 3 Delete");   // a burst, more than one a frame
    let_frames_pass(20);
    xdo("keydown Left");                       // held: the X server repeats it
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    xdo("keyup Left");
    xdo("key Print");
    let_frames_pass(5);
    xdo("key alt+Return");
    let_frames_pass(20);
    xdo("key alt+Return");
    xdo("windowsize " + window_ + " 900 500");
    let_frames_pass(10);
    xdo("key --delay 40 KP_Add 7 7 Home");
    let_frames_pass(15);

    const int status = finish(GetParam());
    if (GetParam() == ending::signal) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string saved = file_text((folder_ / "saved.keys").string());
    size_t lefts = 0;   // the held key's repeats, and the one typed before
    for (size_t at = saved.find("Left"); at != std::string::npos; at = saved.find("Left", at + 1)) {
        ++lefts;
    }
    EXPECT_GE(lefts, 4u) << saved;
    std::vector<std::string> ran = traced_frames(file_text((folder_ / "trace.txt").string()));
    ASSERT_GT(ran.size(), 100u);
    std::vector<std::string> replayed = replayed_frames(TUMBLETON_BINARY, (folder_ / "saved.keys").string());
    ASSERT_EQ(replayed.size(), ran.size()) << saved;
    for (size_t i = 0; i < ran.size(); ++i) {
        ASSERT_EQ(replayed[i], ran[i]) << "frame " << i + 1 << " of the saved keys:\n" << saved;
    }
    EXPECT_FALSE(fs::is_empty(folder_ / "shots"));   // Print Screen was taken, not read as a key
}

std::string ending_name(const ::testing::TestParamInfo<ending>& info)
{
    const char* NAMES[] = {"Esc", "Signal", "CloseWindow"};
    return NAMES[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Endings, WindowSaveKeys,
                         ::testing::Values(ending::esc, ending::signal, ending::close_window), ending_name);

}  // namespace
