// The whole program on the headless platform: tumbleton run with key scripts,
// its console text and every recorded frame checked against the renderer for the
// view states the key table gives, frame by frame.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/keys.h"
#include "tests/files/gif_reader.h"
#include "tests/support/command_output.h"
#include "files/png_file.h"
#include "raster/surface.h"
#include "scene/view_state.h"
#include "scene/render.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// --- the help screen ----------------------------------------------------------

const char HELP_TITLE[] = "3D Tumbleton Rotation Demo\n";
const char CREDIT_START[] = "(C) 2026 the Tumbleton authors: compiled on ";
// The build time and date as __TIME__ and __DATE__ give them: '9' a digit, 'A' a
// capital, 'a' a small letter, '?' a digit or a space.
const char BUILD_STAMP_SHAPE[] = "99:99:99 Aaa ?9 9999\n";
const char HELP_KEYS[] =
    "\n"
    "Turn Numlock on\n"
    "Arrow keys\tRotate\n"
    "8\tMove ojbect up\n"
    "2\tMove ojbect down\n"
    "4\tMove ojbect left\n"
    "6\tMove ojbect right\n"
    "1\tRotate Z-axis left\n"
    "3\tRotate Z-axis right\n"
    "7\tScale back\n"
    "9\tScale forward\n"
    "5\tInc colors\n"
    "0\tReset\n"
    "Del\tTurn demo control off\\on\n"
    "Esc\tQuit\n"
    "\n"
    "Press any key to continue...\n";

bool has_shape(const std::string& text, const std::string& shape)
{
    if (text.size() != shape.size()) {
        return false;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        char c = text[i];
        bool digit = c >= '0' && c <= '9';
        bool fits = shape[i] == '9'   ? digit
                    : shape[i] == 'A' ? (c >= 'A' && c <= 'Z')
                    : shape[i] == 'a' ? (c >= 'a' && c <= 'z')
                    : shape[i] == '?' ? (digit || c == ' ')
                                      : c == shape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

// Checks that out starts with the help screen, word for word, and returns what
// follows it.
std::string after_help(const std::string& out)
{
    const std::string title = HELP_TITLE, credit = CREDIT_START, stamp = BUILD_STAMP_SHAPE, keys = HELP_KEYS;
    size_t at = 0;
    EXPECT_EQ(out.substr(at, title.size()), title);
    at += title.size();
    EXPECT_EQ(out.substr(at, credit.size()), credit);
    at += credit.size();
    EXPECT_TRUE(has_shape(out.substr(at, stamp.size()), stamp)) << out.substr(at, stamp.size());
    at += stamp.size();
    EXPECT_EQ(out.substr(at, keys.size()), keys);
    at += keys.size();
    return out.substr(std::min(at, out.size()));
}

// --- running the program ------------------------------------------------------

struct program_run {
    int status = -1;   // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
    std::string frames;   // the raw recording

    size_t frame_count() const { return frames.size() / FRAME_BYTES; }
    const uint8_t* frame(size_t n) const   // n from 1
    {
        return reinterpret_cast<const uint8_t*>(frames.data()) + (n - 1) * FRAME_BYTES;
    }
};

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// What each frame of the loop reads: nothing, a code, or 0 and a scan code.
using frame_keys = std::vector<std::vector<uint8_t>>;

const std::vector<uint8_t> NONE = {};
const std::vector<uint8_t> ESC = {27};
const std::vector<uint8_t> UP = {0, 72};
const std::vector<uint8_t> DOWN = {0, 80};
const std::vector<uint8_t> LEFT = {0, 75};
const std::vector<uint8_t> RIGHT = {0, 77};

std::vector<uint8_t> key(char c)
{
    return {static_cast<uint8_t>(c)};
}

void add(frame_keys& keys, const std::vector<uint8_t>& k, int times = 1)
{
    keys.insert(keys.end(), static_cast<size_t>(times), k);
}

// The view each frame is drawn with and the colour its background was cleared to.
struct model_run {
    std::vector<view_state> views;
    std::vector<uint8_t> backgrounds;
};

// The frame loop as the design gives it, one entry of keys per frame.
model_run model_frames(const frame_keys& keys)
{
    model_run run;
    view_state view = initial_view_state();
    uint8_t cleared_to = view.back_colour;   // the back buffer's clear at start-up
    for (const std::vector<uint8_t>& k : keys) {
        run.views.push_back(view);
        run.backgrounds.push_back(cleared_to);
        cleared_to = view.back_colour;   // present_frame clears for the next frame
        if (k.size() == 2) {
            apply_extended_key(view, k[1]);
        } else if (k.size() == 1) {
            apply_key(view, k[0]);
        }
        if (view.demo_on) {
            advance_demo(view);
        }
    }
    EXPECT_TRUE(view.quit_requested) << "the model's keys do not end in Esc";
    return run;
}

bool same_view(const view_state& a, const view_state& b)
{
    return a.rot_x == b.rot_x && a.rot_y == b.rot_y && a.rot_z == b.rot_z && a.move_x == b.move_x &&
           a.move_y == b.move_y && std::memcmp(&a.scale, &b.scale, sizeof a.scale) == 0 &&
           a.step == b.step && a.back_colour == b.back_colour && a.demo_on == b.demo_on &&
           a.outline_mode == b.outline_mode && a.quit_requested == b.quit_requested;
}

std::string describe(const view_state& v)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "rot %d %d %d move %d %d scale %.9g step %d colour %d demo %d outline %d quit %d", v.rot_x,
                  v.rot_y, v.rot_z, v.move_x, v.move_y, static_cast<double>(v.scale), v.step, v.back_colour,
                  v.demo_on, v.outline_mode, v.quit_requested);
    return text;
}

