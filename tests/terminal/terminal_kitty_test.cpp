// The program in a real kitty, which draws on Mesa's software GL under an X
// server of the test's own. kitty answers the program's questions itself, so
// the program picks kitty graphics: one PNG a frame over the largest 4:3 box of
// cells, scaled there by kitty. Keys are typed into the window, the window read
// back, the box checked against the program's own placement and every frame
// pixel compared; after Esc and after SIGTERM the main screen must be back as
// it was and the image deleted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "backends/terminal/term_kitty.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"
#include "tests/terminal/x_terminal.h"

namespace {

// White on black would hide the black screen of mode 13h, so kitty's colours are
// black on white. A fixed font size, no padding and the cells from the window's
// top left make the cells' pixels known; no blinking cursor, so that a screen
// left alone looks the same twice.
const std::string KITTY = "LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o font_size=10 "
                          "-o background=#ffffff -o foreground=#000000 -o cursor_blink_interval=0 "
                          "-o window_padding_width=0 -o placement_strategy=top-left -o hide_window_decorations=yes "
                          "-o remember_window_size=no -o initial_window_width=100c -o initial_window_height=40c "
                          "-o allow_remote_control=no -o enable_audio_bell=no -o sync_to_monitor=no";

constexpr uint32_t WHITE = 0xFFFFFF;

// The frame against the box. kitty scales the 320 x 200 image on the GPU, so a
// frame pixel covers box.width / 320 by box.height / 200 screen pixels (2.5 by
// 2.975 here) and the screen pixels along the edge between two frame pixels
// depend on how the GPU rounds there. Each frame pixel is therefore read at the
// screen pixel that holds the centre of its area, at least 0.75 screen pixels
// from any edge at these scales, and must show its colour exactly (within
// near_colour's 3 a channel). A wrong colour, row, shift, crop or stretch moves
// some edge across those centres. (Read whole, kitty's picture here showed at
// every screen pixel the frame pixel under that pixel's centre, unblended.)
// Around the box the screen is kitty's white.
std::string picture_mismatch(const x_image& shot, const pixel_box& box, const std::vector<uint8_t>& frame)
{
    for (int v = 0; v < SCREEN_HEIGHT; ++v) {
        for (int u = 0; u < SCREEN_WIDTH; ++u) {
            int x = box.x + (2 * u + 1) * box.width / (2 * SCREEN_WIDTH);
            int y = box.y + (2 * v + 1) * box.height / (2 * SCREEN_HEIGHT);
            rgb_colour want = vga_colour(frame[v * SCREEN_WIDTH + u]);
            if (!near_colour(shot.at(x, y), want.r, want.g, want.b)) {
                return "frame pixel (" + std::to_string(u) + ", " + std::to_string(v) + ") is wrong at screen pixel (" +
                       std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (!box.contains(x, y) && (shot.at(x, y) & 0xFFFFFF) != WHITE) {
                return "screen pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the box " +
                       box.text() + " is not the background";
            }
        }
    }
    return "";
}

int differing_pixels(const x_image& a, const x_image& b)
{
    if (a.width != b.width || a.height != b.height) {
        return a.width * a.height;
    }
    int count = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        count += (a.rgb[i] & 0xFFFFFF) != (b.rgb[i] & 0xFFFFFF);
    }
    return count;
}

std::string tty_of(pid_t program)
{
    char path[256];
    ssize_t length = readlink(("/proc/" + std::to_string(program) + "/fd/0").c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

bool write_to(const std::string& tty, const std::string& bytes)
{
    int fd = open(tty.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return written;
}

bool kitty_installed()
{
    return std::system("command -v kitty >/dev/null 2>&1") == 0;
}

// Esc, or SIGTERM: after either, the main screen is back as it was and the
// image is gone.
class TerminalKittyGraphics : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalKittyGraphics, ShowsEveryFramePixelInItsBoxAndLeavesNoImage)
{
    if (!kitty_installed()) {
        GTEST_SKIP() << "kitty is not installed";
    }
    bool by_signal = GetParam();
    std::string name = by_signal ? "sigterm" : "esc";
    x_terminal_run run(KITTY);
    ASSERT_TRUE(run.server.running()) << run.server.failure();
    ASSERT_TRUE(run.ready()) << "no kitty window";
    ASSERT_TRUE(run.wait_for_raw_mode(60000)) << "the program did not take the terminal";
    pid_t program = run.program();
    std::string tty = tty_of(program);
    // The main screen as the program found it, with its help on it.
    ASSERT_TRUE(run.wait_until_waiting_for_key()) << "the program does not wait for a key";
    x_image main_screen = settled_shot(run);
    ASSERT_GT(main_screen.width, 0) << "the help screen did not settle";

    // Where the image must go: the program's own placement on kitty's cells,
    // whose size follows from the window and the cells it holds.
    std::string size = run.server.run("stty size -F " + tty);
    int rows = std::atoi(size.c_str());
    int columns = std::atoi(size.substr(size.find(' ') + 1).c_str());
    ASSERT_GT(rows, 0) << "stty size: '" << size << "'";
    ASSERT_GT(columns, 0) << "stty size: '" << size << "'";
    int cell_width = main_screen.width / columns;
    int cell_height = main_screen.height / rows;
    kitty_box cells = place_kitty(columns, rows, cell_width, cell_height);
    pixel_box box{cells.column * cell_width, cells.row * cell_height, cells.columns * cell_width,
                  cells.rows * cell_height};
    ASSERT_GT(box.width, 0);
    // The largest 4:3 box of whole cells: within half a cell of 4:3, and the
    // box fills the window's width or its height.
    EXPECT_LE(2 * std::abs(box.width * 3 - box.height * 4), std::max(3 * cell_width, 4 * cell_height)) << box.text();
    EXPECT_TRUE(cells.columns == columns || cells.rows == rows) << box.text();

    run.type("x");
    pixel_box black;
    bool black_shown = wait_until(
        [&] {
            black = black_box(settled_shot(run, 5000));
            return black == box;
        },
        60000);
    EXPECT_TRUE(black_shown) << "the black screen is " << black.text() << ", not " << box.text() << "; "
                             << run.file("trace");
    EXPECT_NE(run.file("trace").find("drawing in kitty graphics"), std::string::npos) << run.file("trace");
    EXPECT_NE(run.file("trace").find("cell " + std::to_string(cell_width) + " x " + std::to_string(cell_height) +
                                     " pixels"),
              std::string::npos)
        << run.file("trace");
    ASSERT_TRUE(black_shown);

    run.type("x");
    ASSERT_TRUE(stop_demo(run)) << "the demo did not stop";
    // The view reset and brought face-on; the background is whichever colour
    // the demo had reached.
    turn_face_on(run);
    std::string mismatch = "no picture";
    bool shown = wait_until(
        [&] {
            x_image shot = settled_shot(run, 5000);
            if (shot.width == 0) {
                return false;
            }
            std::vector<uint8_t> frame = face_on_frame(index_of(shot.at(box.x, box.y)));
            mismatch = picture_mismatch(shot, box, frame);
            return mismatch.empty();
        },
        60000);
    if (!shown) {
        save_ppm(run.shot(), std::string(::testing::TempDir()) + "kitty-" + name + ".ppm");
    }
    EXPECT_TRUE(shown) << mismatch << "; " << run.file("trace");

    EXPECT_EQ(end_program(run, program, by_signal, 60000), by_signal ? 128 + SIGTERM : 0)
        << "-1: the program did not end";
    // The main screen as it was before, pixel for pixel: the help, and no
    // image over it.
    int differing = -1;
    bool restored = wait_until(
        [&] {
            differing = differing_pixels(settled_shot(run, 5000), main_screen);
            return differing == 0;
        },
        30000);
    if (!restored) {
        save_ppm(run.shot(), std::string(::testing::TempDir()) + "kitty-" + name + "-after.ppm");
        save_ppm(main_screen, std::string(::testing::TempDir()) + "kitty-" + name + "-before.ppm");
    }
    EXPECT_TRUE(restored) << differing << " pixels differ from the main screen the program found";
    // kitty keeps the alternate screen's images while the main screen is shown:
    // going back there without clearing it (1047) shows any the program left.
    ASSERT_TRUE(write_to(tty, "\x1b[?1047h")) << tty;
    int image_pixels = -1;
    bool gone = wait_until(
        [&] {
            x_image shot = settled_shot(run, 5000);
            if (shot.width == 0 || differing_pixels(shot, main_screen) == 0) {
                return false;   // still the main screen
            }
            image_pixels = 0;
            for (int y = box.y; y < box.y + box.height; ++y) {
                for (int x = box.x; x < box.x + box.width; ++x) {
                    image_pixels += (shot.at(x, y) & 0xFFFFFF) != WHITE;
                }
            }
            // The cursor's cell may stand there; an image covers the box.
            return image_pixels <= cell_width * cell_height;
        },
        30000);
    EXPECT_TRUE(gone) << "the image is still on the alternate screen (" << image_pixels << " pixels)";
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalKittyGraphics, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SIGTERM" : "Esc");
                         });

}  // namespace
