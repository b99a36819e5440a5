// The whole program in a real SDL window: a private Xvfb started by each test,
// keys typed with xdotool, the screen read back with xwd and checked pixel by
// pixel against the text screen and the frames the core renders.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/vga_palette.h"
#include "pc/font/console_font.h"
#include "raster/surface.h"
#include "scene/view_state.h"
#include "tests/support/command_output.h"
#include "tests/xvfb/xvfb_server.h"
#include "scene/render.h"

namespace {

const char* const PROGRAM = TUMBLETON_BINARY;
using clock_type = std::chrono::steady_clock;
// Generous: the sanitizer build draws every frame under ASan, on a busy machine.
constexpr std::chrono::seconds PATIENCE(40);

// On a 1280 x 1024 screen the window opens at 1067 x 800: 200 * 4 rows, 4:3, and
// the picture fills it. These are the numbers a person sees; the test keeps its
// own copy of them.
constexpr int WINDOW_WIDTH = 1067;
constexpr int WINDOW_HEIGHT = 800;

// ----- processes

constexpr int CLOSED_FD = -2;   // as spawn's out_fd: the program starts with standard output closed

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment, int out_fd,
            int err_fd, const std::string& directory)
{
    pid_t pid = fork();
    if (pid == 0) {
        // Whatever ends the test (a time-out, a crash), its X server and program end with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (out_fd >= 0) {
            dup2(out_fd, STDOUT_FILENO);
        }
        if (err_fd >= 0) {
            dup2(err_fd, STDERR_FILENO);
        }
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);   // as in CI: no standard input
        if (out_fd == CLOSED_FD) {
            close(STDOUT_FILENO);
        }
        if (!directory.empty() && chdir(directory.c_str()) != 0) {
            _exit(127);
        }
        for (const std::string& setting : environment) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status, or -1 when the process has not ended within the patience.
int wait_for_exit(pid_t pid, std::chrono::seconds patience = PATIENCE)
{
    const auto deadline = clock_type::now() + patience;
    while (clock_type::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds patience = PATIENCE)
{
    const auto deadline = clock_type::now() + patience;
    while (clock_type::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

using screenshot = x_image;

uint32_t packed(rgb_colour colour)
{
    return uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
}

// ----- what the window must show

// The help text the program wrote to stdout, laid out as the text screen shows
// it: tabs to 8-column stops, one row per line.
std::vector<std::string> text_rows(const std::string& console)
{
    std::vector<std::string> rows(1);
    for (char c : console) {
        if (c == '\n') {
            rows.emplace_back();
        } else if (c == '\t') {
            rows.back().append(8 - rows.back().size() % 8, ' ');
        } else {
            rows.back() += c;
        }
    }
    return rows;
}

struct window_place {
    int x = 0;
    int y = 0;
};

// A glyph pixel (px, py) of the 640 x 400 text screen: the screen pixel at its
// centre, lit when nearer the text colour than black.
bool text_pixel_lit(const screenshot& shot, window_place at, int px, int py)
{
    const int x = at.x + static_cast<int>((px + 0.5) * WINDOW_WIDTH / 640);
    const int y = at.y + static_cast<int>((py + 0.5) * WINDOW_HEIGHT / 400);
    return (shot.at(x, y) & 0xFF) > 170 / 2;
}

// Every glyph pixel of all 25 rows, as the font draws the given lines.
std::string text_screen_mismatch(const screenshot& shot, window_place at, const std::vector<std::string>& rows)
{
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const uint8_t code = row < static_cast<int>(rows.size()) && column < static_cast<int>(rows[row].size())
                                     ? static_cast<uint8_t>(rows[row][column])
                                     : ' ';
            for (int line = 0; line < 16; ++line) {
                for (int bit = 0; bit < 8; ++bit) {
                    const bool lit = (CONSOLE_FONT[code][line] & (0x80 >> bit)) != 0;
                    if (text_pixel_lit(shot, at, column * 8 + bit, row * 16 + line) != lit) {
                        std::ostringstream why;
                        why << "text row " << row << " column " << column << " ('" << static_cast<char>(code)
                            << "') glyph line " << line << " bit " << bit << " should be " << (lit ? "lit" : "dark");
                        return why.str();
                    }
                }
            }
        }
    }
    return "";
}

// The 320 x 200 frame: each frame pixel sampled at the centre of its place on
// screen (rows exactly 4 screen rows, columns 3.33 screen columns), which
// nearest-neighbour drawing gives that frame pixel's colour exactly.
std::string frame_mismatch(const screenshot& shot, window_place at, const uint8_t* frame)
{
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const int sx = at.x + (2 * x + 1) * WINDOW_WIDTH / (2 * SCREEN_WIDTH);
            const int sy = at.y + y * (WINDOW_HEIGHT / SCREEN_HEIGHT) + WINDOW_HEIGHT / SCREEN_HEIGHT / 2;
            const uint32_t expected = packed(vga_colour(frame[y * SCREEN_WIDTH + x]));
            if (shot.at(sx, sy) != expected) {
                std::ostringstream why;
                why << "frame pixel (" << x << ", " << y << ") shows " << std::hex << shot.at(sx, sy) << ", not "
                    << expected << " (colour " << std::dec << int{frame[y * SCREEN_WIDTH + x]} << ")";
                return why.str();
            }
        }
    }
    return "";
}

// The view rendered over whichever background colour the screen shows: the
// demo cycled it for an unknown number of frames before it was switched off.
std::string view_mismatch(const screenshot& shot, window_place at, const view_state& view)
{
    static uint8_t frame[FRAME_BYTES];
    std::string first;
    for (int background = 0; background < VGA_COLOURS; ++background) {
        render_frame(view, static_cast<uint8_t>(background), frame);
        std::string why = frame_mismatch(shot, at, frame);
        if (why.empty()) {
            return "";
        }
        if (background == 0) {
            first = why;
        }
    }
    return "over no background colour; over colour 0: " + first;
}

