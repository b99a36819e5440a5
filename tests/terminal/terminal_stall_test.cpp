// The terminal misbehaving under the program, on a pty of each test's own: one
// that stops taking output must not stop the demo (and --trace tells how many
// frames it missed), one that goes away must end it, at once also behind a long
// paste; one that answers late, or claims cells of thousands of pixels, gets
// no keys typed and no image out of bounds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// One read of at most limit bytes onto seen; what read returned.
ssize_t read_some(int master, std::string& seen, size_t limit)
{
    char buffer[65536];
    ssize_t got = read(master, buffer, std::min(limit, sizeof buffer));
    if (got > 0) {
        seen.append(buffer, static_cast<size_t>(got));
    }
    return got;
}

// Waits up to limit for the program to end, reading what it writes onto seen
// (when given: a pty drops what is unread once its last writer closes); kills it
// if it does not end. Whether it ended by itself, with its status.
bool wait_for_end(pid_t child, int& status, std::chrono::seconds limit, int master = -1, std::string* seen = nullptr)
{
    auto since = steady::now();
    pid_t ended = 0;
    while (ended == 0 && steady::now() - since < limit) {
        if (seen != nullptr) {
            read_rest(master, *seen);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    return ended != 0;
}

// The program with --platform terminal and options in a new pseudo-terminal
// of the given size, its TERM xterm-256color and LANG C.UTF-8 whatever the
// test runner has, or has not. in_child runs in the child before the program
// starts (further environment, a redirected standard error). The child's pid,
// -1 if none could be made; *master is the terminal's side of the pty.
pid_t start_program(int* master, struct winsize size, std::vector<const char*> options,
                    const std::function<void()>& in_child = {})
{
    pid_t child = forkpty(master, nullptr, nullptr, &size);
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        if (in_child) {
            in_child();
        }
        options.insert(options.begin(), {"tumbleton", "--platform", "terminal"});
        options.push_back(nullptr);
        execv(PROGRAM, const_cast<char* const*>(options.data()));
        _exit(127);
    }
    return child;
}

void with_truecolour()
{
    setenv("COLORTERM", "truecolor", 1);
}

// Standard error into a new temporary file, for --trace; its path.
std::string trace_file()
{
    char path[] = "/tmp/tumbleton-trace-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) {
        close(fd);
    }
    return path;
}

std::string take_file(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path.c_str());
    return text;
}

