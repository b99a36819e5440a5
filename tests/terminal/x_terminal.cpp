/*
 * Starts a terminal emulator on a private X server, runs the program in it through sh, sends it
 * keys with xdotool, and reads back screenshots, its trace and its exit status. The constructor
 * starts server, terminal and program in that order, and the destructor takes them down. Nothing
 * signals that the program has reacted, so the waits poll screenshots, /proc or the status file
 * until a condition holds or time runs out. The image helpers find the picture in a screenshot and
 * supply the frame it should match.
 */
#include "tests/terminal/x_terminal.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include "pc/vga_palette.h"
#include "raster/surface.h"
#include "scene/render.h"
#include "scene/view_state.h"

namespace {

const std::string PROGRAM = TUMBLETON_BINARY;

// The process's state letter and the CPU time it has used, in ticks.
std::pair<char, long> state_and_time(pid_t pid)
{
    // The command name stands in parentheses and may itself hold spaces or ')', so fields are
    // counted from the last ')'. The state is field 3, the loop skips 4 to 13, and 14 and 15 are
    // user and system time. A process that is gone gives '?' and 0.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 1));
    char state = '?';
    std::string skipped;
    long user = 0, system = 0;
    fields >> state;
    for (int field = 4; field < 14; ++field) {
        fields >> skipped;
    }
    fields >> user >> system;
    return {state, user + system};
}

}  // namespace

std::vector<uint8_t> face_on_frame(uint8_t background)
{
    view_state view = initial_view_state();
    // The same view that turn_face_on reaches with its 64 Up presses; change both together.
    view.rot_x = 64;
    std::vector<uint8_t> frame(FRAME_BYTES);
    render_frame(view, background, frame.data());
    return frame;
}