// ----- the fixture: one Xvfb and one tumbleton per test

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory_ = std::filesystem::temp_directory_path() / ("tumbleton-window-" + std::to_string(getpid()));
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        start_xvfb();
    }

    void TearDown() override
    {
        if (program_ > 0) {
            kill(program_, SIGKILL);
            waitpid(program_, nullptr, 0);
        }
        if (display_connection_ != nullptr) {
            XCloseDisplay(display_connection_);
        }
        xvfb_.stop();
        if (out_fd_ >= 0) {
            close(out_fd_);
        }
        std::filesystem::remove_all(directory_);
    }

    void start_xvfb()
    {
        ASSERT_TRUE(xvfb_.start()) << xvfb_.failure();
        display_ = xvfb_.display();
    }

    void start_program(const std::vector<std::string>& options, int width = WINDOW_WIDTH, int height = WINDOW_HEIGHT,
                       const std::vector<std::string>& more_environment = {})
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        int err_fd = open((directory_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args = {PROGRAM};
        args.insert(args.end(), options.begin(), options.end());
        // SDL and the GL driver keep some allocations to the end of the process;
        // they are theirs, not the program's, so the leak check is left out here.
        // A settings file of the test's own (none unless the test writes one).
        std::vector<std::string> environment = {"DISPLAY=" + display_, "ASAN_OPTIONS=detect_leaks=0",
                                                "WAYLAND_DISPLAY=",
                                                "XDG_CONFIG_HOME=" + (directory_ / "config").string()};
        environment.insert(environment.end(), more_environment.begin(), more_environment.end());
        program_ = spawn(args, environment, fds[1], err_fd, directory_.string());
        close(fds[1]);
        close(err_fd);
        out_fd_ = fds[0];
        ASSERT_TRUE(eventually([&] {
            window_ = command_output("DISPLAY=" + display_ + " xdotool search --onlyvisible --pid " +
                                 std::to_string(program_) + " 2>/dev/null");
            return !window_.empty();
        })) << "no window on " << display_ << "; stderr: " << error_text() << "; windows there: "
            << xvfb_.run("xwininfo -root -tree") << "; Xvfb " << (xvfb_.running() ? "running" : "gone");
        window_ = window_.substr(0, window_.find('\n'));
        ASSERT_FALSE(window_.empty());
        std::string geometry = xdotool("getwindowgeometry --shell " + window_);
        std::istringstream lines(geometry);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("X=", 0) == 0) {
                place_.x = std::stoi(line.substr(2));
            } else if (line.rfind("Y=", 0) == 0) {
                place_.y = std::stoi(line.substr(2));
            } else if (line.rfind("WIDTH=", 0) == 0) {
                window_width_ = std::stoi(line.substr(6));
                EXPECT_TRUE(width == 0 || window_width_ == width);
            } else if (line.rfind("HEIGHT=", 0) == 0) {
                window_height_ = std::stoi(line.substr(7));
                EXPECT_TRUE(height == 0 || window_height_ == height);
            }
        }
        xdotool("windowfocus " + window_);
    }

    // Ends the program at once, so that the test can start another.
    void kill_program()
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
        console_.clear();
    }

    std::string xdotool(const std::string& command)
    {
        return command_output("DISPLAY=" + display_ + " xdotool " + command + " 2>&1");
    }

    // Keys through the X server's keyboard, as a person types them.
    void type(const std::string& keys)
    {
        xdotool("key --delay 15 " + keys);
    }

    screenshot shoot()
    {
        return xvfb_.screenshot();
    }

    // Waits until the screen passes check (an empty reason); fails with the last reason.
    void expect_screen(const std::function<std::string(const screenshot&)>& check, const char* what)
    {
        std::string why = "no screenshot";
        screenshot shot;
        bool shown = eventually([&] {
            shot = shoot();
            why = shot.width == 0 ? "no screenshot from xwd on display " + display_ : check(shot);
            return why.empty();
        });
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name) {
            c = c == '/' ? '-' : c;
        }
        if (!shown && shot.width > 0) {
            const std::string path = std::string(TEST_OUTPUT) + "/" + name + ".ppm";
            save_ppm(shot, path);
            why += " (screenshot: " + path + ")";
        }
        // docs/make-scale-picture keeps the screens that passed, for the README.
        const char* keep = std::getenv("TUMBLETON_KEEP_SCREENSHOTS");
        if (shown && keep != nullptr && keep[0] != '\0') {
            std::string kind = what;
            std::replace(kind.begin(), kind.end(), ' ', '-');
            save_ppm(shot, std::string(keep) + "/" + name + "." + kind + ".ppm");
        }
        EXPECT_TRUE(shown) << what << ": " << why;
    }

    void expect_help_screen()
    {
        expect_screen(
            [&](const screenshot& shot) -> std::string {
                if (console().find("Press any key to continue...\n") == std::string::npos) {
                    return "the help is not all printed yet";
                }
                return text_screen_mismatch(shot, place_, text_rows(console()));
            },
            "the help screen");
    }

    void expect_black_screen()
    {
        static const uint8_t black[FRAME_BYTES] = {};
        expect_screen([&](const screenshot& shot) { return frame_mismatch(shot, place_, black); },
                      "the cleared graphics screen");
    }

    // The cleared graphics screen in whatever mode: the whole window black.
    void expect_black_screen_anywhere()
    {
        expect_screen(
            [&](const screenshot& shot) -> std::string {
                for (int y = 0; y < window_height_; ++y) {
                    for (int x = 0; x < window_width_; ++x) {
                        if (shot.at(place_.x + x, place_.y + y) != 0) {
                            return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is not black";
                        }
                    }
                }
                return "";
            },
            "the cleared graphics screen");
    }

    // The frame loop has begun: the demo's background is on the screen.
    void expect_frames()
    {
        expect_screen(
            [&](const screenshot& shot) {
                return shot.at(place_.x + 2, place_.y + 2) != 0 ? "" : "the screen is still black";
            },
            "the demo's frames");
    }

    // What a window manager does when the close button is pressed.
    void close_window()
    {
        if (display_connection_ == nullptr) {
            display_connection_ = XOpenDisplay(display_.c_str());
        }
        ASSERT_NE(display_connection_, nullptr);
        ask_window_to_close(display_connection_, window_);
    }

    std::string console()
    {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(out_fd_, buffer, sizeof buffer)) > 0) {
            console_.append(buffer, static_cast<size_t>(got));
        }
        return console_;
    }

    std::string error_text()
    {
        std::ifstream in(directory_ / "stderr.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    int finish()
    {
        int status = wait_for_exit(program_);
        if (status != -1) {
            program_ = -1;
        }
        return status;
    }

    std::filesystem::path directory_;
    std::string display_;
    std::string window_;
    window_place place_;
    int window_width_ = 0;
    int window_height_ = 0;
    xvfb_server xvfb_;
    pid_t program_ = -1;
    int out_fd_ = -1;
    std::string console_;
    Display* display_connection_ = nullptr;
};

view_state face_on_view(bool outline)
{
    view_state view = initial_view_state();
    view.demo_on = false;
    view.step = 2;
    view.rot_x = 64;
    view.outline_mode = outline;
    return view;
}

// With no options and a display, the program runs in a window: help on the
// text screen, a black graphics screen at the second wait, then the frames of
// the view the keys set, on the main keyboard and the keypad, NumLock off.
TEST_F(WindowTest, ShowsTheHelpThenTheFramesTheKeysAskFor)
{
    std::filesystem::create_directories(directory_ / "shots");
    std::ofstream(directory_ / "shots" / "tumbleton-0001.png") << "older";
    start_program({"--scale", "pixel", "--screenshot-dir", "shots"});
    ASSERT_FALSE(HasFatalFailure());
    expect_help_screen();
    EXPECT_NE(console().find("3D Tumbleton Rotation Demo\n"), std::string::npos);
    EXPECT_NE(console().find("Press any key to continue..."), std::string::npos);

    type("space");
    expect_black_screen();
    type("space");
    expect_frames();

    // Demo off, the view reset, step 1 + 1 + 1 - 1 = 2, then 31 Up and the
    // keypad's 8 as Up: rot_x 64, the picture face-on.
    std::string keys = "period 0 plus KP_Add minus";
    for (int i = 0; i < 31; ++i) {
        keys += " Up";
    }
    type(keys + " KP_Up");
    expect_screen([&](const screenshot& shot) { return view_mismatch(shot, place_, face_on_view(false)); },
                  "the face-on picture");

    type("KP_Multiply");
    expect_screen([&](const screenshot& shot) { return view_mismatch(shot, place_, face_on_view(true)); },
                  "the face-on outlines");

    // Print Screen: a PNG in the settings' folder, never over an older one,
    // its pixels 5:6 as the monitor shows them (pHYs: 6 across, 5 down a unit).
    type("Print");
    type("Print");
    EXPECT_TRUE(eventually([&] { return error_text().find("shots/tumbleton-0003.png") != std::string::npos; }))
        << error_text();
    EXPECT_NE(error_text().find("screen saved to shots/tumbleton-0002.png"), std::string::npos) << error_text();
    std::ifstream older(directory_ / "shots" / "tumbleton-0001.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older");
    const std::string aspect("pHYs\0\0\0\6\0\0\0\5\0", 13);
    for (const char* name : {"tumbleton-0002.png", "tumbleton-0003.png"}) {
        std::ifstream png(directory_ / "shots" / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << name;
        EXPECT_NE(bytes.find(aspect), std::string::npos) << name << " has no pHYs of 5:6";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_ / "shots"), {}), 3)
        << "only the three PNGs";

    close_window();
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "; stderr: " << error_text();
    EXPECT_EQ(WEXITSTATUS(status), 0) << "stderr: " << error_text();
}

