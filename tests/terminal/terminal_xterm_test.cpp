// The program in a real sixel terminal: xterm as a VT340 with 256 colour
// registers, under an X server of the test's own. Keys are typed into the
// window, the window is read back as a screenshot, the picture found in it and
// every pixel compared with the frame the core renders; after Esc and after
// SIGTERM no image may be left on the screen.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/keys.h"
#include "platform/vga_palette.h"
#include "raster/surface.h"
#include "scene/render.h"
#include "scene/view_state.h"
#include "tests/xvfb/xvfb_server.h"

namespace {

const std::string PROGRAM = TUMBLETON_BINARY;

bool wait_until(const std::function<bool()>& ready, int32_t timeout_ms = 30000)
{
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::vector<uint8_t> face_on_frame()
{
    view_state view = initial_view_state();
    view.rot_x = 64;
    std::vector<uint8_t> frame(FRAME_BYTES);
    render_frame(view, 1, frame.data());
    return frame;
}

struct found_box {
    int x = 0, y = 0, width = 0, height = 0;
};

// The picture: the bounding box of the frame's background blue (VGA colour 1),
// which only the image shows.
found_box find_picture(const x_image& shot)
{
    rgb_colour blue = vga_colour(1);
    uint32_t want = (uint32_t{blue.r} << 16) | (uint32_t{blue.g} << 8) | blue.b;
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            uint32_t p = shot.at(x, y);
            int dr = static_cast<int>((p >> 16) & 0xFF) - static_cast<int>((want >> 16) & 0xFF);
            int dg = static_cast<int>((p >> 8) & 0xFF) - static_cast<int>((want >> 8) & 0xFF);
            int db = static_cast<int>(p & 0xFF) - static_cast<int>(want & 0xFF);
            if (std::abs(dr) <= 3 && std::abs(dg) <= 3 && std::abs(db) <= 3) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// Every pixel of the box against the frame: rows by k, columns by the pixel's centre.
std::string picture_mismatch(const x_image& shot, const found_box& box, const std::vector<uint8_t>& frame)
{
    if (box.height % SCREEN_HEIGHT != 0) {
        return "the picture is " + std::to_string(box.width) + " x " + std::to_string(box.height) +
               ", not a whole number of pixel rows a frame row";
    }
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            rgb_colour want = vga_colour(frame[(y * SCREEN_HEIGHT / box.height) * SCREEN_WIDTH +
                                               (2 * x + 1) * SCREEN_WIDTH / (2 * box.width)]);
            uint32_t p = shot.at(box.x + x, box.y + y);
            if (std::abs(static_cast<int>((p >> 16) & 0xFF) - want.r) > 3 ||
                std::abs(static_cast<int>((p >> 8) & 0xFF) - want.g) > 3 ||
                std::abs(static_cast<int>(p & 0xFF) - want.b) > 3) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") of the picture is wrong";
            }
        }
    }
    return "";
}

class xterm_run {
public:
    explicit xterm_run(const char* name) : name_(name)
    {
        if (!server.start(1280, 1024)) {
            return;
        }
        char folder[] = "/tmp/tumbleton-xterm-XXXXXX";
        folder_ = mkdtemp(folder) != nullptr ? folder : "/tmp";
        // The shell after the program keeps the window open, so what the program
        // leaves behind can be looked at.
        std::string inner = "LANG=C.UTF-8 " + PROGRAM + " --platform terminal --trace 2>" + folder_ +
                            "/trace; echo $? > " + folder_ + "/status; sleep 60";
        std::string command = "xterm -geometry 100x40+0+0 -ti vt340 -xrm 'XTerm*decTerminalID: vt340' "
                              "-xrm 'XTerm*numColorRegisters: 256' -xrm 'XTerm*allowSendEvents: true' "
                              "-e sh -c '" + inner + "' >/dev/null 2>&1 & echo $!";
        xterm_ = std::atoi(server.run(command).c_str());
        wait_until([this] { return !window_.empty() || (window_ = server.window_of(xterm_), !window_.empty()); });
    }
    ~xterm_run()
    {
        if (xterm_ > 0) {
            kill(xterm_, SIGKILL);
        }
        server.stop();
        std::system(("rm -rf " + folder_).c_str());
    }

    bool ready() const { return !window_.empty(); }
    void type(const std::string& keys) const { server.run("xdotool type --window " + window_ + " '" + keys + "'"); }
    void key(const std::string& name) const { server.run("xdotool key --window " + window_ + " " + name); }
    x_image shot() const { return server.window_shot(window_); }
    std::string file(const std::string& name) const
    {
        std::ifstream in(folder_ + "/" + name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    pid_t program() const
    {
        return std::atoi(server.run("pgrep -n -f '^" + PROGRAM + " --platform terminal'").c_str());
    }

    xvfb_server server;

private:
    std::string name_;
    std::string folder_;
    pid_t xterm_ = -1;
    std::string window_;
};

// Esc, or SIGTERM: after either, the alternate screen is gone and no image is left.
class TerminalXtermSixel : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalXtermSixel, ShowsEveryFramePixelAndLeavesNoImage)
{
    bool by_signal = GetParam();
    xterm_run run(by_signal ? "sigterm" : "esc");
    ASSERT_TRUE(run.server.running()) << run.server.failure();
    ASSERT_TRUE(run.ready()) << "no xterm window";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // the help screen
    run.type("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // the black screen, after the exchange
    run.type("x.");
    for (int i = 0; i < 64; ++i) {
        run.key("Up");
    }
    std::vector<uint8_t> frame = face_on_frame();
    std::string mismatch = "no picture";
    bool shown = wait_until([&] {
        x_image shot = run.shot();
        found_box box = find_picture(shot);
        mismatch = box.width > 0 ? picture_mismatch(shot, box, frame) : "no picture";
        return mismatch.empty();
    });
    EXPECT_TRUE(shown) << mismatch;
    if (by_signal) {
        pid_t program = run.program();
        ASSERT_GT(program, 0);
        kill(program, SIGTERM);
    } else {
        run.key("Escape");
    }
    EXPECT_TRUE(wait_until([&] { return !run.file("status").empty(); })) << "the program did not end";
    EXPECT_EQ(std::atoi(run.file("status").c_str()), by_signal ? 128 + SIGTERM : 0);
    EXPECT_TRUE(wait_until([&] { return find_picture(run.shot()).width == 0; })) << "an image is left on the screen";
    EXPECT_NE(run.file("trace").find("drawing in sixel images"), std::string::npos) << run.file("trace");
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalXtermSixel, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SIGTERM" : "Esc");
                         });

}  // namespace
