// The same pictures give the same file bytes on every target: this test runs in
// the native builds and in the core-only cross builds (arm64 under qemu,
// WebAssembly under Node), against checksums pinned here. A change to an
// encoder that changes its bytes (a better compression) changes these pins, on
// purpose; the other tests in this folder check that the files still decode to
// the same pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/png_file.h"
#include "raster/surface.h"
#include "tests/files/test_frames.h"

namespace {

// FNV-1a, 64 bits, in hexadecimal.
std::string checksum(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xCBF29CE484222325u;
    for (uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001B3u;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

TEST(SameBytes, OnEveryTarget)
{
    const std::vector<uint8_t> face_on = view_frame(64, 0, 1, false);
    const std::vector<uint8_t> turned = view_frame(40, 30, 200, true);
    const std::vector<uint8_t> last = view_frame(64, 4, 2, false);
    std::vector<uint8_t> entries(FRAME_BYTES);
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        entries[static_cast<size_t>(i)] = static_cast<uint8_t>(face_on[static_cast<size_t>(i)] % 16);
    }
    rgb_colour palette[16];
    for (int32_t i = 0; i < 16; ++i) {
        palette[i] = vga_colour(static_cast<uint8_t>(i));
    }
    std::vector<uint8_t> rgba(64 * 64 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = face_on[i * 7 % FRAME_BYTES];
    }
    struct pinned {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* checksum;
    };
    const pinned FILES[] = {
        {"a GIF of three frames", gif_of({face_on.data(), face_on.data(), turned.data(), last.data()}), "8fdadeeb2aa03a76"},
        {"a frame's PNG", png_of_frame(face_on.data()), "1a98c15de8b7d642"},
        {"a kitty frame's PNG", png_of_paletted({entries.data(), SCREEN_WIDTH, SCREEN_HEIGHT, palette, 16, 4, false,
                                                 deflate_effort::fast}),
         "5e558722f13fa97b"},
        {"an RGBA PNG", png_of_rgba(rgba.data(), 64, 64), "bf2de796d473e951"},
    };
    for (const pinned& file : FILES) {
        EXPECT_EQ(checksum(file.bytes), file.checksum) << file.name << ", " << file.bytes.size() << " bytes";
    }
}

}  // namespace
