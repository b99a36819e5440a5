// The program in a real sixel terminal: xterm as a VT340 with 256 colour
// registers, under an X server of the test's own. Keys are typed into the
// window, the window is read back as a screenshot, the picture found in it and
// every pixel compared with the frame the core renders; after Esc and after
// SIGTERM no image may be left on the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pc/vga_palette.h"
#include "raster/surface.h"
#include "tests/terminal/x_terminal.h"

namespace {

constexpr int XTERM_BORDER = 3;   // the window's own black edge, left out of the search

// Every pixel of the box against the frame: rows by k, columns by the pixel's centre.
std::string picture_mismatch(const x_image& shot, const pixel_box& box, const std::vector<uint8_t>& frame)
{
    if (box.height % SCREEN_HEIGHT != 0) {
        return "the picture is " + std::to_string(box.width) + " x " + std::to_string(box.height) +
               ", not a whole number of pixel rows a frame row";
    }
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            rgb_colour want = vga_colour(frame[(y * SCREEN_HEIGHT / box.height) * SCREEN_WIDTH +
                                               (2 * x + 1) * SCREEN_WIDTH / (2 * box.width)]);
            if (!near_colour(shot.at(box.x + x, box.y + y), want.r, want.g, want.b)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") of the picture is wrong";
            }
        }
    }
    return "";
}

// Esc, or SIGTERM: after either, the alternate screen is gone and no image is left.
class TerminalXtermSixel : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalXtermSixel, ShowsEveryFramePixelAndLeavesNoImage)
{
    bool by_signal = GetParam();
    x_terminal_run run("xterm -geometry 100x40+0+0 -ti vt340 -xrm 'XTerm*decTerminalID: vt340' "
                       "-xrm 'XTerm*numColorRegisters: 256' -xrm 'XTerm*allowSendEvents: true' -e");
    ASSERT_TRUE(run.server.running()) << run.server.failure();
    ASSERT_TRUE(run.ready()) << "no xterm window";
    // Each key once the program waits for it: the help's once it holds the
    // terminal in raw mode, the black screen's once that is shown.
    ASSERT_TRUE(run.wait_for_raw_mode()) << "the program did not take the terminal";
    pid_t program = run.program();
    run.type("x");
    // The black image whole: xterm shows an image as it arrives, so a look in
    // between finds only its top. Whole, it is 4:3 and stays as it is.
    pixel_box box;
    ASSERT_TRUE(wait_until([&] {
        pixel_box before = box;
        box = black_box(run.shot(), XTERM_BORDER);
        return box.width * box.height >= 100000 && box.width == (box.height * 8 + 3) / 6 && box == before;
    })) << "no black screen";
    run.type("x");
    ASSERT_TRUE(stop_demo(run)) << "the demo did not stop";
    // The view reset and brought face-on; the background is whichever colour
    // the demo had reached.
    turn_face_on(run);
    std::string mismatch = "no picture";
    bool shown = wait_until([&] {
        x_image shot = run.shot();
        std::vector<uint8_t> frame = face_on_frame(index_of(shot.at(box.x, box.y)));
        mismatch = picture_mismatch(shot, box, frame);
        return mismatch.empty();
    });
    if (!shown) {
        save_ppm(run.shot(), std::string(::testing::TempDir()) + "xterm-" + (by_signal ? "sigterm" : "esc") + ".ppm");
    }
    EXPECT_TRUE(shown) << mismatch << "; the terminal's answers: " << run.file("trace") << "; status '"
                       << run.file("status") << "', program state: "
                       << run.server.run("ps -o stat=,args= -p " + std::to_string(program));
    EXPECT_EQ(end_program(run, program, by_signal), by_signal ? 128 + SIGTERM : 0)
        << "-1: the program did not end";
    // The main screen is black text on white: any other colour is the image's.
    EXPECT_TRUE(wait_until([&] {
        x_image shot = run.shot();
        int coloured = 0;
        for (int y = box.y; y < box.y + box.height; ++y) {
            for (int x = box.x; x < box.x + box.width; ++x) {
                uint32_t p = shot.at(x, y) & 0xFFFFFF;
                coloured += p != 0 && p != 0xFFFFFF;
            }
        }
        return coloured < 100;
    })) << "an image is left on the screen";
    EXPECT_NE(run.file("trace").find("drawing in sixel images"), std::string::npos) << run.file("trace");
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalXtermSixel, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SIGTERM" : "Esc");
                         });

}  // namespace