// Two empty shots compare equal, so callers that need a real picture also check the width.
bool same_shot(const x_image& a, const x_image& b)
{
    return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

std::string pixel_box::text() const
{
    return std::to_string(width) + " x " + std::to_string(height) + " at (" + std::to_string(x) + ", " +
           std::to_string(y) + ")";
}

pixel_box black_box(const x_image& shot, int border)
{
    int left = shot.width, top = shot.height, right = -1, bottom = -1, count = 0;
    for (int y = border; y < shot.height - border; ++y) {
        for (int x = border; x < shot.width - border; ++x) {
            if ((shot.at(x, y) & 0xFFFFFF) == 0) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
                ++count;
            }
        }
    }
    // The black pixels must fill their bounding box: one spanning 3 x 2 needs a count of 6, and
    // with 5, or with a stray black pixel elsewhere, the default box is returned.
    if (count == 0 || count != (right - left + 1) * (bottom - top + 1)) {
        return {};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

bool near_colour(uint32_t pixel, uint8_t r, uint8_t g, uint8_t b)
{
    return std::abs(static_cast<int>((pixel >> 16) & 0xFF) - r) <= 3 &&
           std::abs(static_cast<int>((pixel >> 8) & 0xFF) - g) <= 3 && std::abs(static_cast<int>(pixel & 0xFF) - b) <= 3;
}

uint8_t index_of(uint32_t pixel)
{
    for (int index = 0; index < VGA_COLOURS; ++index) {
        rgb_colour c = vga_colour(static_cast<uint8_t>(index));
        if (near_colour(pixel, c.r, c.g, c.b)) {
            return static_cast<uint8_t>(index);
        }
    }
    // No match also gives 0, which callers cannot tell from a real match there.
    return 0;
}

pid_t first_child(pid_t parent)
{
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = -1;
    return children >> child ? child : -1;
}

pid_t child_named(pid_t parent, const std::string& name)
{
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    for (pid_t child = -1; children >> child;) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string command;
        // The kernel cuts comm to 15 characters, so a longer name never matches.
        if (std::getline(comm, command) && command == name) {
            return child;
        }
    }
    return -1;
}

x_terminal_run::x_terminal_run(const std::string& terminal, const std::string& program_env, int screen_width,
                               int screen_height)
{
    if (!server.start(screen_width, screen_height)) {
        return;
    }
    char folder[] = "/tmp/tumbleton-xterminal-XXXXXX";
    folder_ = mkdtemp(folder) != nullptr ? folder : "/tmp";
    // This text goes inside single quotes below, so no part of it may contain one. The sleep keeps
    // the window open after the program ends, so the main screen can still be looked at.
    std::string inner = std::string("echo ") + MAIN_SCREEN_LINE + "; " + program_env + " " + PROGRAM + " --platform terminal --trace 2>" + folder_ +
                        "/trace; echo $? > " + folder_ + "/status; sleep 60";
    terminal_ = std::atoi(server.run(terminal + " sh -c '" + inner + "' >/dev/null 2>&1 & echo $!").c_str());
    wait_until([this] { return !window_.empty() || (window_ = server.window_of(terminal_), !window_.empty()); });
}

x_terminal_run::~x_terminal_run()
{
    // The guard matters: kill with 0 or -1 would signal a whole group of processes, not one.
    if (terminal_ > 0) {
        kill(terminal_, SIGKILL);
    }
    server.stop();
    // /tmp itself is the fallback when mkdtemp fails, and must not be deleted.
    if (!folder_.empty() && folder_ != "/tmp") {
        std::system(("rm -rf " + folder_).c_str());
    }
}

void x_terminal_run::type(const std::string& keys) const
{
    server.run("xdotool type --window " + window_ + " '" + keys + "'");
}

void x_terminal_run::key(const std::string& names) const
{
    server.run("xdotool key --window " + window_ + " " + names);
}

x_image x_terminal_run::shot() const
{
    return server.window_shot(window_);
}

std::string x_terminal_run::file(const std::string& name) const
{
    std::ifstream in(folder_ + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Ask while the program runs: once it ends, sh goes on to the sleep. That is why end_program is
// handed the pid.
pid_t x_terminal_run::program() const
{
    // kitty forks a copy of itself before the shell, to start later windows
    // sooner, so the shell is the terminal's child that runs sh.
    pid_t shell = child_named(terminal_, "sh");
    return shell > 0 ? first_child(shell) : -1;
}

bool x_terminal_run::wait_for_raw_mode(int32_t timeout_ms) const
{
    return wait_until(
        [this] {
            pid_t running = program();
            // stty opens the program's own standard input through /proc; the minus sign means
            // line-by-line input is off.
            return running > 0 && server.run("stty -a -F /proc/" + std::to_string(running) + "/fd/0")
                                          .find("-icanon") != std::string::npos;
        },
        timeout_ms);
}

bool stop_demo(const x_terminal_run& run, int32_t timeout_ms)
{
    run.type(".");
    return wait_until(
        [&] {
            x_image before = run.shot();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return before.width > 0 && same_shot(before, run.shot());
        },
        timeout_ms);
}

void turn_face_on(const x_terminal_run& run)
{
    std::string keys = "0";
    for (int i = 0; i < 64; ++i) {
        keys += " Up";
    }
    run.key(keys);
}

int32_t end_program(const x_terminal_run& run, pid_t program, bool by_signal, int32_t timeout_ms)
{
    if (by_signal) {
        kill(program, SIGTERM);
    } else {
        run.key("Escape");
    }
    // The shell creates the file before echo fills it, so existing is not enough: it must have
    // content.
    if (!wait_until([&] { return !run.file("status").empty(); }, timeout_ms)) {
        return -1;
    }
    return std::atoi(run.file("status").c_str());
}

bool x_terminal_run::wait_until_waiting_for_key(int32_t timeout_ms) const
{
    return wait_until(
        [this] {
            pid_t running = program();
            if (running <= 0) {
                return false;
            }
            auto before = state_and_time(running);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::ifstream wchan("/proc/" + std::to_string(running) + "/wchan");
            std::string waits_in;
            wchan >> waits_in;
            // Asleep in a poll call, with no CPU time used over the half second: a brief sleep
            // between two pieces of work does not pass.
            return before.first == 'S' && state_and_time(running) == before &&
                   waits_in.find("poll") != std::string::npos;
        },
        timeout_ms);
}

x_image settled_shot(const x_terminal_run& run, int32_t timeout_ms)
{
    x_image last = run.shot();
    int same = 0;
    bool settled = wait_until(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            x_image next = run.shot();
            same = next.width > 0 && same_shot(next, last) ? same + 1 : 0;
            last = std::move(next);
            // Two matches in a row mean three equal shots, 400 ms or more apart; a change or a
            // failed shot starts the count again.
            return same >= 2;
        },
        timeout_ms);
    return settled ? last : x_image{};
}
