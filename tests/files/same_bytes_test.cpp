// The same pictures give the same file bytes on every target: this test runs in
// the native builds and in the core-only cross builds (arm64 under qemu,
// WebAssembly under Node), against checksums pinned here. A change to an
// encoder that changes its bytes (a better compression) changes these pins, on
// purpose; the other tests in this folder check that the files still decode to
// the same pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/gif_file.h"
#include "files/png_file.h"
#include "raster/surface.h"
#include "scene/render.h"
#include "scene/view_state.h"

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

std::vector<uint8_t> frame_of(uint8_t rot_x, uint8_t rot_y, uint8_t background, bool outline)
{
    view_state view = initial_view_state();
    view.rot_x = rot_x;
    view.rot_y = rot_y;
    view.outline_mode = outline;
    std::vector<uint8_t> frame(FRAME_BYTES);
    render_frame(view, background, frame.data());
    return frame;
}

std::vector<uint8_t> gif_of(const std::vector<std::vector<uint8_t>>& frames)
{
    char* bytes = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&bytes, &length);
    std::string error;
    gif_recording* gif = gif_begin(out, error);
    EXPECT_NE(gif, nullptr) << error;
    for (const std::vector<uint8_t>& frame : frames) {
        EXPECT_TRUE(gif_add_frame(gif, frame.data(), error)) << error;
    }
    EXPECT_TRUE(gif_end(gif, error)) << error;
    std::fclose(out);
    std::vector<uint8_t> file(bytes, bytes + length);
    std::free(bytes);
    return file;
}

TEST(SameBytes, OnEveryTarget)
{
    const std::vector<uint8_t> face_on = frame_of(64, 0, 1, false);
    const std::vector<uint8_t> turned = frame_of(40, 30, 200, true);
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
        {"a GIF of three frames", gif_of({face_on, face_on, turned, frame_of(64, 4, 2, false)}), "8fdadeeb2aa03a76"},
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