// Past a file-size limit Print Screen says why it saved nothing and leaves no
// file behind, and the program goes on.
// Past a file-size limit (ulimit -f) a write fails and the program goes on:
// Print Screen says so and leaves no file, and once its messages fill the
// standard error file to the limit, what does not fit is lost, not the
// program. The limit is set on the running program, so that only the writes
// of the test's own keys meet it; the GL driver's shader cache stays out of it.
TEST_F(WindowTest, PastAFileSizeLimitPrintScreenSaysSoAndTheProgramGoesOn)
{
    std::filesystem::create_directories(directory_ / "shots");
    start_program({"--screenshot-dir", "shots"}, WINDOW_WIDTH, WINDOW_HEIGHT,
                  {"XDG_CACHE_HOME=" + (directory_ / "cache").string(), "MESA_SHADER_CACHE_DISABLE=true"});
    ASSERT_FALSE(HasFatalFailure());
    expect_help_screen();
    type("space");
    expect_black_screen();
    struct rlimit small {};
    ASSERT_EQ(prlimit(program_, RLIMIT_FSIZE, nullptr, &small), 0);
    small.rlim_cur = 256;   // less than any PNG of a frame, and than eight messages
    ASSERT_EQ(prlimit(program_, RLIMIT_FSIZE, &small, nullptr), 0);
    const std::string message = "tumbleton: cannot save the screen: File too large\n";
    type("Print");
    EXPECT_TRUE(eventually([&] { return error_text().find(message) != std::string::npos; })) << error_text();
    type("Print Print Print Print Print Print Print");
    EXPECT_TRUE(eventually([&] { return error_text().size() == 256; })) << error_text().size();
    EXPECT_EQ(error_text().rfind(message, 0), 0u) << error_text();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_ / "shots"), {}), 0);
    type("space");
    expect_frames();

    close_window();
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "; stderr: " << error_text();
    EXPECT_EQ(WEXITSTATUS(status), 0) << "stderr: " << error_text();
}