// The view with the demo off after one '.' and the grid turned face-on by 64 Ups.
view_state face_on_still()
{
    view_state view = initial_view_state();
    view.demo_on = false;
    view.rot_x = 64;
    return view;
}

class Headless : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "tumbleton-headless-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        work = dir / "work";   // where recordings go: nothing else is in it
        fs::create_directory(work);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string program_path = TUMBLETON_PATH;   // the program the runs start

    // Starts tumbleton with these arguments, stdin from input and stdout to a file
    // (or to out_fd, or closed with CLOSED_OUTPUT); returns its pid.
    static constexpr int CLOSED_OUTPUT = -2;
    pid_t start(const std::vector<std::string>& args, const std::string& input = "", int out_fd = -1)
    {
        const fs::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
        write_file(in, input);
        write_file(out, "");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        if (out_fd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
        } else if (out_fd == CLOSED_OUTPUT) {
            posix_spawn_file_actions_addclose(&actions, 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string program = program_path;
        std::vector<std::string> copies(args);
        std::vector<char*> argv{program.data()};
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(failed, 0) << "cannot start " << program << ": " << std::strerror(failed);
        return failed == 0 ? pid : -1;
    }

    program_run finish(pid_t pid, const fs::path& recording)
    {
        program_run run;
        int wait_status = 0;
        if (pid > 0 && waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
            run.status = WEXITSTATUS(wait_status);
        }
        run.out = read_file(dir / "stdout");
        run.err = read_file(dir / "stderr");
        if (!recording.empty()) {
            run.frames = read_file(recording);
        }
        return run;
    }

    program_run run_args(const std::vector<std::string>& args, const std::string& input = "")
    {
        return finish(start(args, input), fs::path());
    }

    // --platform headless with the script as a file and the frames recorded raw.
    program_run run_script(const std::string& script, std::vector<std::string> options = {})
    {
        write_file(dir / "keys", script);
        const fs::path raw = work / "frames.raw";
        std::vector<std::string> args = {"--platform", "headless", "--keys", (dir / "keys").string(),
                                         "--record", raw.string()};
        args.insert(args.end(), options.begin(), options.end());
        return finish(start(args), raw);
    }

    std::vector<std::string> work_files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    const std::string& rendered(const view_state& view, uint8_t background)
    {
        std::string key = describe(view) + " on " + std::to_string(background);
        auto found = renders.find(key);
        if (found == renders.end()) {
            std::string frame(FRAME_BYTES, '\0');
            render_frame(view, background, reinterpret_cast<uint8_t*>(frame.data()));
            found = renders.emplace(key, std::move(frame)).first;
        }
        return found->second;
    }

    // Every frame as the renderer draws the model's view; the first that differs
    // is named and left as PNGs beside the test for a person to look at.
    void expect_frames(const program_run& run, const model_run& model)
    {
        ASSERT_EQ(run.frames.size() % FRAME_BYTES, 0u);
        ASSERT_EQ(run.frame_count(), model.views.size());
        for (size_t n = 1; n <= model.views.size(); ++n) {
            const std::string& expected = rendered(model.views[n - 1], model.backgrounds[n - 1]);
            const uint8_t* actual = run.frame(n);
            if (std::memcmp(actual, expected.data(), FRAME_BYTES) == 0) {
                continue;
            }
            size_t i = 0;
            while (actual[i] == static_cast<uint8_t>(expected[i])) {
                ++i;
            }
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            fs::path base = fs::path(TUMBLETON_TEST_OUTPUT) / (name + "-frame-" + std::to_string(n));
            std::string error;
            write_png_file((base.string() + "-actual.png").c_str(), actual, error);
            write_png_file((base.string() + "-expected.png").c_str(),
                           reinterpret_cast<const uint8_t*>(expected.data()), error);
            ADD_FAILURE() << "frame " << n << " differs first at (" << i % FRAME_BYTES % SCREEN_WIDTH << ", "
                          << i / SCREEN_WIDTH << "): " << int(actual[i]) << " instead of "
                          << int(static_cast<uint8_t>(expected[i])) << "; view " << describe(model.views[n - 1])
                          << ", background " << int(model.backgrounds[n - 1]) << "; see " << base << "-*.png";
            return;
        }
    }

    // A run that ends by Esc with the help alone on stdout and these frames.
    void expect_demo_run(const program_run& run, const frame_keys& keys)
    {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(after_help(run.out), "");
        EXPECT_EQ(run.err, "");
        expect_frames(run, model_frames(keys));
    }

    fs::path dir, work;
    std::map<std::string, std::string> renders;
};

// --- start-up -----------------------------------------------------------------

TEST_F(Headless, EscAtTheHelpScreenEndsBeforeAnythingElse)
{
    for (const char* script : {"Esc", "Esc 8 8 wait:10"}) {
        SCOPED_TRACE(script);
        program_run run = run_script(script, {"--trace"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(after_help(run.out), "");
        EXPECT_EQ(run.frame_count(), 0u);
        // One read, no mode change, and no recording made of no frames.
        EXPECT_EQ(run.err, "key 27 at 0\ntumbleton: no frame was presented, so nothing is recorded\n");
        EXPECT_EQ(work_files(), std::vector<std::string>());
    }
    // No script at all: the keyboard is used up at once and gives Esc.
    program_run bare = run_args({"--platform", "headless"});
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(after_help(bare.out), "");
}

TEST_F(Headless, AllocationFailureReadsOneKeyAndStaysInTextMode)
{
    struct limit_case {
        const char* limit;
        bool fails;
    };
    const limit_case CASES[] = {{"1000", true}, {"0", true}, {"65564", true}, {"65565", false}, {"+65565", false}};
    for (const limit_case& c : CASES) {
        SCOPED_TRACE(c.limit);
        program_run run = run_script("x y 8 8", {"--heap-limit", c.limit, "--trace"});
        if (c.fails) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(after_help(run.out), "Memory allocation error");
            EXPECT_EQ(run.frame_count(), 0u);
            EXPECT_EQ(run.err, "key 120 at 0\nkey 121 at 0\n");
        } else {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(after_help(run.out), "");
            EXPECT_EQ(run.frame_count(), 3u);
        }
    }
}

TEST_F(Headless, StartUpReadsAndTheScriptClock)
{
    struct timing_case {
        const char* script;
        frame_keys keys;
    };
    const timing_case CASES[] = {
        {"x x", {ESC}},
        {"x", {ESC}},   // the second wait takes the first Esc; the loop reads the next
        {"x x wait:5", {NONE, NONE, NONE, NONE, ESC}},
        {"x x 8 wait:3", {key('8'), NONE, ESC}},
        {"x x wait:2 8 wait:2", {NONE, key('8'), NONE, ESC}},
        {"wait:3 x x 8 wait:1", {key('8'), ESC}},   // time passed at the help screen
        // An arrow at the help screen: its scan code satisfies the second wait.
        {"Up 8 wait:2", {key('8'), ESC}},
        // An extended key at the second wait: the loop reads its scan code as a
        // character, 72 doing nothing and 53 acting as '5'.
        {"x Up 8", {{72}, key('8'), ESC}},
        {"x #0 #53 wait:3", {key('5'), NONE, ESC}},
    };
    for (const timing_case& c : CASES) {
        SCOPED_TRACE(c.script);
        expect_demo_run(run_script(c.script), c.keys);
    }
}

TEST_F(Headless, ReadsTheScriptFromStandardInput)
{
    const fs::path raw = work / "frames.raw";
    program_run run = finish(start({"--platform", "headless", "--keys", "-", "--record", raw.string()},
                                   "x x\n* 8\nwait:4\n"),
                             raw);
    expect_demo_run(run, {key('*'), key('8'), NONE, ESC});
}

// --- the frame loop -----------------------------------------------------------

TEST_F(Headless, BackgroundIsTheColourOfTheFrameBefore)
{
    // The first two frames share the start-up colour 1; after that each frame is
    // cleared with the colour the frame before it had, wrapping from 255 to 0.
    program_run run = run_script("x x wait:258");
    ASSERT_EQ(run.frame_count(), 258u);
    const std::pair<size_t, int> CORNERS[] = {{1, 1}, {2, 1}, {3, 2}, {4, 3}, {256, 255}, {257, 0}, {258, 1}};
    for (auto [n, colour] : CORNERS) {
        EXPECT_EQ(run.frame(n)[0], colour) << "frame " << n;
    }
    frame_keys keys(257, NONE);
    add(keys, ESC);
    expect_demo_run(run, keys);
}

TEST_F(Headless, EachRowOfTheKeyTable)
{
    struct key_row {
        const char* token;
        std::vector<uint8_t> codes;
        void (*change)(view_state&);   // from face_on_still
        bool visible;                  // whether the last frame shows it
    };
    const key_row ROWS[] = {
        {"Up", UP, [](view_state& v) { v.rot_x = 65; }, true},
        {"Down", DOWN, [](view_state& v) { v.rot_x = 63; }, true},
        {"Left", LEFT, [](view_state& v) { v.rot_y = 1; }, true},
        {"Right", RIGHT, [](view_state& v) { v.rot_y = 255; }, true},
        {"8", key('8'), [](view_state& v) { v.move_y = 1; }, true},
        {"2", key('2'), [](view_state& v) { v.move_y = -1; }, true},
        {"4", key('4'), [](view_state& v) { v.move_x = -1; }, true},
        {"6", key('6'), [](view_state& v) { v.move_x = 1; }, true},
        {"1", key('1'), [](view_state& v) { v.rot_z = 255; }, true},
        {"3", key('3'), [](view_state& v) { v.rot_z = 1; }, true},
        {"7", key('7'), [](view_state& v) { v.scale = 1.98f; }, true},
        {"9", key('9'), [](view_state& v) { v.scale = 2.02f; }, true},
        {"5", key('5'), [](view_state& v) { v.back_colour = 2; }, true},
        {"0", key('0'), [](view_state& v) { v.rot_x = 0; }, true},
        // The demo comes back on and advances in the same frame.
        {".", key('.'), [](view_state& v) { v.demo_on = true; v.rot_y = 1; v.back_colour = 2; }, true},
        {"*", key('*'), [](view_state& v) { v.outline_mode = true; }, true},
        {"+", key('+'), [](view_state& v) { v.step = 2; }, false},
        {"-", key('-'), [](view_state& v) { v.step = 0; }, false},
        {"Esc", ESC, [](view_state& v) { v.quit_requested = true; }, false},
        // Other extended keys: both codes consumed, nothing done.
        {"Home", {0, 71}, [](view_state&) {}, false},
        {"Del", {0, 83}, [](view_state&) {}, false},
        {"Ins", {0, 82}, [](view_state&) {}, false},
        {"F1", {0, 59}, [](view_state&) {}, false},
        {"F12", {0, 134}, [](view_state&) {}, false},
        // Anything else: nothing.
        {"x", key('x'), [](view_state&) {}, false},
        {"Space", key(' '), [](view_state&) {}, false},
        {"#200", {200}, [](view_state&) {}, false},
    };
    for (const key_row& row : ROWS) {
        SCOPED_TRACE(row.token);
        program_run run = run_script(std::string("x x . 64*Up ") + row.token + " wait:68");
        frame_keys keys;
        add(keys, key('.'));
        add(keys, UP, 64);
        add(keys, row.codes);
        bool quits = row.codes == ESC;
        if (!quits) {
            add(keys, NONE);
            add(keys, ESC);
        }
        model_run model = model_frames(keys);
        view_state expected = face_on_still();
        ASSERT_TRUE(same_view(model.views[65], expected)) << describe(model.views[65]);
        row.change(expected);
        const view_state& after = quits ? model.views.back() : model.views[66];
        if (quits) {
            EXPECT_EQ(model.views.size(), 66u);
        } else {
            EXPECT_TRUE(same_view(after, expected)) << describe(after) << "\ninstead of\n" << describe(expected);
        }
        expect_demo_run(run, keys);
        if (row.visible && run.frame_count() == 68) {
            EXPECT_NE(std::memcmp(run.frame(68), run.frame(66), FRAME_BYTES), 0) << "the key shows no change";
        }
    }
}

TEST_F(Headless, StepAtZeroNegativeAnd256AndReset)
{
    struct step_case {
        const char* script;
        std::vector<std::pair<std::vector<uint8_t>, int>> keys;   // each key and how often
        void (*change)(view_state&);   // from the start values, demo off, outline on
    };
    const step_case CASES[] = {
        // step 0: turns and moves do nothing; colour, scale and the toggles still act.
        {"x x . * - 64*Up 8 4 3 5 9",
         {{key('.'), 1}, {key('*'), 1}, {key('-'), 1}, {UP, 64}, {key('8'), 1}, {key('4'), 1}, {key('3'), 1},
          {key('5'), 1}, {key('9'), 1}},
         [](view_state& v) { v.step = 0; v.back_colour = 2; v.scale = 2.02f; }},
        // step -1: every direction reverses.
        {"x x . * - - 64*Up 8 4 3 Left",
         {{key('.'), 1}, {key('*'), 1}, {key('-'), 2}, {UP, 64}, {key('8'), 1}, {key('4'), 1}, {key('3'), 1},
          {LEFT, 1}},
         [](view_state& v) { v.step = -1; v.rot_x = 192; v.move_y = -1; v.move_x = 1; v.rot_z = 255; v.rot_y = 255; }},
        // step 256: the low 8 bits are 0, so angles stay; offsets move by 256.
        {"x x . * 64*Up 255*+ Up Left 1 8 6",
         {{key('.'), 1}, {key('*'), 1}, {UP, 64}, {key('+'), 255}, {UP, 1}, {LEFT, 1}, {key('1'), 1},
          {key('8'), 1}, {key('6'), 1}},
         [](view_state& v) { v.step = 256; v.rot_x = 64; v.move_y = 256; v.move_x = 256; }},
        // Reset: back to the start values, but the colour, the demo and outline
        // mode stay as they are.
        {"x x . * 5 64*Up 3 9 + 4 0",
         {{key('.'), 1}, {key('*'), 1}, {key('5'), 1}, {UP, 64}, {key('3'), 1}, {key('9'), 1}, {key('+'), 1},
          {key('4'), 1}, {key('0'), 1}},
         [](view_state& v) { v.back_colour = 2; }},
    };
    for (const step_case& c : CASES) {
        SCOPED_TRACE(c.script);
        frame_keys keys;
        for (const auto& [k, times] : c.keys) {
            add(keys, k, times);
        }
        add(keys, ESC);
        model_run model = model_frames(keys);
        view_state expected = initial_view_state();
        expected.demo_on = false;
        expected.outline_mode = true;
        c.change(expected);
        EXPECT_TRUE(same_view(model.views.back(), expected))
            << describe(model.views.back()) << "\ninstead of\n" << describe(expected);
        expect_demo_run(run_script(c.script), keys);
    }
}

TEST_F(Headless, DemoSpinStopsAtStep256WhileTheColourCycles)
{
    frame_keys keys;
    add(keys, key('*'));
    add(keys, key('+'), 255);
    add(keys, NONE, 4);
    add(keys, ESC);
    model_run model = model_frames(keys);
    for (size_t n = 257; n <= 261; ++n) {
        EXPECT_EQ(model.views[n - 1].rot_y, model.views[256].rot_y) << "frame " << n;
        EXPECT_EQ(model.views[n - 1].back_colour, static_cast<uint8_t>(model.views[n - 2].back_colour + 1));
    }
    expect_demo_run(run_script("x x * 255*+ wait:261"), keys);
}

TEST_F(Headless, SeveralKeysInOneFrameAreReadOnePerFrame)
{
    expect_demo_run(run_script("x x * 8 Up 6 5 Left 7"),
                    {key('*'), key('8'), UP, key('6'), key('5'), LEFT, key('7'), ESC});
}

// --- recordings ---------------------------------------------------------------

TEST_F(Headless, GifRecordingShowsEveryFrameAtSeventyHertz)
{
    // Spinning with the colour cycling, then still (repeated frames), then moved.
    const std::string script = "x x 20*Up wait:30 . wait:10 * wait:5 6 wait:5";
    program_run raw = run_script(script);
    ASSERT_EQ(raw.status, 0);
    ASSERT_EQ(raw.frame_count(), 50u);

    program_run run = finish(start({"--platform", "headless", "--keys", (dir / "keys").string(), "--record",
                                    (work / "demo.GIF").string()}),
                             fs::path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(work_files(), std::vector<std::string>({"demo.GIF", "frames.raw"}));
    std::vector<gif_frame> gif = decode_gif((work / "demo.GIF").string());
    ASSERT_FALSE(gif.empty());

    std::vector<const uint8_t*> frames;
    for (size_t n = 1; n <= raw.frame_count(); ++n) {
        frames.push_back(raw.frame(n));
    }
    expect_gif_shows(gif, frames);
}

// Each name gets the format its ending asks for, in any case; the formats'
// own tests (tests/files/) read their frames back.
TEST_F(Headless, RecordingFormatIsChosenByTheName)
{
    write_file(dir / "keys", "x x 5*Up wait:8");
    struct format_case {
        const char* name;
        std::string starts;   // the format's magic bytes
        size_t at;
    };
    const format_case CASES[] = {
        {"a.gif", "GIF89a", 0},        {"b.APNG", "\x89PNG\r\n\x1a\n", 0}, {"c.png.apng", "acTL", 37},
        {"d.mp4", "ftyp", 4},          {"e.webm", "\x1a\x45\xdf\xa3", 0},
        {"f.raw", "", 0},   // raw frames, counted below
    };
    for (const format_case& c : CASES) {
        SCOPED_TRACE(c.name);
        program_run run = finish(start({"--platform", "headless", "--keys", (dir / "keys").string(), "--record",
                                        (work / c.name).string()}),
                                 work / c.name);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_GE(run.frames.size(), c.at + c.starts.size());
        EXPECT_EQ(run.frames.substr(c.at, c.starts.size()), c.starts);
    }
    EXPECT_EQ(read_file(work / "f.raw").size(), 8u * FRAME_BYTES);
}

// A video holds the pixel rule's box in --video-size, 1600 x 1200 without it;
// a size that leaves a frame row without a row of the picture is refused, and so
// is the option for a recording that is no video.
TEST_F(Headless, VideoRecordingTakesTheSizeItIsGiven)
{
    write_file(dir / "keys", "x x 4*Up wait:3");
    const std::string keys = (dir / "keys").string();
    struct size_case {
        std::vector<std::string> size;
        const char* shown;   // ffprobe's width and height
    };
    const size_case SIZES[] = {
        {{}, "width=1600\nheight=1200\n"},
        {{"--video-size", "640x480"}, "width=532\nheight=400\n"},
        {{"--video-size=0267x200"}, "width=266\nheight=200\n"},
    };
    for (const size_case& c : SIZES) {
        SCOPED_TRACE(c.shown);
        const std::string video = (work / "demo.webm").string();
        std::vector<std::string> args = {"--platform", "headless", "--keys", keys, "--record", video};
        args.insert(args.end(), c.size.begin(), c.size.end());
        program_run run = run_args(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(command_output("ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
                                 "-of default=noprint_wrappers=1 '" + video + "'"),
                  c.shown);
    }
    fs::remove(work / "demo.webm");

    const std::string mp4 = (work / "demo.mp4").string();
    const std::string gif = (work / "demo.gif").string();
    struct bad_case {
        std::vector<std::string> args;
        std::string message;
    };
    const bad_case BAD[] = {
        {{"--record", mp4, "--video-size", "266x200"},
         "--video-size: '266x200' is not a size WxH from 267x200 to 8192x8192"},
        {{"--record", mp4, "--video-size", "1600x199"}, "--video-size: '1600x199' is not a size WxH from 267x200"},
        {{"--record", mp4, "--video-size", "8193x1200"}, "--video-size: '8193x1200' is not a size WxH from"},
        {{"--record", mp4, "--video-size", "1600*1200"}, "--video-size: '1600*1200' is not a size WxH"},
        {{"--record", mp4, "--video-size"}, "--video-size needs a value: WxH"},
        {{"--video-size", "640x480"}, "--video-size needs --record FILE.mp4 or FILE.webm"},
        {{"--record", gif, "--video-size", "640x480"}, "--video-size needs --record FILE.mp4 or FILE.webm"},
    };
    for (const bad_case& c : BAD) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"--platform", "headless", "--keys", keys};
        args.insert(args.end(), c.args.begin(), c.args.end());
        program_run run = run_args(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("tumbleton: " + c.message, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(work_files(), std::vector<std::string>());
    }
}

// The video encoder is loaded only for a video. A program without it beside
// (a copy elsewhere) records GIFs, and refuses a video with the reason, its old
// file kept and nothing else written.
TEST_F(Headless, VideoWithoutItsEncoderIsRefusedAndOtherRecordingsRun)
{
    write_file(dir / "keys", "x x 4*Up wait:3");
    fs::create_directory(dir / "bin");
    program_path = (dir / "bin" / "tumbleton").string();
    fs::copy_file(TUMBLETON_PATH, program_path);
    write_file(work / "demo.mp4", "old");
    program_run video = run_args({"--platform", "headless", "--keys", (dir / "keys").string(), "--record",
                                  (work / "demo.mp4").string()});
    EXPECT_EQ(video.status, 2);
    EXPECT_EQ(video.err.rfind("tumbleton: cannot record: " + (work / "demo.mp4").string() +
                                  ": the video encoder could not be loaded (" + (dir / "lib/tumbleton").string() +
                                  "/tumbleton-video.so: ",
                              0),
              0u)
        << video.err;
    EXPECT_TRUE(video.err.ends_with("); record .gif instead\n")) << video.err;
    EXPECT_EQ(read_file(work / "demo.mp4"), "old");
    EXPECT_EQ(work_files(), std::vector<std::string>{"demo.mp4"});

    program_run gif = run_args({"--platform", "headless", "--keys", (dir / "keys").string(), "--record",
                                (work / "demo.gif").string()});
    EXPECT_EQ(gif.status, 0) << gif.err;
    EXPECT_EQ(work_files(), (std::vector<std::string>{"demo.gif", "demo.mp4"}));
}

// A long run, ended by a signal once its recording has begun, leaves no file; a
// signal ignored when the program was started (nohup) stays ignored.
TEST_F(Headless, RecordingEndedBySignalLeavesNoFileAndInheritedIgnoresStay)
{
    write_file(dir / "keys", "x x wait:1000000");
    struct signal_case {
        int sig;
        bool ignored_at_start;
    };
    const signal_case CASES[] = {
        {SIGINT, false},  {SIGTERM, false}, {SIGHUP, false},       {SIGHUP, true},
        {SIGINT, true},   {SIGUSR1, false}, {SIGALRM, false},      {SIGQUIT, false},
        {SIGUSR2, true},  {SIGXCPU, false}, {SIGRTMIN + 2, false},
    };
    for (const signal_case& c : CASES) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignored_at_start ? ", ignored at start" : ""));
        struct sigaction ignore {}, before {};
        ignore.sa_handler = SIG_IGN;
        if (c.ignored_at_start) {
            sigaction(c.sig, &ignore, &before);   // the child inherits the ignore
        }
        pid_t pid = start({"--platform", "headless", "--keys", (dir / "keys").string(), "--record",
                           (work / "long.raw").string()});
        if (c.ignored_at_start) {
            sigaction(c.sig, &before, nullptr);
        }
        ASSERT_GT(pid, 0);
        for (int tries = 0; tries < 500 && work_files().empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(work_files().empty()) << "no recording under way";
        kill(pid, c.sig);
        int ending = c.sig;
        if (c.ignored_at_start) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            int wait_status = 0;
            EXPECT_EQ(waitpid(pid, &wait_status, WNOHANG), 0) << "the ignored signal ended the run";
            ending = SIGTERM;
            kill(pid, ending);
        }
        int wait_status = 0;
        ASSERT_EQ(waitpid(pid, &wait_status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == ending) << wait_status;
        EXPECT_EQ(work_files(), std::vector<std::string>());
    }
}

// A run that fails, or that presents no frame, leaves a file already under the
// recording's name as it was, in either format.
TEST_F(Headless, FailedOrEmptyRunKeepsTheOldRecording)
{
    write_file(dir / "keys", "x x 8 8");
    const std::string keys = (dir / "keys").string();
    const std::string NOTHING = "tumbleton: no frame was presented, so nothing is recorded\n";
    struct keep_case {
        const char* name;
        std::vector<std::string> options;
        int status;
        std::string err;
    };
    const keep_case CASES[] = {
        {"keep.raw", {"--keys", keys, "--heap-limit", "5"}, 1, ""},
        {"keep.gif", {"--keys", keys, "--heap-limit", "5"}, 1, ""},
        {"keep.raw", {}, 0, NOTHING},   // no script: Esc at the help screen
        {"keep.gif", {}, 0, NOTHING},
    };
    for (const keep_case& c : CASES) {
        SCOPED_TRACE(std::string(c.name) + (c.status != 0 ? ", failed" : ", no frame"));
        write_file(work / c.name, "precious\n");
        std::vector<std::string> args = {"--platform", "headless", "--record", (work / c.name).string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        program_run run = run_args(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(read_file(work / c.name), "precious\n");
        EXPECT_EQ(work_files(), std::vector<std::string>{c.name});
        fs::remove(work / c.name);
    }
}

// Console text that standard output refuses (a full disk, a reader that has
// gone) is one message and exit status 1; the run still goes to its end and its
// recording is finished.
TEST_F(Headless, FailedStandardOutputIsReportedOnceAndTheRecordingFinished)
{
    write_file(dir / "keys", "x x 5 wait:3");
    struct output_case {
        const char* name;
        const char* reason;
    };
    // Closed, standard output's number must not go to the recording, the first
    // file the program opens.
    const output_case CASES[] = {{"/dev/full", "No space left on device"},
                                 {"a closed pipe", "Broken pipe"},
                                 {"closed", "Bad file descriptor"}};
    for (const output_case& c : CASES) {
        SCOPED_TRACE(c.name);
        int out_fd = -1;
        if (std::string(c.name) == "closed") {
            out_fd = CLOSED_OUTPUT;
        } else if (c.name[0] == '/') {
            out_fd = open(c.name, O_WRONLY);
        } else {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            close(ends[0]);
            out_fd = ends[1];
        }
        ASSERT_NE(out_fd, -1);
        const fs::path raw = work / "frames.raw";
        pid_t pid = start({"--platform", "headless", "--keys", (dir / "keys").string(), "--record", raw.string()},
                          "", out_fd);
        if (out_fd >= 0) {
            close(out_fd);
        }
        program_run run = finish(pid, raw);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("tumbleton: cannot write standard output: ") + c.reason + "\n");
        EXPECT_EQ(run.frame_count(), 3u);
        EXPECT_EQ(work_files(), std::vector<std::string>{"frames.raw"});
    }
}

// Past a file-size limit the recording fails with a message; SIGXFSZ does not
// end the run with a partial file left behind.
TEST_F(Headless, FileSizeLimitFailsTheRecordingAndLeavesNoFile)
{
    write_file(dir / "keys", "x x wait:10");
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 100000;   // one frame and a half; the child inherits it
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const fs::path raw = work / "big.raw";
    program_run run = run_args({"--platform", "headless", "--keys", (dir / "keys").string(), "--record", raw.string()});
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tumbleton: cannot record: " + raw.string() + ": File too large\n");
    EXPECT_EQ(work_files(), std::vector<std::string>());
}

TEST_F(Headless, RecordingThatCannotBeWrittenFails)
{
    write_file(dir / "keys", "x x wait:3");
    for (const char* name : {"/dev/full", "/dev/full.gif"}) {
        SCOPED_TRACE(name);
        std::string target = name;
        if (target.ends_with(".gif")) {
            // A GIF on a full device: the link's name says GIF, the device is full.
            fs::create_symlink("/dev/full", work / "full.gif");
            target = (work / "full.gif").string();
        }
        program_run run =
            run_args({"--platform", "headless", "--keys", (dir / "keys").string(), "--record", target});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("tumbleton: cannot record: " + target + ": "), std::string::npos) << run.err;
    }
}

// Standard output and standard error under any of their names are refused as a
// recording, as - is, and so is the key script's own file by any name, link or
// standard input; nothing runs, and every file keeps what it held. Standard
// output as the key script's file is refused too.
TEST_F(Headless, RecordingThatIsStandardOutputOrTheScriptIsRefused)
{
    const fs::path keys = dir / "keys", log = dir / "log.bin";
    const std::string SCRIPT = "x x 5 wait:3";
    write_file(keys, SCRIPT);
    fs::create_symlink("/dev/stdout", dir / "to-stdout");
    fs::create_symlink("keys", dir / "to-keys");
    fs::create_hard_link(keys, dir / "keys-too");
    struct refused_case {
        std::vector<std::string> options;
        const fs::path* stdout_file;   // opened for appending; nullptr: the capture file
        std::string message;
    };
    const std::string OUT = "standard output carries the console text";
    const std::string SAME = "is the key script's own file: the recording would overwrite it";
    const refused_case CASES[] = {
        {{"--keys", keys, "--record", "/dev/stdout"}, &log, OUT},
        {{"--keys", keys, "--record", "/dev/fd/1"}, &log, OUT},
        {{"--keys", keys, "--record", "/proc/self/fd/1"}, &log, OUT},
        {{"--keys", keys, "--record", dir / "to-stdout"}, &log, OUT},
        {{"--keys", keys, "--record", log}, &log, OUT},
        {{"--keys", keys, "--record", "/dev/stderr"}, nullptr, "standard error carries the messages"},
        {{"--keys", keys, "--record", keys}, nullptr, SAME},
        {{"--keys", dir / "to-keys", "--record", dir / "keys-too"}, nullptr, SAME},
        {{"--keys", "-", "--record", dir / "stdin"}, nullptr, SAME},
        {{"--keys", keys}, &keys, "standard output is the key script's own file"},
    };
    for (const refused_case& c : CASES) {
        std::vector<std::string> args = {"--platform", "headless"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(args.back());
        write_file(log, "precious\n");
        const int out_fd = c.stdout_file != nullptr ? open(c.stdout_file->c_str(), O_WRONLY | O_APPEND) : -1;
        pid_t pid = start(args, SCRIPT, out_fd);
        if (out_fd >= 0) {
            close(out_fd);
        }
        program_run run = finish(pid, fs::path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("tumbleton: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(read_file(log), "precious\n");
        EXPECT_EQ(read_file(keys), SCRIPT);
        EXPECT_EQ(read_file(dir / "stdin"), SCRIPT);
    }
    EXPECT_EQ(work_files(), std::vector<std::string>());
    // /dev/null is a stream, whatever else is /dev/null too.
    const int null_fd = open("/dev/null", O_WRONLY);
    program_run to_null = finish(start({"--platform", "headless", "--keys", keys, "--record", "/dev/null"}, "", null_fd), fs::path());
    close(null_fd);
    EXPECT_EQ(to_null.status, 0) << to_null.err;
}

// A recording to another descriptor the program was given open, by its name in
// /dev/fd, is written after what the file holds: the file is not replaced.
TEST_F(Headless, RecordingToAnOpenDescriptorAppends)
{
    write_file(dir / "keys", "x x 5 wait:3");
    const fs::path log = work / "log.raw";
    write_file(log, "precious\n");
    const int held = open(log.c_str(), O_WRONLY | O_APPEND);   // inherited by the program
    ASSERT_GE(held, 0);
    program_run run = finish(start({"--platform", "headless", "--keys", (dir / "keys").string(), "--record",
                                    "/dev/fd/" + std::to_string(held)}),
                             fs::path());
    close(held);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string written = read_file(log);
    EXPECT_EQ(written.substr(0, 9), "precious\n");
    EXPECT_EQ(written.size(), 9 + 3 * FRAME_BYTES);
    EXPECT_EQ(work_files(), std::vector<std::string>{"log.raw"});
}

// --- bad options --------------------------------------------------------------

TEST_F(Headless, BadOptionsAndScriptsStopBeforeAnythingRuns)
{
    write_file(dir / "keys", "x x 8");
    write_file(dir / "bad-keys", "x x\n8 Upp");
    write_file(dir / "long-repeat", "1000001*x");
    const std::string keys = (dir / "keys").string();
    const std::string record = (work / "frames.raw").string();
    struct bad_case {
        std::vector<std::string> args;
        std::string message;
    };
    const bad_case CASES[] = {
        {{"--keys"}, "--keys needs a key script file, or - for standard input"},
        {{"--keys="}, "--keys needs"},
        {{"--keys", keys, "--record"}, "--record needs a file name"},
        {{"--keys", keys, "--keys", keys}, "--keys is given twice"},
        {{"--heap-limit", "abc", "--record", record}, "--heap-limit needs a number of bytes, not 'abc'"},
        {{"--heap-limit", "-1", "--record", record}, "not '-1'"},
        {{"--heap-limit", "18446744073709551616", "--record", record}, "not '18446744073709551616'"},
        {{"--frobnicate", "--record", record}, "unknown option '--frobnicate' (see tumbleton --help)"},
        {{"stray", "--record", record}, "unexpected argument 'stray'"},
        {{"--record", "-"}, "--record needs a file name: standard output carries the console text"},
        {{"--keys", (dir / "missing").string(), "--record", record}, "cannot read key script"},
        {{"--keys", dir.string(), "--record", record}, "cannot read key script"},
        {{"--keys", (dir / "bad-keys").string(), "--record", record},
         "line 2, column 3 (token 4) 'Upp': not a key"},
        {{"--keys", (dir / "long-repeat").string(), "--record", record}, "at most 1000000"},
        {{"--keys", keys, "--record", (work / "no" / "such.raw").string()}, "cannot record: "},
    };
    for (const bad_case& c : CASES) {
        std::vector<std::string> args = {"--platform", "headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        program_run run = run_args(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("tumbleton: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(work_files(), std::vector<std::string>());
    }
}

// The launcher reads every option before it looks for a platform, so a mistake is
// named as it is, here with no display and no terminal to run in.
TEST_F(Headless, OptionsAreReadBeforeAnyPlatformIsChosen)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    struct option_case {
        std::vector<std::string> args;
        std::string message;
    };
    const option_case CASES[] = {
        {{"--bogus"}, "unknown option '--bogus' (see tumbleton --help)"},
        {{"--help=1"}, "--help takes no value"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--platform", "headless", "--", "--trace"}, "unexpected argument '--trace'"},
        {{"--platform"}, "--platform needs a value: window, terminal or headless"},
        {{"--platform", "dos"}, "unknown platform 'dos': use window, terminal or headless"},
        {{"--platform", "headless", "--platform", "headless"}, "--platform is given twice"},
        {{"--platform", "headless", "--trace", "--trace"}, "--trace is given twice"},
        {{"--platform", "headless", "--trace=yes"}, "--trace takes no value"},
        // An option of one platform, given to another or with none named.
        {{"--record", "x.gif"}, "--record needs --platform headless"},
        {{"--platform", "terminal", "--keys", "k"}, "--keys needs --platform headless"},
        {{"--platform", "window", "--graphics", "blocks"}, "--graphics needs --platform terminal"},
        {{}, "no display and no terminal to run in; use --platform headless"},
    };
    for (const option_case& c : CASES) {
        SCOPED_TRACE(c.message);
        program_run run = run_args(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("tumbleton: " + c.message, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // "--" ends the options and is no option itself.
    program_run dashes = run_args({"--platform", "headless", "--"});
    EXPECT_EQ(dashes.status, 0) << dashes.err;
    EXPECT_EQ(after_help(dashes.out), "");

    // A Wayland display that is not there is named, and no library speaks first.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);   // no settings file of the user's
    setenv("WAYLAND_DISPLAY", "tumbleton-no-such-display", 1);
    program_run wayland = run_args({"--platform", "window"});
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(wayland.status, 2);
    EXPECT_EQ(wayland.err,
              "tumbleton: cannot open a window on Wayland display 'tumbleton-no-such-display': no such socket\n");
}

TEST_F(Headless, HelpAndVersionAndTheirFailedWrites)
{
    program_run help = run_args({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tumbleton ", 0), 0u) << help.out;
    EXPECT_EQ(run_args({"-h"}).out, help.out);
    program_run version = run_args({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tumbleton ", 0), 0u) << version.out;
    for (const char* option : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(option);
        int full = open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        pid_t pid = start({option}, "", full);
        close(full);
        program_run run = finish(pid, fs::path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tumbleton: cannot write standard output: No space left on device\n");
    }
}

}  // namespace
