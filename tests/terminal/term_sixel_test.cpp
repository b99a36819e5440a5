// Frames as sixel images: where the image goes, and what a sixel decoder
// (libsixel's sixel2png) makes of the bytes, pixel by pixel.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "backends/terminal/term_sixel.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"
#include "tests/terminal/picture_check.h"

namespace {

struct rgb_image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// The image a sixel decoder draws from bytes (a DCS ... ST); empty when it fails.
rgb_image decode_sixel(const std::string& sixel)
{
    char folder[] = "/tmp/tumbleton-sixel-XXXXXX";
    rgb_image image;
    if (mkdtemp(folder) == nullptr) {
        return image;
    }
    std::string in = std::string(folder) + "/frame.six";
    std::string out = std::string(folder) + "/frame.png";
    FILE* file = std::fopen(in.c_str(), "wb");
    std::fwrite(sixel.data(), 1, sixel.size(), file);
    std::fclose(file);
    std::string command = "sixel2png -i " + in + " -o " + out + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // The shell's 127: no such command. The package build lists the decoder
    // among its build dependencies; without it these tests cannot check a thing.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        ADD_FAILURE() << "sixel2png (package libsixel-bin) is not installed: the sixel image cannot be decoded";
    }
    if (status == 0) {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&png, out.c_str()) != 0) {
            png.format = PNG_FORMAT_RGB;
            image.rgb.resize(PNG_IMAGE_SIZE(png));
            if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0) {
                image.width = static_cast<int32_t>(png.width);
                image.height = static_cast<int32_t>(png.height);
            }
        }
    }
    std::system(("rm -rf " + std::string(folder)).c_str());
    return image;
}

// The image part of the bytes: from the DCS on.
std::string image_part(const std::string& bytes)
{
    size_t start = bytes.find("\x1bP");
    return start == std::string::npos ? std::string() : bytes.substr(start);
}

// Empty when every pixel of the image is the frame pixel it shows (rows by k,
// columns by the pixel's centre), within the rounding of sixel's percentages.
std::string image_mismatch(const rgb_image& image, const uint8_t* frame, const sixel_box& box)
{
    if (image.width != box.width || image.height != box.height) {
        return "image is " + std::to_string(image.width) + " x " + std::to_string(image.height);
    }
    for (int32_t y = 0; y < box.height; ++y) {
        for (int32_t x = 0; x < box.width; ++x) {
            int32_t source_x = (2 * x + 1) * SCREEN_WIDTH / (2 * box.width);
            int32_t source_y = y * SCREEN_HEIGHT / box.height;
            rgb_colour want = vga_colour(frame[source_y * SCREEN_WIDTH + source_x]);
            const uint8_t* got = &image.rgb[static_cast<size_t>((y * box.width + x) * 3)];
            if (std::abs(got[0] - want.r) > 3 || std::abs(got[1] - want.g) > 3 || std::abs(got[2] - want.b) > 3) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got[0]) +
                       "," + std::to_string(got[1]) + "," + std::to_string(got[2]);
            }
        }
    }
    return "";
}

TEST(TerminalSixel, TheImageFitsTheTerminal)
{
    struct fit_case {
        int32_t columns, rows, cell_width, cell_height;
        sixel_box want;
    };
    const fit_case cases[] = {
        {64, 25, 10, 20, {5, 2, 533, 400}},     // 640 x 480 free: k = 2, centred by whole cells
        {80, 24, 9, 18, {10, 0, 533, 400}},     // 720 x 414: k = 2
        {200, 60, 8, 16, {33, 4, 1067, 800}},   // 1600 x 944: k = 4, as 5 is too tall
        {20, 10, 8, 16, {0, 0, 160, 120}},      // 160 x 144, less than the frame: the largest 4:3 box
        {1, 1, 8, 16, {0, 0, 0, 0}},            // only the kept last row: nothing fits
        {80, 45, 819, 1456, {38, 21, 3200, 2400}},   // cells claimed of 65535 x 65535 pixels a screen: k = 12 at most
    };
    for (const fit_case& c : cases) {
        sixel_box got = place_sixel(c.columns, c.rows, c.cell_width, c.cell_height);
        std::string name = std::to_string(c.columns) + " x " + std::to_string(c.rows);
        EXPECT_EQ(got.column, c.want.column) << name;
        EXPECT_EQ(got.row, c.want.row) << name;
        EXPECT_EQ(got.width, c.want.width) << name;
        EXPECT_EQ(got.height, c.want.height) << name;
    }
}

// The cell size an image is placed by, from the window size and the answer.
TEST(TerminalSixel, TheCellSizeIsTheSmallerOfTwoThatDisagree)
{
    struct cell_case {
        cell_pixels by_window, answered, want;
    };
    const cell_case cases[] = {
        {{10, 20}, {10, 20}, {10, 20}},    {{10, 20}, {0, 0}, {10, 20}},  {{0, 0}, {9, 18}, {9, 18}},
        {{819, 1456}, {10, 20}, {10, 20}}, {{6, 40}, {12, 13}, {6, 13}},  {{0, 0}, {0, 0}, {0, 0}},
        {{10, 0}, {7, 14}, {7, 14}},   // a window size of no height is none
    };
    for (const cell_case& c : cases) {
        cell_pixels got = agreed_cell_size(c.by_window, c.answered);
        EXPECT_TRUE(got.width == c.want.width && got.height == c.want.height)
            << c.by_window.width << " x " << c.by_window.height << " and " << c.answered.width << " x "
            << c.answered.height << " gave " << got.width << " x " << got.height;
    }
}

// What a decoder draws is the frame, for the start view, the picture face-on
// and turned, and noise of all colours and of a few, at whole and fractional
// scales; an unchanged frame sends nothing.
TEST(TerminalSixel, TheBytesDrawTheFrame)
{
    std::vector<uint8_t> noise(FRAME_BYTES);
    std::vector<uint8_t> five_colours(FRAME_BYTES);   // every band searched for its order, until that stops
    std::mt19937 random(5);
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        noise[i] = static_cast<uint8_t>(random());
        five_colours[i] = static_cast<uint8_t>(40 + random() % 5);
    }
    const std::vector<uint8_t> frames[] = {demo_frame(0, 0), demo_frame(64, 0), demo_frame(64, 37), noise,
                                           five_colours};
    const sixel_box boxes[] = {place_sixel(64, 25, 10, 20), place_sixel(20, 10, 8, 16), place_sixel(100, 40, 7, 15)};
    for (const sixel_box& box : boxes) {
        for (size_t i = 0; i < std::size(frames); ++i) {
            static sixel_picture picture;
            sixel_reset(picture, box);
            std::string bytes;
            encode_sixel(frames[i].data(), picture, bytes);
            rgb_image image = decode_sixel(image_part(bytes));
            ASSERT_GT(image.width, 0) << "sixel2png could not decode frame " << i;
            EXPECT_EQ(image_mismatch(image, frames[i].data(), box), "")
                << "frame " << i << " in a " << box.width << " x " << box.height << " box";
            std::string again;
            encode_sixel(frames[i].data(), picture, again);
            EXPECT_EQ(again, "") << "an unchanged frame costs nothing";
        }
    }
}

}  // namespace
