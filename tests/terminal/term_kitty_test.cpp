// Frames for the kitty graphics protocol: where the image goes, and that the PNG
// the commands carry is the frame itself, pixel for pixel.
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "backends/terminal/term_kitty.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"
#include "tests/terminal/picture_check.h"

namespace {

std::vector<uint8_t> unbase64(const std::string& text)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    uint32_t group = 0;
    int32_t bits = 0;
    for (char c : text) {
        size_t value = alphabet.find(c);
        if (value == std::string::npos) {
            continue;   // padding
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    return bytes;
}

struct commands {
    std::string first_keys;   // the first command's keys, before ';'
    std::string payload;      // every chunk's data, joined
    size_t count = 0;
    size_t largest_chunk = 0;
    bool last_ends = false;   // the last command says m=0
};

commands read_commands(const std::string& bytes)
{
    commands found;
    for (size_t at = bytes.find("\x1b_G"); at != std::string::npos; at = bytes.find("\x1b_G", at + 1)) {
        size_t end = bytes.find("\x1b\\", at);
        size_t semicolon = bytes.find(';', at);
        std::string keys = bytes.substr(at + 3, semicolon - at - 3);
        std::string data = bytes.substr(semicolon + 1, end - semicolon - 1);
        if (found.count == 0) {
            found.first_keys = keys;
        }
        found.payload += data;
        found.largest_chunk = std::max(found.largest_chunk, data.size());
        found.last_ends = keys.find("m=0") != std::string::npos;
        ++found.count;
    }
    return found;
}

TEST(TerminalKitty, TheImageCoversTheLargestFourByThreeBoxOfCells)
{
    struct fit_case {
        int32_t columns, rows, cell_width, cell_height;
        kitty_box want;
    };
    const fit_case cases[] = {
        {80, 24, 9, 18, {8, 0, 64, 24}},     // 576 x 432 pixels
        {200, 50, 10, 20, {33, 0, 133, 50}},
        {40, 100, 10, 20, {0, 42, 40, 15}},  // narrow: 400 pixels wide, so 300 high
        {0, 24, 9, 18, {0, 0, 0, 0}},
    };
    for (const fit_case& c : cases) {
        kitty_box got = place_kitty(c.columns, c.rows, c.cell_width, c.cell_height);
        std::string name = std::to_string(c.columns) + " x " + std::to_string(c.rows);
        EXPECT_EQ(got.column, c.want.column) << name;
        EXPECT_EQ(got.row, c.want.row) << name;
        EXPECT_EQ(got.columns, c.want.columns) << name;
        EXPECT_EQ(got.rows, c.want.rows) << name;
    }
}

// A frame of this many palette entries, each pixel one of them by its place.
std::vector<uint8_t> frame_of_colours(int32_t colours)
{
    std::vector<uint8_t> frame(FRAME_BYTES);
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        frame[i] = static_cast<uint8_t>(255 - (i / 7 + i / SCREEN_WIDTH) % colours);
    }
    return frame;
}

// The commands carry the frame as a PNG, in chunks of at most 4096, as image 1
// and placement 1 over the box, with no answers asked for; the same frame again
// sends nothing. Demo frames, and frames whose colours take 1, 2, 4 and 8 bits a
// pixel in the PNG's palette of the colours used.
TEST(TerminalKitty, EachFrameIsOnePngReplacingTheLast)
{
    static kitty_picture picture;
    kitty_reset(picture, place_kitty(80, 24, 9, 18));
    for (const std::vector<uint8_t>& frame : {demo_frame(64, 0), demo_frame(64, 21), demo_frame(0, 3),
                                              frame_of_colours(1), frame_of_colours(3), frame_of_colours(16),
                                              frame_of_colours(17), frame_of_colours(256)}) {
        std::string bytes;
        encode_kitty(frame.data(), picture, bytes);
        commands found = read_commands(bytes);
        ASSERT_GT(found.count, 0u);
        EXPECT_LE(found.largest_chunk, 4096u);
        EXPECT_TRUE(found.last_ends);
        for (const char* key : {"a=T", "f=100", "i=1", "p=1", "q=2", "c=64", "r=24"}) {
            EXPECT_NE(("," + found.first_keys + ",").find(std::string(",") + key + ","), std::string::npos)
                << key << " in " << found.first_keys;
        }
        std::vector<uint8_t> png_bytes = unbase64(found.payload);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_memory(&image, png_bytes.data(), png_bytes.size()), 0);
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
        ASSERT_EQ(image.width, static_cast<uint32_t>(SCREEN_WIDTH));
        ASSERT_EQ(image.height, static_cast<uint32_t>(SCREEN_HEIGHT));
        for (int32_t i = 0; i < FRAME_BYTES; ++i) {
            rgb_colour want = vga_colour(frame[i]);
            ASSERT_TRUE(rgb[i * 3] == want.r && rgb[i * 3 + 1] == want.g && rgb[i * 3 + 2] == want.b)
                << "pixel " << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH;
        }
        std::string again;
        encode_kitty(frame.data(), picture, again);
        EXPECT_EQ(again, "");
    }
}

}  // namespace
