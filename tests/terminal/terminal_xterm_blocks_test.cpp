// The program in a real terminal without images: xterm as it starts by
// default (its terminal id has no sixel), in UTF-8, with a bitmap font of
// 6 x 13 pixel cells and nothing in the environment that says it takes 24-bit
// colour, so the program finds that out by asking. The terminal is exactly
// the full-resolution size, so each cell shows two frame pixels, one above
// the other: every cell's two halves are compared with the frame the core
// renders. After Esc and after SIGTERM the main screen must be back as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "backends/terminal/term_frame.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"
#include "tests/terminal/x_terminal.h"

namespace {

// xfonts-base's 6 x 13 font in its Unicode encoding, which has the block
// elements: xterm draws none of them itself, and the ISO 8859-1 font that
// Xvfb has built in lacks them.
constexpr const char* FONT = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1";
constexpr int CELL_WIDTH = 6;
constexpr int CELL_HEIGHT = 13;
constexpr int PICTURE_WIDTH = FULL_COLUMNS * CELL_WIDTH;
constexpr int PICTURE_HEIGHT = FULL_ROWS * CELL_HEIGHT;
// Where each half of a cell is looked at: whole rows inside it, clear of
// the line between them (the font's ▀ is 6 rows, its ▄ 7).
constexpr int UPPER_FIRST = 0, UPPER_LAST = 4, LOWER_FIRST = 8, LOWER_LAST = 12;

// Every cell against the frame: the rows of each half against the frame pixel
// that half shows.
std::string picture_mismatch(const x_image& shot, pixel_box at, const std::vector<uint8_t>& frame)
{
    cell_rect rect = fit_picture(FULL_COLUMNS, FULL_ROWS);
    for (int row = 0; row < rect.rows; ++row) {
        for (int column = 0; column < rect.columns; ++column) {
            for (int half = 0; half < 2; ++half) {
                int first = half == 0 ? UPPER_FIRST : LOWER_FIRST;
                int last = half == 0 ? UPPER_LAST : LOWER_LAST;
                rgb_colour want =
                    vga_colour(frame[source_y(rect, 2 * row + half) * SCREEN_WIDTH + source_x(rect, column)]);
                for (int y = first; y <= last; ++y) {
                    for (int x = 0; x < CELL_WIDTH; ++x) {
                        if (!near_colour(shot.at(at.x + column * CELL_WIDTH + x, at.y + row * CELL_HEIGHT + y),
                                         want.r, want.g, want.b)) {
                            return std::string(half == 0 ? "upper" : "lower") + " half of cell (" +
                                   std::to_string(column) + ", " + std::to_string(row) + ") is wrong";
                        }
                    }
                }
            }
        }
    }
    return "";
}

// Esc, or SIGTERM.
class TerminalXtermBlocks : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalXtermBlocks, ShowsEveryCellInTrueColourAndGivesTheMainScreenBack)
{
    bool by_signal = GetParam();
    std::string name = by_signal ? "sigterm" : "esc";
    // xterm reads UTF-8 only in a UTF-8 locale of its own, -u8 or not; a
    // machine with no locale set (as CI) would have it show each block's bytes.
    x_terminal_run run("LC_ALL=C.UTF-8 xterm -geometry 320x100+0+0 -u8 -xrm 'XTerm*allowSendEvents: true' -fn " + std::string(FONT) + " -e",
                       "env -u COLORTERM LANG=C.UTF-8", 2048, 1536);
    ASSERT_TRUE(run.server.running()) << run.server.failure();
    ASSERT_FALSE(run.server.run("xlsfonts -fn '" + std::string(FONT) + "'").empty())
        << "the X server has no " << FONT << " (Debian's xfonts-base)";
    ASSERT_TRUE(run.ready()) << "no xterm window";
    ASSERT_TRUE(run.wait_for_raw_mode()) << "the program did not take the terminal";
    pid_t program = run.program();
    ASSERT_TRUE(run.wait_until_waiting_for_key()) << "the program does not wait for a key";
    x_image main_screen = settled_shot(run);
    ASSERT_GT(main_screen.width, 0) << "the help screen did not settle";
    run.type("x");
    // The black screen: one black rectangle of the picture's size inside the
    // window's one-pixel border.
    pixel_box at;
    ASSERT_TRUE(wait_until([&] {
        at = black_box(run.shot(), 1);
        return at.width == PICTURE_WIDTH && at.height == PICTURE_HEIGHT;
    })) << "no black screen";
    // The demo off as it starts: '.' typed with the key that starts it, so the
    // terminal has only a frame or two of it to draw (each recolours every cell).
    run.type("x.");
    EXPECT_GT(settled_shot(run).width, 0) << "the demo did not stop";
    // The view reset and brought face-on, on whichever background the demo
    // had reached.
    turn_face_on(run);
    std::string mismatch;
    bool shown = wait_until([&] {
        x_image shot = run.shot();
        std::vector<uint8_t> frame = face_on_frame(index_of(shot.at(at.x + 1, at.y + 1)));
        mismatch = picture_mismatch(shot, at, frame);
        return mismatch.empty();
    });
    if (!shown) {
        save_ppm(run.shot(), std::string(::testing::TempDir()) + "xterm-blocks-" + name + ".ppm");
    }
    EXPECT_TRUE(shown) << mismatch << "; the program's trace: " << run.file("trace");
    std::string trace = run.file("trace");
    EXPECT_NE(trace.find("24-bit colour yes"), std::string::npos) << trace;
    EXPECT_NE(trace.find("drawing in half blocks"), std::string::npos) << trace;
    EXPECT_NE(trace.find(", 24-bit colour\n"), std::string::npos) << trace;

    EXPECT_EQ(end_program(run, program, by_signal), by_signal ? 128 + SIGTERM : 0)
        << "-1: the program did not end";
    // The main screen as the program found it, pixel for pixel: the line
    // above the help, the help and the cursor after it; no colour left.
    x_image after;
    bool restored = wait_until([&] {
        x_image shot = settled_shot(run, 10000);
        bool same = same_shot(shot, main_screen);
        after = std::move(shot);
        return same;
    });
    if (!restored) {
        save_ppm(after, std::string(::testing::TempDir()) + "xterm-blocks-" + name + "-after.ppm");
        save_ppm(main_screen, std::string(::testing::TempDir()) + "xterm-blocks-" + name + "-before.ppm");
    }
    EXPECT_TRUE(restored) << "the main screen is not as the program found it";
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalXtermBlocks, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SIGTERM" : "Esc");
                         });

}  // namespace
