// The PNG writer, read back by libpng: every pixel, the palette, the pixel
// aspect, at every bit depth the kitty frames use and for RGBA icons.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "files/png_file.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"
#include "tests/files/test_frames.h"

namespace {

// Decodes PNG bytes held in memory with libpng and compares the result with what was given to the
// writer. Each test builds pixels, encodes them and calls decode, which pulls the bytes through
// read_from_memory and fills a decoded_png. Any libpng error, a short stream included, comes back
// as false from decode, and the ASSERT_TRUE around it ends the test before the fields are
// compared.
struct decoded_png {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    std::vector<rgb_colour> palette;
    std::vector<uint8_t> pixels;   // a byte a palette entry, or 4 a pixel for RGBA
    bool has_aspect = false;
    png_uint_32 aspect_x = 0;
    png_uint_32 aspect_y = 0;
};

struct png_source {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

void read_from_memory(png_structp png, png_bytep into, size_t length)
{
    auto* source = static_cast<png_source*>(png_get_io_ptr(png));
    // libpng expects exactly length bytes or no return at all. png_error does not return: it jumps
    // to the setjmp in decode, so the copy below never reads past the end.
    if (source->at + length > source->bytes->size()) {
        png_error(png, "truncated");
    }
    std::memcpy(into, source->bytes->data() + source->at, length);
    source->at += length;
}

// libpng jumps back here on error; nothing with a destructor is made in this
// function after setjmp.
bool decode(const std::vector<uint8_t>& bytes, decoded_png& image)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_source source{&bytes, 0};
    // Zero on the direct call, nonzero when libpng jumps back. The image may then be partly
    // filled, but it belongs to the caller, so its vectors are still freed.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, read_from_memory);
    png_read_info(png, info);
    // Read before png_read_update_info, which would turn a packed depth of 1, 2 or 4 into 8 and
    // hide what the file holds.
    png_get_IHDR(png, info, &image.width, &image.height, &image.bit_depth, &image.colour_type, nullptr, nullptr,
                 nullptr);
    png_colorp palette = nullptr;
    int entries = 0;
    // The entries belong to info and go when it is destroyed, hence the copy. A file without a
    // palette, such as RGBA, leaves the vector empty.
    if (png_get_PLTE(png, info, &palette, &entries) != 0) {
        for (int i = 0; i < entries; ++i) {
            image.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
        }
    }
    int unit = 0;
    image.has_aspect = png_get_pHYs(png, info, &image.aspect_x, &image.aspect_y, &unit) != 0;
    png_set_packing(png);   // a byte a pixel whatever the depth
    png_read_update_info(png, info);
    // Valid only after the update: with packing on, a row of 13 pixels at depth 1 takes 13 bytes
    // here, not the 2 it has in the file.
    const size_t row_bytes = png_get_rowbytes(png, info);
    image.pixels.resize(row_bytes * image.height);
    for (png_uint_32 y = 0; y < image.height; ++y) {
        png_read_row(png, image.pixels.data() + y * row_bytes, nullptr);
    }
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::vector<uint8_t> face_on_picture()
{
    return view_frame(64, 0, 1, false);
}

TEST(PngFile, AFrameGivesBackItsIndicesPaletteAndAspect)
{
    std::vector<uint8_t> every_colour(FRAME_BYTES);
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        // As 7 is odd, 256 neighbouring pixels in a row take all 256 indices. The row number adds
        // one more step at each row's start: pixel 319 is 185 and pixel 320 is 193, not 192.
        every_colour[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + i / SCREEN_WIDTH);
    }
    for (const std::vector<uint8_t>& frame : {every_colour, face_on_picture(), std::vector<uint8_t>(FRAME_BYTES, 0)}) {
        decoded_png image;
        ASSERT_TRUE(decode(png_of_frame(frame.data()), image));
        EXPECT_EQ(image.width, 320u);
        EXPECT_EQ(image.height, 200u);
        EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(image.bit_depth, 8);
        EXPECT_TRUE(image.pixels == frame) << "the indices";
        ASSERT_EQ(image.palette.size(), 256u);
        for (int32_t i = 0; i < VGA_COLOURS; ++i) {
            const rgb_colour c = vga_colour(static_cast<uint8_t>(i));
            const rgb_colour& p = image.palette[static_cast<size_t>(i)];
            EXPECT_TRUE(p.r == c.r && p.g == c.g && p.b == c.b) << "colour " << i;
        }
        // Six pixels to the unit across and five down: 320 / 6 by 200 / 5 is 53.3 by 40, a 4:3
        // screen.
        EXPECT_TRUE(image.has_aspect && image.aspect_x == 6 && image.aspect_y == 5) << "pHYs 6 by 5";
    }
    // Compressed: the picture in a few kilobytes, a blank frame in well under one
    // (the palette alone is 780 bytes).
    EXPECT_LT(png_of_frame(face_on_picture().data()).size(), 8000u);
    EXPECT_LT(png_of_frame(std::vector<uint8_t>(FRAME_BYTES, 0).data()).size(), 1000u);
}

TEST(PngFile, PackedPalettesAtEveryDepth)
{
    const rgb_colour palette[3] = {{1, 2, 3}, {250, 128, 0}, {9, 9, 9}};
    for (int32_t depth : {1, 2, 4, 8}) {
        // Widths 1, 7 and 13 end their rows inside a byte at depths 1, 2 and 4 (13 pixels at depth
        // 2 are 26 bits, so 4 bytes with 6 bits spare); 320 fills whole bytes at each depth.
        for (int32_t width : {1, 7, 13, 320}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", width " + std::to_string(width));
            const int32_t height = 5;
            // One bit can tell only two entries apart.
            const int32_t entries = depth == 1 ? 2 : 3;
            std::vector<uint8_t> pixels(static_cast<size_t>(width * height));
            for (size_t i = 0; i < pixels.size(); ++i) {
                // Uneven steps that use each entry even in the smallest image: its five pixels are
                // 0, 0, 1, 0, 2 with three entries and 0, 0, 1, 1, 1 with two.
                pixels[i] = static_cast<uint8_t>((i * i / 3) % static_cast<size_t>(entries));
            }
            for (deflate_effort effort : {deflate_effort::fast, deflate_effort::best}) {
                decoded_png image;
                ASSERT_TRUE(decode(png_of_paletted({pixels.data(), width, height, palette, entries, depth, false, effort}),
                                   image));
                EXPECT_EQ(image.bit_depth, depth);
                EXPECT_EQ(image.width, static_cast<png_uint_32>(width));
                EXPECT_TRUE(image.pixels == pixels);
                // The palette holds just the entries given, not padded to what the depth allows:
                // three at depth 8, not 256.
                EXPECT_EQ(image.palette.size(), static_cast<size_t>(entries));
                EXPECT_FALSE(image.has_aspect);
            }
        }
    }
}

TEST(PngFile, RgbaGivesBackEveryByte)
{
    const int32_t width = 48;
    const int32_t height = 33;
    std::vector<uint8_t> rgba(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < rgba.size(); ++i) {
        // Alpha switches between 0 and 255 every ten pixels while the colour bytes rise every
        // sixteen. Pixel 20 is 1, 1, 1 with alpha 0, so colour under full transparency has to
        // survive as well.
        rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? (i / 40 % 2) * 255 : i / 64);
    }
    decoded_png image;
    ASSERT_TRUE(decode(png_of_rgba(rgba.data(), width, height), image));
    EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(image.height, static_cast<png_uint_32>(height));
    EXPECT_TRUE(image.pixels == rgba);
}

}  // namespace