// A window made far larger than the program can draw (32767 x 32767, X's own
// limit) is brought back within 8192 pixels a side, and the program keeps
// running; made small again, it shows its screens as before.
TEST_F(WindowTest, BringsAHugeWindowBackAndKeepsRunning)
{
    start_program({"--scale", "pixel"});
    ASSERT_FALSE(HasFatalFailure());
    expect_help_screen();
    xdotool("windowsize " + window_ + " 32767 32767");
    auto side = [&](const char* name) {
        std::string geometry = xdotool("getwindowgeometry --shell " + window_);
        size_t at = geometry.find(std::string("\n") + name + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + std::strlen(name) + 2));
    };
    EXPECT_TRUE(eventually([&] { return side("WIDTH") == 8192 && side("HEIGHT") == 8192; }))
        << side("WIDTH") << "x" << side("HEIGHT");
    EXPECT_EQ(waitpid(program_, nullptr, WNOHANG), 0) << "the program ended; stderr: " << error_text();
    xdotool("windowsize " + window_ + " " + std::to_string(WINDOW_WIDTH) + " " + std::to_string(WINDOW_HEIGHT));
    expect_help_screen();
    type("space");
    expect_black_screen();
    type("space");
    expect_frames();
}

// --fullscreen starts on the whole screen (a window manager makes it so), and
// Alt+Enter still toggles it. The window carries the program's picture as its
// 64 x 64 icon.
TEST_F(WindowTest, StartsInFullScreenWhenAskedAndAltEnterToggles)
{
    xvfb_.run("openbox --sm-disable >/dev/null 2>&1 &");
    ASSERT_TRUE(eventually([&] {
        return xvfb_.run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    })) << "openbox did not start";
    start_program({"--fullscreen"}, 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    auto full_screen = [&] {
        return xvfb_.run("xprop -id " + window_ + " _NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
    };
    EXPECT_TRUE(eventually([&] {
        return full_screen() && xdotool("getwindowgeometry " + window_).find("Geometry: 1280x1024") != std::string::npos;
    })) << xdotool("getwindowgeometry " + window_);
    EXPECT_NE(xvfb_.run("xprop -id " + window_ + " _NET_WM_ICON").find("Icon (64 x 64)"), std::string::npos)
        << "no 64 x 64 icon";
    // Alt+Enter with the window focused; a press the window manager sent
    // elsewhere (a busy machine) is made again, never one that has acted.
    auto toggle_to = [&](bool wanted) {
        for (int attempt = 0; attempt < 5 && full_screen() != wanted; ++attempt) {
            xdotool("windowactivate --sync " + window_);
            type("alt+Return");
            eventually([&] { return full_screen() == wanted; }, std::chrono::seconds(5));
        }
        return full_screen() == wanted;
    };
    EXPECT_TRUE(toggle_to(false)) << "Alt+Enter left it in full screen";
    EXPECT_TRUE(toggle_to(true)) << "Alt+Enter did not bring full screen back";
}

// The pointer over the window shows while it moves and hides once it has been
// still for a moment; moved again, it shows.
TEST_F(WindowTest, HidesTheStillPointer)
{
    start_program({"--scale", "pixel"});
    ASSERT_FALSE(HasFatalFailure());
    expect_help_screen();
    if (display_connection_ == nullptr) {
        display_connection_ = XOpenDisplay(display_.c_str());
    }
    ASSERT_NE(display_connection_, nullptr);
    int event_base = 0;
    int error_base = 0;
    ASSERT_TRUE(XFixesQueryExtension(display_connection_, &event_base, &error_base));
    auto pointer_shown = [&] {
        XFixesCursorImage* image = XFixesGetCursorImage(display_connection_);
        bool shown = false;
        for (int i = 0; image != nullptr && i < image->width * image->height && !shown; ++i) {
            shown = (image->pixels[i] >> 24) != 0;   // any pixel not wholly transparent
        }
        if (image != nullptr) {
            XFree(image);
        }
        return shown;
    };
    xdotool("mousemove --window " + window_ + " 100 100");
    EXPECT_TRUE(eventually([&] { return !pointer_shown(); })) << "the pointer never hides";
    xdotool("mousemove --window " + window_ + " 300 200");
    EXPECT_TRUE(eventually(pointer_shown)) << "the moved pointer stays hidden";
    EXPECT_TRUE(eventually([&] { return !pointer_shown(); })) << "the pointer does not hide again";
}

// ----- each scaling mode against a computation of its own

struct box_rect {
    int x, y, width, height;
};

// The picture's box in a drawable, from each mode's rule.
box_rect expected_box(const std::string& mode, int width, int height)
{
    int w = width;
    int h = height;
    auto four_thirds = [](int rows) { return static_cast<int>(std::lround(rows * 4.0 / 3.0)); };
    if (mode == "pixel") {
        int k = height / 200;
        while (four_thirds(k * 200) > width) {
            --k;
        }
        h = k * 200;
        w = four_thirds(h);
    } else if (mode == "sharp") {
        h = height;
        w = four_thirds(h);
        if (w > width) {
            w = width;
            h = static_cast<int>(std::lround(w * 3.0 / 4.0));
        }
    } else if (mode == "square") {
        int m = std::min(width / 320, height / 200);
        w = 320 * m;
        h = 200 * m;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

// Along one axis, which source pixels an output pixel shows and the second's
// share. Nearest: the one under the pixel's centre. Sharp: the picture
// enlarged by the smallest whole factor that reaches the box, then sampled
// linearly at the pixel's centre, the edges clamped.
struct axis_sample {
    int first, second;
    double share;
};

axis_sample sample_axis(const std::string& mode, int source, int box, int x)
{
    if (mode != "sharp") {
        int pixel = static_cast<int>(std::floor((x + 0.5) * source / box));
        return {pixel, pixel, 0.0};
    }
    const int n = (box + source - 1) / source;
    const double u = (x + 0.5) * source * n / box - 0.5;
    const int texel = static_cast<int>(std::floor(u));
    const int last = source * n - 1;
    return {std::clamp(texel, 0, last) / n, std::clamp(texel + 1, 0, last) / n, u - std::floor(u)};
}

// Every pixel of the window (bars black) against the source picture (0xRRGGBB)
// shown in the mode; channels may differ by tolerance.
std::string picture_mismatch(const screenshot& shot, window_place at, int width, int height, const std::string& mode,
                             const std::vector<uint32_t>& source, int source_width, int source_height, int tolerance)
{
    const box_rect box = expected_box(mode, width, height);
    std::vector<axis_sample> columns(box.width);
    for (int x = 0; x < box.width; ++x) {
        columns[x] = sample_axis(mode, source_width, box.width, x);
    }
    for (int y = 0; y < height; ++y) {
        const axis_sample row = sample_axis(mode, source_height, box.height, y - box.y);
        for (int x = 0; x < width; ++x) {
            uint32_t expected = 0;
            const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            if (inside) {
                const axis_sample& column = columns[x - box.x];
                auto at_source = [&](int sx, int sy) { return source[static_cast<size_t>(sy) * source_width + sx]; };
                const uint32_t corners[4] = {at_source(column.first, row.first), at_source(column.second, row.first),
                                             at_source(column.first, row.second), at_source(column.second, row.second)};
                const double weights[4] = {(1 - column.share) * (1 - row.share), column.share * (1 - row.share),
                                           (1 - column.share) * row.share, column.share * row.share};
                for (int shift = 0; shift < 24; shift += 8) {
                    double channel = 0;
                    for (int i = 0; i < 4; ++i) {
                        channel += weights[i] * (corners[i] >> shift & 0xFF);
                    }
                    expected |= static_cast<uint32_t>(std::lround(channel)) << shift;
                }
            }
            const uint32_t shown = shot.at(at.x + x, at.y + y);
            for (int shift = 0; shift < 24; shift += 8) {
                int difference = static_cast<int>(shown >> shift & 0xFF) - static_cast<int>(expected >> shift & 0xFF);
                if (std::abs(difference) > (inside ? tolerance : 0)) {
                    std::ostringstream why;
                    why << mode << ": window pixel (" << x << ", " << y << ") shows " << std::hex << shown << ", not "
                        << expected << (inside ? "" : " (a bar)");
                    return why.str();
                }
            }
        }
    }
    return "";
}

// The help as the text screen's 640 x 400 pixels.
std::vector<uint32_t> text_picture(const std::vector<std::string>& rows)
{
    std::vector<uint32_t> pixels(640 * 400, 0);
    const uint32_t ink = packed(vga_colour(7));
    for (int row = 0; row < 25 && row < static_cast<int>(rows.size()); ++row) {
        for (int column = 0; column < 80 && column < static_cast<int>(rows[row].size()); ++column) {
            const uint8_t code = static_cast<uint8_t>(rows[row][column]);
            for (int line = 0; line < 16; ++line) {
                for (int bit = 0; bit < 8; ++bit) {
                    if ((CONSOLE_FONT[code][line] & (0x80 >> bit)) != 0) {
                        pixels[static_cast<size_t>(row * 16 + line) * 640 + column * 8 + bit] = ink;
                    }
                }
            }
        }
    }
    return pixels;
}

struct scaling_case {
    const char* name;
    const char* mode;
    int width, height;
    const char* renderer;
};

class WindowScaling : public WindowTest, public ::testing::WithParamInterface<scaling_case> {};

// The text screen and a frame in each mode, at a size where the rows are
// whole (1067 x 800) and one where nothing divides (896 x 704), on both
// paths. The nearest-neighbour modes are exact; sharp may differ by one
// level where the GPU's filter rounds a weight the other way. (896 x 704 has
// no output pixel whose centre falls exactly between two source pixels, where
// the GPU's float arithmetic may take either.)
TEST_P(WindowScaling, ShowsTheTextAndTheFramesAsTheModeSays)
{
    const scaling_case& c = GetParam();
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    start_program({"--scale", c.mode, "--size", size, "--renderer", c.renderer}, c.width, c.height);
    ASSERT_FALSE(HasFatalFailure());
    const int tolerance = std::string(c.mode) == "sharp" ? 1 : 0;
    expect_screen(
        [&](const screenshot& shot) -> std::string {
            if (console().find("Press any key to continue...\n") == std::string::npos) {
                return "the help is not all printed yet";
            }
            return picture_mismatch(shot, place_, c.width, c.height, c.mode, text_picture(text_rows(console())), 640,
                                    400, tolerance);
        },
        "the help screen");

    type("space");
    expect_black_screen_anywhere();
    type("space");
    std::string keys = "period 0";
    for (int i = 0; i < 64; ++i) {
        keys += " Up";
    }
    type(keys);
    view_state view = face_on_view(false);
    view.step = 1;
    const box_rect box = expected_box(c.mode, c.width, c.height);
    expect_screen(
        [&](const screenshot& shot) -> std::string {
            // The demo left the background at a colour of its own: the box's corner shows it.
            const uint32_t corner = shot.at(place_.x + box.x, place_.y + box.y);
            int background = 0;
            while (background < VGA_COLOURS && packed(vga_colour(static_cast<uint8_t>(background))) != corner) {
                ++background;
            }
            if (background == VGA_COLOURS) {
                return "the corner shows no colour of the palette";
            }
            static uint8_t frame[FRAME_BYTES];
            render_frame(view, static_cast<uint8_t>(background), frame);
            std::vector<uint32_t> source(FRAME_BYTES);
            for (int i = 0; i < FRAME_BYTES; ++i) {
                source[i] = packed(vga_colour(frame[i]));
            }
            return picture_mismatch(shot, place_, c.width, c.height, c.mode, source, SCREEN_WIDTH, SCREEN_HEIGHT,
                                    tolerance);
        },
        "the face-on picture");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WindowScaling,
    ::testing::Values(scaling_case{"PixelWhole", "pixel", 1067, 800, "cpu"},
                      scaling_case{"PixelFraction", "pixel", 896, 704, "cpu"},
                      scaling_case{"PixelFractionGpu", "pixel", 896, 704, "gpu"},
                      scaling_case{"SharpWhole", "sharp", 1067, 800, "cpu"},
                      scaling_case{"SharpWholeGpu", "sharp", 1067, 800, "gpu"},
                      scaling_case{"SharpFraction", "sharp", 896, 704, "cpu"},
                      scaling_case{"SharpFractionGpu", "sharp", 896, 704, "gpu"},
                      scaling_case{"SquareWhole", "square", 1067, 800, "cpu"},
                      scaling_case{"SquareFractionGpu", "square", 896, 704, "gpu"},
                      scaling_case{"StretchWhole", "stretch", 1067, 800, "cpu"},
                      scaling_case{"StretchFraction", "stretch", 896, 704, "cpu"},
                      scaling_case{"StretchFractionGpu", "stretch", 896, 704, "gpu"}),
    [](const ::testing::TestParamInfo<scaling_case>& info) { return info.param.name; });

// Both paths show the same pixels: the help screen of each mode at a size
// where nothing divides, drawn by the CPU and then by the GPU, screenshot to
// screenshot. Exact but for sharp's mixed pixels, which the GPU's filter may
// round one level the other way.
TEST_F(WindowTest, BothPathsShowTheSamePixels)
{
    for (const char* mode : {"pixel", "sharp", "square", "stretch"}) {
        SCOPED_TRACE(mode);
        screenshot shots[2];
        const char* const paths[2] = {"cpu", "gpu"};
        for (int path = 0; path < 2; ++path) {
            start_program({"--scale", mode, "--size", "896x704", "--renderer", paths[path]}, 896, 704);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(eventually([&] {
                shots[path] = shoot();
                return console().find("Press any key to continue...\n") != std::string::npos && shots[path].width > 0 &&
                       std::count(shots[path].rgb.begin(), shots[path].rgb.end(), 0xAAAAAAu) > 1000;
            })) << paths[path] << " shows no help screen";
            std::this_thread::sleep_for(std::chrono::milliseconds(300));   // drawn once more after an expose, maybe
            shots[path] = shoot();
            kill_program();
        }
        const int tolerance = std::string(mode) == "sharp" ? 1 : 0;
        int differing = 0;
        for (size_t i = 0; i < shots[0].rgb.size(); ++i) {
            for (int shift = 0; shift < 24; shift += 8) {
                int difference = static_cast<int>(shots[0].rgb[i] >> shift & 0xFF) - static_cast<int>(shots[1].rgb[i] >> shift & 0xFF);
                ASSERT_LE(std::abs(difference), tolerance) << "pixel " << i % shots[0].width << ", " << i / shots[0].width;
                differing += difference != 0 ? 1 : 0;
            }
        }
        EXPECT_LT(differing, 200) << "channels one level apart";
    }
}

// Output and status of the program run with no X server to reach, a settings
// file of the given text in a config folder of its own (none for "") that is
// also its working directory.
struct short_run {
    int status = -1;
    std::string out;
    std::string err;
};

enum class standard_output { kept, full_device, closed };

short_run run_briefly(const std::vector<std::string>& args, const std::string& display, const std::string& settings,
                      standard_output output = standard_output::kept,
                      const std::vector<std::string>& more_environment = {})
{
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("window-run-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "tumbleton");
    if (!settings.empty()) {
        std::ofstream(folder / "tumbleton" / "tumbleton.conf") << settings;
    }
    int out_fd = output == standard_output::closed ? CLOSED_FD
                 : output == standard_output::full_device
                     ? open("/dev/full", O_WRONLY)
                     : open((folder / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open((folder / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> environment = {display, "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0",
                                            "XDG_CONFIG_HOME=" + folder.string()};
    environment.insert(environment.end(), more_environment.begin(), more_environment.end());
    pid_t pid = spawn(args, environment, out_fd, err_fd, folder.string());
    close(err_fd);
    if (out_fd >= 0) {
        close(out_fd);
    }
    short_run run;
    run.status = wait_for_exit(pid);
    auto text_of = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    run.out = text_of(folder / "out.txt");
    run.err = text_of(folder / "err.txt");
    std::filesystem::remove_all(folder);
    return run;
}

bool exited_with(int status, int code)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// Without a display, or with a bad option or setting, the window platform
// says so in one message and the program ends at once with status 2.
TEST(WindowPlatform, RefusesToStartWithoutADisplayOrWithBadSettings)
{
    struct refusal {
        std::vector<std::string> options;
        std::string display;
        std::string settings;
        const char* message;
    };
    const refusal cases[] = {
        {{}, "DISPLAY=", "", "tumbleton: cannot open a window: neither DISPLAY nor"},
        // No server there: SDL would fall back to a driver that draws nowhere.
        {{}, "DISPLAY=:65000", "", "tumbleton: cannot open a window on X display ':65000': "},
        {{"--keys", "x"}, "DISPLAY=:65000", "", "tumbleton: --keys needs --platform headless"},
        {{"--scale", "huge"}, "DISPLAY=:65000", "", "tumbleton: --scale: 'huge' is not pixel, sharp, square or stretch"},
        {{"--size", "100x100"}, "DISPLAY=:65000", "", "tumbleton: --size: '100x100' is not a size WxH"},
        {{"--renderer"}, "DISPLAY=:65000", "", "tumbleton: --renderer needs a value"},
        {{}, "DISPLAY=:65000", "# mine\nscale = sharp\n\nrenderer = fast\n",
         "tumbleton.conf:4: renderer: 'fast' is not auto, gpu or cpu"},
        {{}, "DISPLAY=:65000", "fullscreen = maybe\n", "tumbleton.conf:1: fullscreen: 'maybe' is not yes or no"},
        {{}, "DISPLAY=:65000", "scale = pixel\ncolour = 5\n", "tumbleton.conf:2: colour: unknown key"},
        {{}, "DISPLAY=:65000", "size 1067x800\n", "tumbleton.conf:1: 'size 1067x800' is not a 'key = value' line"},
        {{}, "DISPLAY=:65000", "scale = pixel\n  stretch\n", "tumbleton.conf:2: 'stretch' is not a 'key = value' line"},
        {{}, "DISPLAY=:65000", "[window]\nscale = pixel\n", "tumbleton.conf:1: '[window]' is a section; the file has none"},
        // The file's bytes never reach the terminal as they are.
        {{}, "DISPLAY=:65000", "scale = \x1B[2J\x1B]0;owned\x07\n",
         "tumbleton.conf:1: scale: '\\x1B[2J\\x1B]0;owned\\x07' holds a control character"},
        // The command line wins over the file, but a bad file is bad all the same.
        {{"--scale", "pixel"}, "DISPLAY=:65000", "scale = wide\n", "tumbleton.conf:1: scale: 'wide' is not"},
    };
    for (const refusal& c : cases) {
        std::vector<std::string> args = {PROGRAM, "--platform", "window"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.message);
        short_run run = run_briefly(args, c.display, c.settings);
        EXPECT_TRUE(exited_with(run.status, 2)) << "status " << run.status;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one message: " << run.err;
    }
}

// --print-config gives the settings in force as a settings file, the command
// line over the file over the defaults, without a display; and what it prints
// reads back as the same settings.
TEST(WindowPlatform, PrintsTheSettingsInForce)
{
    short_run run = run_briefly({PROGRAM, "--platform", "window", "--scale", "square", "--print-config"}, "DISPLAY=",
                                "; mine\nscale = stretch\nrenderer = cpu\nsize = 700x560\n");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << ": " << run.err;
    for (const char* line : {"\nfullscreen = no\n", "\nscale = square\n", "\nrenderer = cpu\n", "\nsize = 700x560\n",
                             "\n# screenshot_dir = .\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in:\n" << run.out;
    }
    short_run again = run_briefly({PROGRAM, "--platform", "window", "--print-config"}, "DISPLAY=", run.out);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.err, "");

    // Whatever folder the command line names reads back as that folder.
    for (const char* folder : {"pics/a ;b", " lead", "trail ", "\"quoted\" \\"}) {
        SCOPED_TRACE(folder);
        short_run printed =
            run_briefly({PROGRAM, "--platform", "window", "--screenshot-dir", folder, "--print-config"}, "DISPLAY=", "");
        ASSERT_TRUE(exited_with(printed.status, 0)) << printed.status << ": " << printed.err;
        short_run read = run_briefly({PROGRAM, "--platform", "window", "--print-config"}, "DISPLAY=", printed.out);
        EXPECT_EQ(read.out, printed.out);
        EXPECT_EQ(read.err, "");
    }
    // One that no line can hold is refused, and nothing is printed.
    short_run refused = run_briefly(
        {PROGRAM, "--platform", "window", "--screenshot-dir", "a\nsize = 640x480", "--print-config"}, "DISPLAY=", "");
    EXPECT_TRUE(exited_with(refused.status, 2)) << refused.status;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "tumbleton: --screenshot-dir: 'a\\x0Asize = 640x480' holds a control character\n");
}

// --print-config reports a failed write (a full disk, a closed standard output)
// and ends with status 1, as --help and --version do.
TEST(WindowPlatform, SaysWhenThePrintedSettingsCannotBeWritten)
{
    for (standard_output output : {standard_output::full_device, standard_output::closed}) {
        SCOPED_TRACE(output == standard_output::closed ? "closed" : "/dev/full");
        short_run run = run_briefly({PROGRAM, "--platform", "window", "--print-config"}, "DISPLAY=", "", output);
        EXPECT_TRUE(exited_with(run.status, 1)) << run.status;
        EXPECT_EQ(run.err.rfind("tumbleton: cannot write standard output: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// A relative XDG_CONFIG_HOME is not used: the file is looked for under HOME.
TEST(WindowPlatform, IgnoresARelativeConfigFolder)
{
    const std::string home = std::filesystem::path(::testing::TempDir()) / ("window-home-" + std::to_string(getpid()));
    for (const char* relative : {".", "./", "tumbleton/.."}) {
        SCOPED_TRACE(relative);
        short_run run = run_briefly({PROGRAM, "--platform", "window", "--print-config"}, "DISPLAY=", "scale = pixel\n",
                                    standard_output::kept,
                                    {std::string("XDG_CONFIG_HOME=") + relative, "HOME=" + home});
        ASSERT_TRUE(exited_with(run.status, 0)) << run.status << ": " << run.err;
        EXPECT_NE(run.out.find("\nscale = sharp\n"), std::string::npos) << run.out;
    }
}

// Whatever stands in the settings file's place that is not a regular file is
// refused at once, in each way the program starts: it is never waited for
// (a FIFO) or read without end (a device).
TEST_F(WindowTest, RefusesASettingsFileThatIsNoRegularFile)
{
    const std::filesystem::path conf = directory_ / "config" / "tumbleton" / "tumbleton.conf";
    const std::vector<std::string> ways[] = {{}, {"--platform", "window"}, {"--platform", "window", "--print-config"}};
    for (const char* kind : {"fifo", "/dev/zero", "/dev/urandom"}) {
        for (const std::vector<std::string>& options : ways) {
            SCOPED_TRACE(std::string(kind) + " with " + std::to_string(options.size()) + " options");
            std::filesystem::remove_all(conf.parent_path());
            std::filesystem::create_directories(conf.parent_path());
            if (std::string(kind) == "fifo") {
                ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0);
            } else {
                std::filesystem::create_symlink(kind, conf);
            }
            std::vector<std::string> args = {PROGRAM};
            args.insert(args.end(), options.begin(), options.end());
            const std::filesystem::path err = directory_ / "err.txt";
            int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            pid_t pid = spawn(args,
                              {"DISPLAY=" + display_, "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0",
                               "XDG_CONFIG_HOME=" + (directory_ / "config").string()},
                              err_fd, err_fd, directory_.string());
            close(err_fd);
            int status = wait_for_exit(pid, std::chrono::seconds(15));
            if (status == -1) {
                kill(pid, SIGTERM);
                int after_term = wait_for_exit(pid, std::chrono::seconds(5));
                if (after_term == -1) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                }
                ADD_FAILURE() << "the program waited on the settings file; SIGTERM "
                              << (after_term == -1 ? "did not end it" : "ended it");
                continue;
            }
            std::ifstream in(err);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            EXPECT_TRUE(exited_with(status, 2)) << status << ": " << text;
            EXPECT_EQ(text, "tumbleton: " + conf.string() + ": not a regular file\n");
        }
    }
}

// A listening socket that takes an X client's connection and never answers it.
class silent_x_server {
public:
    bool listen_somewhere()
    {
        for (int display = 150; display < 1000; ++display) {
            listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(6000 + display));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 4) == 0) {
                display_ = "127.0.0.1:" + std::to_string(display);
                return true;
            }
            close(listener_);
            listener_ = -1;
        }
        return false;
    }

    // Whether a client has connected and sent its first bytes in time.
    bool client_waiting(std::chrono::seconds patience)
    {
        pollfd waiting = {listener_, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(patience.count() * 1000)) != 1) {
            return false;
        }
        client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        pollfd request = {client_, POLLIN, 0};
        return client_ >= 0 && poll(&request, 1, static_cast<int>(patience.count() * 1000)) == 1;
    }

    void drop_client()
    {
        if (client_ >= 0) {
            close(client_);
            client_ = -1;
        }
    }

    ~silent_x_server()
    {
        drop_client();
        if (listener_ >= 0) {
            close(listener_);
        }
    }

    const std::string& display() const { return display_; }

private:
    int listener_ = -1;
    int client_ = -1;
    std::string display_;
};

// A quit signal ends the program at every moment of its start, also while the
// display it connects to has not answered yet.
TEST(WindowPlatform, EndsByAQuitSignalWhileTheDisplayDoesNotAnswer)
{
    silent_x_server server;
    ASSERT_TRUE(server.listen_somewhere());
    const std::string folder = std::filesystem::path(::testing::TempDir()) / ("window-silent-" + std::to_string(getpid()));
    const std::vector<std::string> ways[] = {{PROGRAM}, {PROGRAM, "--platform", "window"}};
    for (const std::vector<std::string>& args : ways) {
        for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::to_string(args.size()) + " arguments, signal " + std::to_string(signal_number));
            pid_t pid = spawn(args,
                              {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0",
                               "XDG_CONFIG_HOME=" + folder},
                              -1, -1, "");
            EXPECT_TRUE(server.client_waiting(PATIENCE)) << "the program did not connect";
            kill(pid, signal_number);
            int status = wait_for_exit(pid, std::chrono::seconds(20));
            if (status == -1) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            server.drop_client();
            ASSERT_NE(status, -1) << "the signal did not end the program";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
        }
    }
}

// Every way out, at every stage: closing the window is a quit (status 0), the
// quit signals end the program by the same signal once it has cleaned up.
enum class stage { help, second_wait, frame_loop };
enum class ending { close_window, escape_key, signal_int, signal_term, signal_hup };

struct ending_case {
    const char* name;
    stage at;
    ending how;
};

class WindowEnding : public WindowTest, public ::testing::WithParamInterface<ending_case> {};

TEST_P(WindowEnding, EndsCleanly)
{
    const ending_case& c = GetParam();
    start_program({"--platform", "window"});
    ASSERT_FALSE(HasFatalFailure());
    expect_help_screen();
    if (c.at != stage::help) {
        type("space");
        expect_black_screen();
    }
    if (c.at == stage::frame_loop) {
        type("space");
        expect_frames();
    }
    int signal_number = 0;
    switch (c.how) {
    case ending::close_window:
        close_window();
        break;
    case ending::escape_key:
        type("Escape");
        break;
    case ending::signal_int:
        signal_number = SIGINT;
        break;
    case ending::signal_term:
        signal_number = SIGTERM;
        break;
    case ending::signal_hup:
        signal_number = SIGHUP;
        break;
    }
    if (signal_number != 0) {
        kill(program_, signal_number);
    }
    int status = finish();
    ASSERT_NE(status, -1) << "the program did not end";
    if (signal_number != 0) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "; stderr: " << error_text();
        EXPECT_EQ(WTERMSIG(status), signal_number);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "; stderr: " << error_text();
        EXPECT_EQ(WEXITSTATUS(status), 0) << "stderr: " << error_text();
    }
    // Nothing of the window is left on the X server.
    EXPECT_EQ(xdotool("search --onlyvisible --name Tumbleton"), "");
}

INSTANTIATE_TEST_SUITE_P(Endings, WindowEnding,
                         ::testing::Values(ending_case{"CloseAtHelp", stage::help, ending::close_window},
                                           ending_case{"SigintAtHelp", stage::help, ending::signal_int},
                                           ending_case{"CloseAtSecondWait", stage::second_wait, ending::close_window},
                                           ending_case{"SighupAtSecondWait", stage::second_wait, ending::signal_hup},
                                           ending_case{"EscInFrameLoop", stage::frame_loop, ending::escape_key},
                                           ending_case{"SigtermInFrameLoop", stage::frame_loop, ending::signal_term},
                                           ending_case{"SigintInFrameLoop", stage::frame_loop, ending::signal_int}),
                         [](const ::testing::TestParamInfo<ending_case>& info) { return info.param.name; });

}  // namespace