// Writes all of text to the terminal while reading what the program sends;
// false if the program has not taken it within timeout.
bool type_all(int master, const std::string& text, std::string& seen, std::chrono::seconds timeout)
{
    int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    auto give_up = steady::now() + timeout;
    size_t done = 0;
    while (done < text.size() && steady::now() < give_up) {
        ssize_t put = write(master, text.data() + done, text.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        struct pollfd fds = {master, POLLIN | POLLOUT, 0};
        if (poll(&fds, 1, 50) > 0 && (fds.revents & POLLIN) != 0) {
            read_some(master, seen, 65536);
        }
    }
    fcntl(master, F_SETFL, flags);
    return done == text.size();
}

// For in_child: standard error into the file at path.
std::function<void()> stderr_to(const std::string& path)
{
    return [path] { dup2(open(path.c_str(), O_WRONLY), STDERR_FILENO); };
}

// Starts the program as start_program does and brings it to the start-up
// exchange, past the help screen: the queries, up to DA1's, are on seen. -1 if
// it did not get there.
pid_t start_to_exchange(int* master, std::string& seen, struct winsize size, std::vector<const char*> options,
                        const std::function<void()>& in_child = {})
{
    pid_t child = start_program(master, size, std::move(options), in_child);
    if (child < 0 || !read_until(*master, seen, "Press any key to continue...", std::chrono::seconds(20)) ||
        write(*master, "x", 1) != 1 || !read_until(*master, seen, "\x1b[c", std::chrono::seconds(20))) {
        return -1;
    }
    return child;
}

// On to its frame loop, the demo spinning, past an exchange the terminal
// answers at once as a VT100 does.
pid_t start_in_demo(int* master, std::string& seen, const std::function<void()>& in_child = {})
{
    pid_t child = start_to_exchange(master, seen, {110, 330, 0, 0}, {}, in_child);
    if (child < 0 || write(*master, "\x1b[?62;22c", 10) != 10 ||
        !read_until(*master, seen, "\x1b[0m\x1b[2J", std::chrono::seconds(20)) || write(*master, "x", 1) != 1) {
        return -1;
    }
    return child;
}

// A paste far longer than the key queue, then Ctrl+C or a hang-up (with SIGHUP
// ignored, as under nohup): the program ends at once, not once it has worked
// through the queue a key a frame (a minute). Bounded for a loaded machine.
TEST(TerminalInput, CtrlCAndAHangUpEndALongPasteAtOnce)
{
    for (bool hang_up : {false, true}) {
        const char* how = hang_up ? "a hang-up" : "Ctrl+C";
        int master = -1;
        std::string seen;
        pid_t child = start_in_demo(&master, seen, [hang_up] {
            if (hang_up) {
                signal(SIGHUP, SIG_IGN);
            }
        });
        ASSERT_GE(child, 0) << how;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));   // frames under way
        auto pasted = steady::now();
        bool taken = type_all(master, std::string(20000, 'z'), seen, std::chrono::seconds(20));
        if (hang_up) {
            close(master);
        } else {
            ASSERT_EQ(write(master, "\x03", 1), 1);
        }
        int status = 0;
        bool ended = wait_for_end(child, status, std::chrono::seconds(20), hang_up ? -1 : master,
                                  hang_up ? nullptr : &seen);
        double seconds = std::chrono::duration<double>(steady::now() - pasted).count();
        EXPECT_TRUE(taken) << how << ": the paste was not read";
        EXPECT_TRUE(ended) << how << " after the paste: still running " << seconds << " s on";
        EXPECT_LT(seconds, 15.0) << how;
        if (hang_up) {
            EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << how;
        } else {
            EXPECT_TRUE(ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << how;
            close(master);
        }
    }
}

