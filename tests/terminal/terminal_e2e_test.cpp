// The whole program in a real terminal: tmux panes started by the tests, keys
// typed with send-keys, the screen read back with capture-pane and decoded cell
// by cell, and the terminal checked after every way the program can end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/help_text.h"
#include "pc/backend.h"
#include "backends/terminal/term_frame.h"
#include "raster/surface.h"
#include "scene/view_state.h"
#include "tests/terminal/picture_check.h"
#include "tests/terminal/screen_model.h"
#include "tests/terminal/tmux_pane.h"
#include "scene/render.h"

namespace {

const std::string PROGRAM = TUMBLETON_BINARY;

// ----- what the screen should show

std::string captured_console;

void capture_console(const char* text, size_t length)
{
    captured_console.append(text, length);
}

// The help screen as the program prints it, tabs expanded to 8-column stops as
// the terminal shows them.
std::vector<std::string> help_lines()
{
    platform_backend capture{};
    capture.console_write = capture_console;
    captured_console.clear();
    platform_install(&capture);
    print_help();
    platform_install(nullptr);

    std::vector<std::string> lines(1);
    for (char c : captured_console) {
        if (c == '\n') {
            lines.emplace_back();
        } else if (c == '\t') {
            lines.back().append(8 - lines.back().size() % 8, ' ');
        } else {
            lines.back() += c;
        }
    }
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::vector<uint8_t> expected_frame(uint8_t rot_x, uint8_t background)
{
    view_state view = initial_view_state();
    view.rot_x = rot_x;
    std::vector<uint8_t> frame(FRAME_BYTES);
    render_frame(view, background, frame.data());
    return frame;
}

// ----- driving the pane

class terminal_run {
public:
    terminal_run(int32_t columns, int32_t rows, const char* colorterm, const char* shell = "dash -i")
        : pane(columns, rows, colorterm, shell), columns_(columns), rows_(rows),
          depth_(depth_from_colorterm(colorterm))
    {
        std::string link = pane.folder() + "/tumbleton";
        EXPECT_EQ(symlink(PROGRAM.c_str(), link.c_str()), 0);
    }

    // Starts the program (env: variables for it alone); returns once its help
    // screen is up.
    void start(const std::string& options = "--platform terminal", const std::string& env = "")
    {
        pane.run("stty -g > modes-before; " + env + " ./tumbleton " + options);
        ASSERT_TRUE(tmux_pane::wait_until([this] { return pane.has_line("Press any key to continue..."); }))
            << "no help screen";
    }

    // Past both start-up keys into the frame loop, the demo turned off at its
    // first frame: "x" ends the help, "x" the black screen's wait, "." the demo.
    void start_frames()
    {
        start();
        pane.type("x");
        wait_for_picture(std::vector<uint8_t>(FRAME_BYTES, 0), "the black screen of mode 13h");
        pane.type("x.");
        wait_for_picture(expected_frame(0, 1), "the first frame");
    }

    std::string picture_mismatch_now(const std::vector<uint8_t>& frame, int32_t columns, int32_t rows) const
    {
        screen_model screen = make_screen(columns, rows);
        feed_screen(screen, pane.screen_with_colours());
        return picture_mismatch(screen, frame.data(), fit_picture(columns, rows), depth_, spaces_only);
    }

    void wait_for_picture(const std::vector<uint8_t>& frame, const char* what)
    {
        wait_for_picture_at(frame, what, columns_, rows_);
    }

    void wait_for_picture_at(const std::vector<uint8_t>& frame, const char* what, int32_t columns, int32_t rows)
    {
        std::string mismatch;
        bool shown = tmux_pane::wait_until([&] {
            mismatch = picture_mismatch_now(frame, columns, rows);
            return mismatch.empty();
        });
        EXPECT_TRUE(shown) << what << ": " << mismatch;
    }

    // Once the program has ended, its status as the shell saw it ($? after a
    // signal is 128 + the signal).
    int exit_status()
    {
        EXPECT_TRUE(tmux_pane::wait_until([this] { return pane.foreground_child() < 0; })) << "still running";
        std::string marker = "status" + std::to_string(++queries_) + "=";
        pane.run("echo " + marker + "$?");
        int status = -1;
        tmux_pane::wait_until([&] {
            for (const std::string& line : pane.lines()) {
                if (line.rfind(marker, 0) == 0) {
                    status = std::atoi(line.c_str() + marker.size());
                    return true;
                }
            }
            return false;
        });
        return status;
    }

    // The shell has its terminal back as it was: modes, main screen (the help
    // text still on it), cursor, colours.
    void expect_terminal_restored(const char* how)
    {
        EXPECT_TRUE(tmux_pane::wait_until([this] { return pane.format("#{alternate_on}") == "0"; }))
            << how << ": still on the alternate screen";
        EXPECT_EQ(pane.format("#{cursor_flag}"), "1") << how << ": cursor hidden";
        EXPECT_TRUE(pane.has_line("Press any key to continue...")) << how << ": main screen not back";
        std::string same = "modes" + std::to_string(++queries_) + "=same";
        std::string changed = "modes" + std::to_string(queries_) + "=changed";
        pane.run("stty -g | cmp -s - modes-before && echo " + same + " || echo " + changed);
        EXPECT_TRUE(tmux_pane::wait_until([&] { return pane.has_line(same) || pane.has_line(changed); }));
        EXPECT_TRUE(pane.has_line(same)) << how << ": terminal modes not given back";
        std::string check = "colours" + std::to_string(++queries_);
        pane.run("echo " + check);
        EXPECT_TRUE(tmux_pane::wait_until([&] { return pane.has_line(check); }));
        bool plain = false;
        std::string screen = pane.screen_with_colours();
        for (size_t at = screen.find(check); at != std::string::npos; at = screen.find(check, at + 1)) {
            size_t line_start = screen.rfind('\n', at);
            line_start = line_start == std::string::npos ? 0 : line_start + 1;
            plain = plain || at == line_start;   // the echoed line, no colour escape before it
        }
        EXPECT_TRUE(plain) << how << ": colours not reset";
    }

    tmux_pane pane;
    bool spaces_only = false;   // the picture as a locale without UTF-8 gets it

private:
    int32_t columns_;
    int32_t rows_;
    colour_depth depth_;
    int32_t queries_ = 0;   // numbers each question to the shell, so no old answer counts
};

#ifdef TUMBLETON_SANITIZE
// The sanitizer runtime reports a SIGSEGV itself and exits with 1.
constexpr int SEGV_STATUS = 1;
#else
constexpr int SEGV_STATUS = 128 + SIGSEGV;
#endif

// ----- the tests

// With no display, tumbleton without options runs here: the help text line by
// line, the black screen of the second key wait, the first frame, the picture
// brought face-on with 64 Ups, and after a resize the same picture sampled down.
TEST(TerminalEndToEnd, HelpTextFramesAndResize)
{
    terminal_run run(330, 110, "truecolor");
    run.start("");
    std::vector<std::string> want = help_lines();
    std::vector<std::string> got = run.pane.lines();
    size_t first = 0;
    while (first < got.size() && got[first] != want[0]) {
        ++first;
    }
    ASSERT_LT(first, got.size()) << "no banner line";
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_LT(first + i, got.size());
        EXPECT_EQ(got[first + i], want[i]) << "help line " << i + 1;
    }

    run.pane.type("x");
    EXPECT_TRUE(tmux_pane::wait_until([&] { return run.pane.format("#{alternate_on}") == "1"; }));
    EXPECT_EQ(run.pane.format("#{cursor_flag}"), "0") << "cursor shown in mode 13h";
    run.wait_for_picture(std::vector<uint8_t>(FRAME_BYTES, 0), "the black screen");
    run.pane.type("x.");
    run.wait_for_picture(expected_frame(0, 1), "the start view");
    run.pane.press("-N 64 Up");
    run.wait_for_picture(expected_frame(64, 1), "face-on after 64 Ups");

    run.pane.tmux("resize-window -x 200 -y 60");
    run.wait_for_picture_at(expected_frame(64, 1), "face-on at 200 x 60", 200, 60);

    run.pane.press("Escape");
    EXPECT_EQ(run.exit_status(), 0);
    run.expect_terminal_restored("Esc");
}

// Without COLORTERM announcing 24-bit colour, the nearest of xterm's 256.
TEST(TerminalEndToEnd, TwoHundredFiftySixColoursWithoutColorterm)
{
    terminal_run run(330, 110, nullptr);
    run.start_frames();
    run.pane.press("-N 64 Up");
    run.wait_for_picture(expected_frame(64, 1), "face-on in 256 colours");
    EXPECT_EQ(run.pane.screen_with_colours().find("8;2;"), std::string::npos) << "24-bit colour sent";
    run.pane.press("Escape");
    EXPECT_EQ(run.exit_status(), 0);
}

// Ctrl+C at the start-up key reads is code 3, a key like any other.
TEST(TerminalEndToEnd, CtrlCAtStartUpIsAKey)
{
    terminal_run run(330, 110, "truecolor");
    run.start();
    run.pane.press("C-c");
    run.wait_for_picture(std::vector<uint8_t>(FRAME_BYTES, 0), "the black screen after Ctrl+C");
    run.pane.press("C-c .");   // one write: the demo goes off at the first frame
    run.wait_for_picture(expected_frame(0, 1), "the first frame after Ctrl+C");
    run.pane.press("Escape");
    EXPECT_EQ(run.exit_status(), 0);
}

struct ending {
    const char* name;
    const char* keys;   // pressed in the frame loop; or
    int signal_number;  // sent to the program
    int status;
};

class TerminalRestored : public ::testing::TestWithParam<ending> {};

TEST_P(TerminalRestored, AfterEachWayOfEnding)
{
    const ending& end = GetParam();
    terminal_run run(330, 110, "truecolor");
    run.start_frames();
    if (end.keys != nullptr) {
        run.pane.press(end.keys);
    } else {
        pid_t program = run.pane.foreground_child();
        ASSERT_GT(program, 0);
        ASSERT_EQ(kill(program, end.signal_number), 0);
    }
    EXPECT_EQ(run.exit_status(), end.status);
    run.expect_terminal_restored(end.name);
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalRestored,
                         ::testing::Values(ending{"Esc", "Escape", 0, 0},
                                           ending{"Ctrl_C", "C-c", 0, 128 + SIGINT},
                                           ending{"SIGINT", nullptr, SIGINT, 128 + SIGINT},
                                           ending{"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM},
                                           ending{"SIGHUP", nullptr, SIGHUP, 128 + SIGHUP},
                                           ending{"SIGSEGV", nullptr, SIGSEGV, SEGV_STATUS},
                                           ending{"SIGABRT", nullptr, SIGABRT, 128 + SIGABRT}),
                         [](const ::testing::TestParamInfo<ending>& info) { return std::string(info.param.name); });

// Ctrl+Z gives the shell back a usable terminal; fg brings the demo back where
// it was, redrawn whole.
TEST(TerminalEndToEnd, StopAndContinue)
{
    terminal_run run(330, 110, "truecolor");
    run.start_frames();
    run.pane.press("-N 64 Up");
    run.wait_for_picture(expected_frame(64, 1), "face-on");
    run.pane.press("C-z");
    EXPECT_TRUE(tmux_pane::wait_until([&] {
        for (const std::string& line : run.pane.lines()) {
            if (line.find("Stopped") != std::string::npos) {
                return true;
            }
        }
        return false;
    })) << "the shell did not see the stop";
    run.expect_terminal_restored("Ctrl+Z");

    run.pane.run("fg");
    EXPECT_TRUE(tmux_pane::wait_until([&] { return run.pane.format("#{alternate_on}") == "1"; }));
    EXPECT_EQ(run.pane.format("#{cursor_flag}"), "0");
    run.wait_for_picture(expected_frame(64, 1), "face-on again after fg");
    run.pane.press("Escape");
    EXPECT_EQ(run.exit_status(), 0);
    run.expect_terminal_restored("Esc after fg");
}

// The state letter of a process as /proc shows it: 'T' while stopped.
char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t name_end = text.rfind(')');
    return name_end != std::string::npos && name_end + 2 < text.size() ? text[name_end + 2] : '?';
}

// Put in the background, however it got there, the demo stops and leaves the
// shell its screen and modes; brought back with fg it holds the terminal again
// and takes keys.
struct into_background {
    const char* name;
    bool started_in_background;   // `./tumbleton &`; else sent there from the frame loop
    bool by_kill;                 // SIGSTOP and SIGCONT from outside; else Ctrl+Z and bg
};

// A SIGSTOP leaves the program no chance to give back raw mode, and dash then
// reads end-of-file and exits: bash puts its own modes back after a stopped job.
const char* shell_for(const into_background& way)
{
    return way.by_kill ? "bash --norc --noprofile -i" : "dash -i";
}

class TerminalBackground : public ::testing::TestWithParam<into_background> {};

TEST_P(TerminalBackground, StopsThereAndComesBackWhole)
{
    const into_background& way = GetParam();
    terminal_run run(330, 110, "truecolor", shell_for(way));
    pid_t program = -1;
    auto stopped = [&] { return program > 0 && process_state(program) == 'T'; };
    if (way.started_in_background) {
        run.pane.run("stty -g > modes-before; ./tumbleton --platform terminal &");
        ASSERT_TRUE(tmux_pane::wait_until([&] {
            program = run.pane.foreground_child();
            return stopped();
        })) << "did not stop in the background";
        EXPECT_FALSE(run.pane.has_line("Press any key to continue...")) << "printed from the background";
        run.pane.run("fg");
        ASSERT_TRUE(tmux_pane::wait_until([&] { return run.pane.has_line("Press any key to continue..."); }));
        run.pane.type("x");
        run.wait_for_picture(std::vector<uint8_t>(FRAME_BYTES, 0), "the black screen");
        run.pane.type("x.");
        run.wait_for_picture(expected_frame(0, 1), "the first frame");
    } else {
        run.start_frames();
        program = run.pane.foreground_child();
        ASSERT_GT(program, 0);
        if (way.by_kill) {
            ASSERT_EQ(kill(program, SIGSTOP), 0);
            ASSERT_TRUE(tmux_pane::wait_until(stopped));
            // Once the shell has taken the terminal back: a SIGCONT before that
            // leaves the program in the foreground, where it rightly goes on.
            ASSERT_TRUE(tmux_pane::wait_until([&] { return run.pane.format("#{pane_current_command}") == "bash"; }));
            ASSERT_EQ(kill(program, SIGCONT), 0);
        } else {
            run.pane.press("C-z");
            ASSERT_TRUE(tmux_pane::wait_until(stopped));
            run.pane.run("bg");
        }
        // Continued in the background: it must stop again by itself, off the
        // alternate screen, and draw nothing more.
        ASSERT_TRUE(tmux_pane::wait_until([&] { return run.pane.format("#{alternate_on}") == "0" && stopped(); }))
            << "still running or drawing in the background";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(stopped());
        EXPECT_EQ(run.pane.format("#{alternate_on}"), "0");
        run.pane.run("fg");
        EXPECT_TRUE(tmux_pane::wait_until([&] { return run.pane.format("#{alternate_on}") == "1"; }));
        EXPECT_EQ(run.pane.format("#{cursor_flag}"), "0");
        run.wait_for_picture(expected_frame(0, 1), "the start view again after fg");
    }
    run.pane.press("-N 64 Up");
    run.wait_for_picture(expected_frame(64, 1), "face-on: keys reach it after fg");
    run.pane.press("Escape");
    EXPECT_EQ(run.exit_status(), 0);
    run.expect_terminal_restored("Esc after fg");
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalBackground,
                         ::testing::Values(into_background{"CtrlZ_bg_fg", false, false},
                                           into_background{"SIGSTOP_SIGCONT_fg", false, true},
                                           into_background{"started_with_ampersand", true, false}),
                         [](const ::testing::TestParamInfo<into_background>& info) {
                             return std::string(info.param.name);
                         });

// Ctrl+C ends the demo at once, however many keys wait their turn (5,000 arrows
// take over a minute at one a frame).
TEST(TerminalEndToEnd, CtrlCEndsAtOnceBehindQueuedKeys)
{
    terminal_run run(330, 110, "truecolor");
    run.start_frames();
    run.pane.press("-N 5000 Up");
    run.pane.press("C-c");
    pid_t program = run.pane.foreground_child();
    EXPECT_TRUE(tmux_pane::wait_until([&] { return program < 0 || kill(program, 0) != 0; }, 10000))
        << "Ctrl+C waited behind the queued keys";
    EXPECT_EQ(run.exit_status(), 128 + SIGINT);
    run.expect_terminal_restored("Ctrl+C behind queued keys");
}

// Without a UTF-8 locale the picture is spaces in their background colours, one
// frame row of each two, and nothing beyond ASCII is sent.
TEST(TerminalEndToEnd, SpacesOnlyWithoutAUtf8Locale)
{
    for (const char* locale : {"LC_ALL=C", "LANG=en_US.ISO-8859-1"}) {
        terminal_run run(330, 110, "truecolor");
        run.spaces_only = true;
        run.start("--platform terminal", locale);
        run.pane.tmux("pipe-pane -o " + shell_quote("cat > " + shell_quote(run.pane.folder() + "/output")));
        run.pane.type("x");
        run.wait_for_picture(std::vector<uint8_t>(FRAME_BYTES, 0), "the black screen");
        run.pane.type("x.");
        run.pane.press("-N 64 Up");
        run.wait_for_picture(expected_frame(64, 1), "face-on in spaces");
        run.pane.press("Escape");
        EXPECT_EQ(run.exit_status(), 0) << locale;
        run.pane.tmux("pipe-pane");
        std::ifstream output(run.pane.folder() + "/output");
        std::string bytes((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
        EXPECT_GT(bytes.size(), 10000u) << locale;
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            << locale << ": a byte beyond ASCII was sent";
    }
}

// A terminal that cannot move its cursor, or shows no colours, is refused with
// one line pointing to --platform headless, before anything else is sent.
TEST(TerminalEndToEnd, RefusesDumbTerminals)
{
    terminal_run run(200, 50, "");
    for (const char* term : {"dumb", "vt100", "no-such-terminal"}) {
        std::string marker = std::string("refused-") + term;
        run.pane.run(std::string("TERM=") + term + " ./tumbleton --platform terminal 2> " + marker +
                     "; echo " + marker + "=${?}");
        ASSERT_TRUE(tmux_pane::wait_until([&] {
            return command_output("cat " + shell_quote(run.pane.folder() + "/" + marker)).find("headless") !=
                   std::string::npos;
        })) << term;
        std::string message = command_output("cat " + shell_quote(run.pane.folder() + "/" + marker));
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << term << ": " << message;
        EXPECT_NE(message.find(std::string("TERM=") + term), std::string::npos) << message;
        EXPECT_EQ(run.pane.format("#{alternate_on}"), "0") << term;
    }
}

// Not a terminal: one clear message naming the way out, status 2, nothing on stdout.
TEST(TerminalEndToEnd, RefusesWithoutATerminal)
{
    struct refusal {
        const char* options;
        const char* message;
    };
    const refusal cases[] = {
        {"--platform terminal", "use --platform headless"},
        {"--platform terminal --record x", "--record needs --platform headless"},
        {"", "use --platform headless"},
    };
    char folder_template[] = "/tmp/tumbleton-refusal-XXXXXX";
    ASSERT_NE(mkdtemp(folder_template), nullptr);
    std::string folder = folder_template;
    for (const refusal& c : cases) {
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + PROGRAM + " " + c.options + " </dev/null >" +
                              folder + "/out 2>" + folder + "/err";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.options;
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.options;
        std::ifstream out(folder + "/out");
        std::ifstream err(folder + "/err");
        std::string out_text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
        std::string err_text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        EXPECT_EQ(out_text, "") << c.options;
        EXPECT_NE(err_text.find(c.message), std::string::npos) << c.options << ": " << err_text;
        EXPECT_EQ(std::count(err_text.begin(), err_text.end(), '\n'), 1) << c.options << ": one line";
    }
    command_output("rm -rf " + shell_quote(folder));
}

}  // namespace
