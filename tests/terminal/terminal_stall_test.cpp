// The terminal misbehaving under the program: one that stops taking output must
// not stop the demo, and one that goes away must end it.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const char* const PROGRAM = TUMBLETON_BINARY;

using steady = std::chrono::steady_clock;

// Reads from the pty until wanted has arrived; false after timeout.
bool read_until(int master, std::string& seen, const std::string& wanted, std::chrono::milliseconds timeout)
{
    auto give_up = steady::now() + timeout;
    while (seen.find(wanted) == std::string::npos) {
        if (steady::now() > give_up) {
            return false;
        }
        struct pollfd readable = {master, POLLIN, 0};
        if (poll(&readable, 1, 50) > 0) {
            char buffer[65536];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) {
                return false;
            }
            seen.append(buffer, static_cast<size_t>(got));
        }
    }
    return true;
}

void read_rest(int master, std::string& seen)
{
    struct pollfd readable = {master, POLLIN, 0};
    char buffer[65536];
    while (poll(&readable, 1, 200) > 0) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        seen.append(buffer, static_cast<size_t>(got));
    }
}

TEST(TerminalStalled, TheDemoRunsOnAndEscStillEndsIt)
{
    struct winsize size = {110, 330, 0, 0};
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("COLORTERM", "truecolor", 1);
        setenv("TERM", "xterm-256color", 1);   // whatever the test runner has, or has not
        setenv("LANG", "C.UTF-8", 1);
        execl(PROGRAM, "tumbleton", "--platform", "terminal", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    ASSERT_TRUE(read_until(master, seen, "Press any key to continue...", std::chrono::seconds(20)));
    ASSERT_EQ(write(master, "x", 1), 1);
    ASSERT_TRUE(read_until(master, seen, "\x1b[?1049h", std::chrono::seconds(20)));
    ASSERT_EQ(write(master, "x", 1), 1);   // the frame loop: the demo redraws every row, every frame

    // The terminal takes nothing more: its buffer fills within a few frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(write(master, "\x1b", 1), 1);
    auto pressed = steady::now();
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && steady::now() - pressed < std::chrono::seconds(20)) {
        ended = waitpid(child, &status, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "Esc did not end the program while the terminal took no output";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // What the terminal gets last is the way back, not the rest of old frames.
    read_rest(master, seen);
    size_t leave = seen.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << "the alternate screen was never left";
    EXPECT_GT(leave, seen.rfind("\x1b[?1049h"));
    EXPECT_NE(seen.find("\x1b[?25h", seen.rfind("\x1b[?1049h")), std::string::npos) << "cursor not shown again";
    EXPECT_EQ(seen.find("\xE2\x96", leave), std::string::npos) << "frame cells after leaving mode 13h";
    close(master);
}

// With SIGHUP ignored (nohup), a terminal that hangs up leaves nothing to read:
// every key read is then Esc, so the program ends instead of spinning.
TEST(TerminalStalled, AHangUpEndsTheProgram)
{
    struct winsize size = {110, 330, 0, 0};
    for (int keys_typed = 0; keys_typed <= 2; ++keys_typed) {   // at the help, the black screen, the frames
        int master = -1;
        pid_t child = forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGHUP, SIG_IGN);
            setenv("TERM", "xterm-256color", 1);
            execl(PROGRAM, "tumbleton", "--platform", "terminal", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string seen;
        ASSERT_TRUE(read_until(master, seen, "Press any key to continue...", std::chrono::seconds(20)));
        if (keys_typed >= 1) {
            ASSERT_EQ(write(master, "x", 1), 1);
            ASSERT_TRUE(read_until(master, seen, "\x1b[?1049h", std::chrono::seconds(20)));
        }
        if (keys_typed >= 2) {
            ASSERT_EQ(write(master, "x", 1), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));   // frames under way
        }
        close(master);
        auto closed = steady::now();
        int status = 0;
        pid_t ended = 0;
        while (ended == 0 && steady::now() - closed < std::chrono::seconds(20)) {
            ended = waitpid(child, &status, WNOHANG);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "still running after the hang-up, " << keys_typed << " keys typed";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << keys_typed << " keys typed";
    }
}

}  // namespace