TEST(TerminalStalled, TheDemoRunsOnAndEscStillEndsIt)
{
    int master = -1;
    pid_t child = start_program(&master, {110, 330, 0, 0}, {}, with_truecolour);
    ASSERT_GE(child, 0);
    std::string seen;
    ASSERT_TRUE(read_until(master, seen, "Press any key to continue...", std::chrono::seconds(20)));
    ASSERT_EQ(write(master, "x", 1), 1);
    ASSERT_TRUE(read_until(master, seen, "\x1b[?1049h", std::chrono::seconds(20)));
    ASSERT_EQ(write(master, "x", 1), 1);   // the frame loop: the demo redraws every row, every frame

    // The terminal takes nothing more: its buffer fills within a few frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(write(master, "\x1b", 1), 1);
    int status = 0;
    if (!wait_for_end(child, status, std::chrono::seconds(20))) {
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

// --trace ends with how many of the presented frames the terminal took: those
// it read while it kept up, few while it took nothing, and the bytes written;
// also when SIGTERM ends the program.
class TerminalTrace : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalTrace, EndsWithTheFramesTheTerminalTook)
{
    bool by_signal = GetParam();
    char trace_path[] = "/tmp/tumbleton-trace-XXXXXX";
    int trace_fd = mkstemp(trace_path);
    ASSERT_GE(trace_fd, 0);
    int master = -1;
    pid_t child = start_program(&master, {110, 330, 0, 0}, {"--trace"}, [trace_fd] {
        dup2(trace_fd, STDERR_FILENO);
        with_truecolour();
    });
    ASSERT_GE(child, 0);
    close(trace_fd);
    std::string seen;
    ASSERT_TRUE(read_until(master, seen, "Press any key to continue...", std::chrono::seconds(20)));
    ASSERT_EQ(write(master, "x", 1), 1);
    ASSERT_TRUE(read_until(master, seen, "\x1b[c", std::chrono::seconds(20)));
    ASSERT_EQ(write(master, "\x1b[?62;22c", 10), 10);   // a terminal of the VT100 line, nothing more
    ASSERT_TRUE(read_until(master, seen, "\x1b[0m\x1b[2J", std::chrono::seconds(20)));
    ASSERT_EQ(write(master, "x", 1), 1);
    auto started = steady::now();
    // A second of a terminal that keeps up, two of one that takes nothing.
    read_until(master, seen, std::string(1 << 24, '!'), std::chrono::milliseconds(1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    if (by_signal) {
        ASSERT_EQ(kill(child, SIGTERM), 0);
    } else {
        ASSERT_EQ(write(master, "\x1b", 1), 1);
    }
    int status = 0;
    bool ended = wait_for_end(child, status, std::chrono::seconds(30), master, &seen);
    double elapsed = std::chrono::duration<double>(steady::now() - started).count();
    read_rest(master, seen);
    close(master);
    std::ifstream in(trace_path);
    std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(trace_path);
    if (by_signal) {
        ASSERT_TRUE(ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << trace;
    } else {
        ASSERT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << trace;
    }

    ASSERT_FALSE(trace.empty());
    ASSERT_EQ(trace.back(), '\n');
    size_t line_start = trace.rfind('\n', trace.size() - 2);
    std::string last = trace.substr(line_start == std::string::npos ? 0 : line_start + 1);
    long long sent = -1, presented = -1, bytes = -1, bytes_a_frame = -1;
    double seconds = -1, rate = -1;
    int used = 0;
    ASSERT_EQ(std::sscanf(last.c_str(),
                          "tumbleton: %lld of %lld frames sent to the terminal in %lf s (%lf a second), "
                          "%lld bytes (%lld a frame)\n%n",
                          &sent, &presented, &seconds, &rate, &bytes, &bytes_a_frame, &used),
              6)
        << trace;
    EXPECT_EQ(static_cast<size_t>(used), last.size()) << last;

    // Frames from the first presented to the end, never faster than the retrace.
    EXPECT_GT(seconds, 2.5) << last;
    EXPECT_LT(seconds, elapsed + 0.005) << last;   // printed to hundredths
    EXPECT_LE(presented, static_cast<long long>(seconds * 70.086) + 2) << last;
    EXPECT_GE(presented, static_cast<long long>(seconds * 20)) << last;
    // The kept-up second's frames went out; most of the stalled seconds' did not.
    EXPECT_GE(sent, 10) << last;
    EXPECT_LT(sent, presented - 50) << last;
    EXPECT_NEAR(rate, static_cast<double>(sent) / seconds, 0.15) << last;   // both rounded
    // Every byte between the first frame's clear and the way back came from the
    // frames; the way back flushes what the terminal had not read yet (at most
    // the pty's buffer) so that it goes first.
    size_t first = seen.find("\x1b[0m\x1b[2J", seen.find("\x1b[?1049h"));
    size_t leave = seen.rfind("\x18\x1b[0m\x1b[?25h\x1b[?1049l");
    ASSERT_TRUE(first != std::string::npos && leave != std::string::npos && first < leave);
    auto received = static_cast<long long>(leave - first);
    EXPECT_GE(bytes, received) << last;
    EXPECT_LE(bytes, received + 65536) << last;
    EXPECT_EQ(bytes_a_frame, bytes / std::max(sent, 1LL)) << last;
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalTrace, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "SIGTERM" : "Esc"; });

// With standard error on the terminal, --trace waits for the terminal to be
// the shell's again, also when a signal ends the program: the way back, then
// what the terminal answered, then the frames.
TEST(TerminalTraceOnTheTerminal, ComesAfterTheWayBackWhenASignalEnds)
{
    int master = -1;
    pid_t child = start_program(&master, {110, 330, 0, 0}, {"--trace"}, with_truecolour);
    ASSERT_GE(child, 0);
    std::string seen;
    ASSERT_TRUE(read_until(master, seen, "Press any key to continue...", std::chrono::seconds(20)));
    ASSERT_EQ(write(master, "x", 1), 1);
    ASSERT_TRUE(read_until(master, seen, "\x1b[c", std::chrono::seconds(20)));
    ASSERT_EQ(write(master, "\x1b[?62;22c", 10), 10);
    ASSERT_TRUE(read_until(master, seen, "\x1b[0m\x1b[2J", std::chrono::seconds(20)));
    ASSERT_EQ(write(master, "x", 1), 1);
    read_until(master, seen, std::string(1 << 24, '!'), std::chrono::milliseconds(500));
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    bool ended = wait_for_end(child, status, std::chrono::seconds(30), master, &seen);
    close(master);
    ASSERT_TRUE(ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    size_t leave = seen.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << "the alternate screen was never left";
    size_t answers = seen.find("tumbleton: ", leave);
    size_t frames = seen.find(" frames sent to the terminal in ", leave);
    ASSERT_NE(answers, std::string::npos) << "no trace after the way back";
    EXPECT_NE(seen.find("; drawing in half blocks", answers), std::string::npos) << seen.substr(answers);
    EXPECT_NE(frames, std::string::npos) << seen.substr(answers);
    EXPECT_LT(answers, frames);
    EXPECT_EQ(seen.find("tumbleton: ", answers + 1), seen.rfind("tumbleton: ")) << "two lines, said once each";
}

// Reads a little at a time until the terminal stands inside an image command
// begun after from, some way into its data.
bool read_into_image(int master, std::string& seen, size_t from)
{
    auto give_up = steady::now() + std::chrono::seconds(20);
    for (;;) {
        size_t open = seen.rfind("\x1b_Ga=T");
        if (open != std::string::npos && open >= from && seen.find("\x1b\\", open) == std::string::npos &&
            seen.size() > open + 100) {
            return true;
        }
        struct pollfd readable = {master, POLLIN, 0};
        if (steady::now() > give_up || (poll(&readable, 1, 50) > 0 && read_some(master, seen, 64) <= 0)) {
            return false;
        }
    }
}

// Reads until an image command begun after from of at least 1,000 bytes has
// come whole.
bool read_until_large_image(int master, std::string& seen, size_t from)
{
    auto give_up = steady::now() + std::chrono::seconds(20);
    size_t looked = from;
    for (;;) {
        for (size_t open = seen.find("\x1b_Ga=T", looked); open != std::string::npos;
             open = seen.find("\x1b_Ga=T", looked)) {
            size_t end = seen.find("\x1b\\", open);
            if (end == std::string::npos) {
                break;
            }
            if (end - open >= 1000) {
                return true;
            }
            looked = end;
        }
        struct pollfd readable = {master, POLLIN, 0};
        if (steady::now() > give_up || (poll(&readable, 1, 50) > 0 && read_some(master, seen, 65536) <= 0)) {
            return false;
        }
    }
}

// The kitty commands a terminal reads from bytes, as kitty reads them: each
// runs from ESC _ to ESC \, and CAN does not end one.
struct kitty_reading {
    std::vector<std::string> commands;
    size_t last_end = 0;   // just after the last command's ESC \.
    bool inside = false;   // the bytes end inside a command
};

kitty_reading read_as_kitty(const std::string& bytes)
{
    kitty_reading reading;
    for (size_t at = bytes.find("\x1b_"); at != std::string::npos; at = bytes.find("\x1b_", at)) {
        size_t end = bytes.find("\x1b\\", at + 2);
        if (end == std::string::npos) {
            reading.inside = true;
            break;
        }
        reading.commands.push_back(bytes.substr(at + 2, end - at - 2));
        at = reading.last_end = end + 2;
    }
    return reading;
}

// kitty mode on a terminal that stops taking output in the middle of an image
// command: the frame after a resize, and the deletion of the image on the way
// out (by Esc or SIGTERM), each reach the terminal as commands of their own, not
// as more data of the one cut short.
TEST(TerminalStalled, KittyCommandsCutShortAreEndedBeforeTheNext)
{
    for (bool by_signal : {false, true}) {
        int master = -1;
        pid_t child = start_program(&master, {50, 150, 0, 0}, {"--graphics", "kitty"});
        ASSERT_GE(child, 0);
        std::string seen;
        ASSERT_TRUE(read_until(master, seen, "Press any key to continue...", std::chrono::seconds(20)));
        ASSERT_EQ(write(master, "x", 1), 1);
        ASSERT_TRUE(read_until(master, seen, "\x1b[?1049h", std::chrono::seconds(20)));
        size_t graphics = seen.find("\x1b[?1049h");
        ASSERT_EQ(write(master, "x", 1), 1);   // the demo's frames, each a new image
        // Face-on, a frame is a few kilobytes: the terminal's buffer fills within
        // a fraction of a second.
        std::string face_on = "0";
        for (int i = 0; i < 64; ++i) {
            face_on += "\x1b[A";
        }
        ASSERT_EQ(write(master, face_on.data(), face_on.size()), static_cast<ssize_t>(face_on.size()));
        ASSERT_TRUE(read_until_large_image(master, seen, graphics)) << "no face-on frames";

        // Stalled inside a frame's image command, the terminal is resized: the
        // program drops the rest of the frame it was sending and sends the next
        // one whole.
        ASSERT_TRUE(read_into_image(master, seen, seen.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        struct winsize smaller = {40, 120, 0, 0};
        ASSERT_EQ(ioctl(master, TIOCSWINSZ, &smaller), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        read_until(master, seen, std::string(1 << 24, '!'), std::chrono::milliseconds(1000));
        // Stalled inside one again, the program is ended.
        ASSERT_TRUE(read_into_image(master, seen, seen.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (by_signal) {
            kill(child, SIGTERM);
        } else {
            ASSERT_EQ(write(master, "\x1b", 1), 1);
        }
        int status = 0;
        if (!wait_for_end(child, status, std::chrono::seconds(20))) {
            FAIL() << "the program did not end while the terminal took no output";
        }
        if (by_signal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        read_rest(master, seen);
        close(master);

        kitty_reading reading = read_as_kitty(seen.substr(graphics));
        ASSERT_FALSE(reading.commands.empty());
        for (const std::string& command : reading.commands) {
            // A command of the program's own holds no ESC; one cut short and run
            // on into the next holds the next one's start.
            ASSERT_EQ(command.find('\x1b'), std::string::npos)
                << (by_signal ? "SIGTERM" : "Esc") << ": a command runs on into the next: "
                << command.substr(0, 40) << "..." << command.substr(command.find('\x1b'), 40);
        }
        EXPECT_EQ(reading.commands.back(), "Ga=d,d=I,i=1,q=2") << (by_signal ? "SIGTERM" : "Esc");
        EXPECT_FALSE(reading.inside);
        EXPECT_NE(seen.substr(graphics).find("\x1b[?1049l", reading.last_end), std::string::npos)
            << (by_signal ? "SIGTERM" : "Esc") << ": the main screen is not asked for after the last command";
    }
}

// With SIGHUP ignored (nohup), a terminal that hangs up leaves nothing to read:
// every key read is then Esc, so the program ends instead of spinning.
TEST(TerminalStalled, AHangUpEndsTheProgram)
{
    struct winsize size = {110, 330, 0, 0};
    for (int keys_typed = 0; keys_typed <= 2; ++keys_typed) {   // at the help, the black screen, the frames
        int master = -1;
        pid_t child = start_program(&master, size, {}, [] { signal(SIGHUP, SIG_IGN); });
        ASSERT_GE(child, 0);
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
        int status = 0;
        if (!wait_for_end(child, status, std::chrono::seconds(20))) {
            ADD_FAILURE() << "still running after the hang-up, " << keys_typed << " keys typed";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << keys_typed << " keys typed";
    }
}

// The start-up exchange with terminals that answer nothing, answer slowly, or
// answer with garbage: each time the program goes on to its frames, with the key
// typed during the exchange kept (it ends the black screen's wait), and uses REP
// only when the terminal's answer showed it works, and not in xterm, which gets
// ECH instead; a terminal that reads UTF-8 as Latin-1 gets the picture in
// coloured spaces.
TEST(TerminalStartUpExchange, SilentSlowAndGarbledTerminals)
{
    struct exchange_case {
        const char* name;
        std::vector<std::pair<int32_t, std::string>> replies;   // after a pause in ms, these bytes
        bool repeat;
        bool waits_a_second;
        bool spaces = false;   // the picture in coloured spaces, not half blocks
    };
    const exchange_case cases[] = {
        {"silent", {{0, "x"}}, false, true},
        {"slow", {{300, "\x1b[1;4R"}, {300, "x"}, {300, "\x1b[?62;22c"}}, true, false},
        {"garbage",
         {{0, "\x1bP1+r5247\x1b[9999;9999R\x1b[1;4Rq\x1b_G\x07\x1b[?1;0;99999999999999S\x1bPnever ended"},
          {50, "\x1b[?62;4c"}},
         true, false},
        {"xterm", {{0, "\x1b[1;4R\x1bP>|XTerm(379)\x1b\\x"}, {100, "\x1b[?64;1;2;6;22c"}}, false, false},
        {"Latin-1", {{0, "\x1b[1;4R\x1b[2;3Rx"}, {50, "\x1b[?62;22c"}}, true, false, true},
    };
    for (const exchange_case& c : cases) {
        int master = -1;
        pid_t child = start_program(&master, {110, 330, 0, 0}, {"--trace"}, [] { unsetenv("COLORTERM"); });
        ASSERT_GE(child, 0);
        std::string seen;
        ASSERT_TRUE(read_until(master, seen, "Press any key to continue...", std::chrono::seconds(20))) << c.name;
        ASSERT_EQ(write(master, "x", 1), 1);
        ASSERT_TRUE(read_until(master, seen, "\x1b[c", std::chrono::seconds(20))) << c.name << ": no DA1 request";
        auto asked = steady::now();
        size_t queries_end = seen.find("\x1b[c") + 3;
        for (const auto& reply : c.replies) {
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.first));
            ASSERT_EQ(write(master, reply.second.data(), reply.second.size()), static_cast<ssize_t>(reply.second.size()));
        }
        // The frame loop: the demo recolours the whole picture every frame.
        bool frames = read_until(master, seen, "\x1b[2J", std::chrono::seconds(20));
        auto first_frame = steady::now();
        std::string later;
        read_until(master, later, std::string(200000, '!'), std::chrono::milliseconds(1500));
        EXPECT_TRUE(frames) << c.name << ": no frame after the exchange";
        EXPECT_GT(later.size(), 5000u) << c.name << ": the demo did not start: the key typed meanwhile was lost";
        if (c.waits_a_second) {
            EXPECT_GE(first_frame - asked, std::chrono::milliseconds(900)) << c.name;
        }
        std::string after = seen.substr(queries_end) + later;
        auto sent = [&after](char final_byte) {   // any CSI digits final_byte
            for (size_t at = after.find("\x1b["); at != std::string::npos; at = after.find("\x1b[", at + 1)) {
                size_t end = at + 2;
                while (end < after.size() && after[end] >= '0' && after[end] <= '9') {
                    ++end;
                }
                if (end > at + 2 && end < after.size() && after[end] == final_byte) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_EQ(sent('b'), c.repeat) << c.name << ": REP";
        EXPECT_EQ(sent('X'), std::string(c.name) == "xterm") << c.name << ": ECH";

        ASSERT_EQ(write(master, "\x1b", 1), 1);
        int status = 0;
        if (!wait_for_end(child, status, std::chrono::seconds(20), master, &later)) {
            ADD_FAILURE() << c.name << ": Esc did not end it";
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        }
        read_rest(master, later);
        EXPECT_NE(later.find(c.spaces ? "drawing in coloured spaces" : "drawing in half blocks"), std::string::npos)
            << c.name << ": " << later.substr(std::min(later.find("tumbleton:"), later.size()));
        close(master);
    }
}

// A terminal slower than the exchange's second: its answers come after the
// program gave up on them and waits on the black screen. They are no keys: the
// wait goes on until a key is typed, and then the demo runs.
TEST(TerminalStartUpExchange, LateAnswersAreNoKeys)
{
    int master = -1;
    std::string seen;
    pid_t child = start_to_exchange(&master, seen, {110, 330, 0, 0}, {}, with_truecolour);
    ASSERT_GE(child, 0);
    ASSERT_TRUE(read_until(master, seen, "\x1b[0m\x1b[2J", std::chrono::seconds(20))) << "no black screen";
    read_rest(master, seen);   // the black screen whole: then nothing until a key
    const std::string late =
        "\x1b_Gi=31;EINVAL:no\x1b\\\x1b[1;4R\x1b[2;2R\x1bP1+r524742=382F382F38\x1b\\\x1bP1+r5463\x1b\\"
        "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[6;20;10t\x1b[?1;0;256S\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2;6;22c";
    for (size_t at = 0; at < late.size(); at += 7) {   // as a slow line brings them
        std::string piece = late.substr(at, 7);
        ASSERT_EQ(write(master, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string waiting;
    read_until(master, waiting, std::string(1 << 20, '!'), std::chrono::milliseconds(1500));
    EXPECT_LT(waiting.size(), 1000u) << "the late answers ended the black screen's wait as keys";
    ASSERT_EQ(write(master, "x", 1), 1);
    std::string frames;
    read_until(master, frames, std::string(1 << 20, '!'), std::chrono::milliseconds(1500));
    EXPECT_GT(frames.size(), 5000u) << "the key after the late answers did not start the demo";
    ASSERT_EQ(write(master, "\x1b", 1), 1);
    int status = 0;
    EXPECT_TRUE(wait_for_end(child, status, std::chrono::seconds(20), master, &frames) && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0);
    close(master);
}

// A signal during the start-up exchange, the terminal still silent: the
// program ends by it with the closing --trace line all the same.
TEST(TerminalTrace, ASignalDuringTheExchangeStillEndsIt)
{
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        std::string name = sigabbrev_np(signal_number);
        std::string trace_path = trace_file();
        int master = -1;
        std::string seen;
        pid_t child = start_to_exchange(&master, seen, {110, 330, 0, 0}, {"--trace"}, stderr_to(trace_path));
        ASSERT_GE(child, 0) << name;
        ASSERT_EQ(kill(child, signal_number), 0);
        int status = 0;
        bool ended = wait_for_end(child, status, std::chrono::seconds(20), master, &seen);
        close(master);
        std::string trace = take_file(trace_path);
        EXPECT_TRUE(ended && WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << name;
        // Signalled within the exchange's second, as a loaded machine may not.
        EXPECT_TRUE(trace.find("tumbleton: terminal: the program ended while asking what it can do\n") == 0 ||
                    trace.find("; drawing in ") != std::string::npos)
            << name << ": " << trace;
        EXPECT_NE(trace.find(" frames sent to the terminal in "), std::string::npos) << name << ": " << trace;
    }
}

// A terminal whose window size claims cells of thousands of pixels: the sixel
// image is placed by the smaller of that and the cell size it answers, and is
// never larger than SIXEL_HEIGHT_MAX rows; --trace tells the cell size used.
TEST(TerminalSixelSize, ClaimsOfHugeCellsAreBounded)
{
    struct size_case {
        const char* answers;
        const char* cell;   // as --trace tells it
        int width, height;
    };
    const size_case cases[] = {
        {"\x1b[6;20;10t\x1b[?1;0;256S\x1b[?62;4c",
         "cell 10 x 20 pixels (the smaller of its window size's 819 x 1456 and its answer's 10 x 20)", 800, 600},
        {"\x1b[?1;0;256S\x1b[?62;4c", "cell 819 x 1456 pixels (by its window size)", 3200, 2400},
    };
    for (const size_case& c : cases) {
        std::string trace_path = trace_file();
        int master = -1;
        std::string seen;
        pid_t child = start_to_exchange(&master, seen, {45, 80, 65535, 65535}, {"--trace"}, stderr_to(trace_path));
        ASSERT_GE(child, 0) << c.cell;
        ASSERT_EQ(write(master, c.answers, std::strlen(c.answers)), static_cast<ssize_t>(std::strlen(c.answers)));
        std::string after;
        bool image = read_until(master, after, "\x1b\\", std::chrono::seconds(20)) &&
                     after.find("\x1bP0;1;0q\"1;1;") != std::string::npos;
        kill(child, SIGTERM);
        int status = 0;
        wait_for_end(child, status, std::chrono::seconds(20), master, &seen);
        close(master);
        std::string trace = take_file(trace_path);
        ASSERT_TRUE(image) << c.cell << ": no sixel image; " << trace;
        int width = 0, height = 0;
        std::sscanf(after.c_str() + after.find("\x1bP0;1;0q\"1;1;") + 13, "%d;%d", &width, &height);
        EXPECT_EQ(width, c.width) << c.cell;
        EXPECT_EQ(height, c.height) << c.cell;
        EXPECT_NE(trace.find(std::string("; ") + c.cell + "; drawing in sixel images of " + std::to_string(c.width) +
                             " x " + std::to_string(c.height) + " pixels"),
                  std::string::npos)
            << trace;
    }
}

}  // namespace
