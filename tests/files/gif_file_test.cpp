// The GIF writer, read back by giflib: made-up frames (what changes little, what
// repeats, and what repeats for longer than one GIF delay can hold) and frames
// that work the encoder (noise that fills the string table again and again,
// pictures, runs, frames of few low indices that start with narrow codes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "raster/surface.h"
#include "tests/files/gif_reader.h"
#include "tests/files/test_frames.h"

namespace {

struct frame_run {
    std::vector<uint8_t> frame;
    int count;   // presented this many times in a row
};

std::vector<uint8_t> frame_with(std::initializer_list<std::pair<int32_t, uint8_t>> pixels)
{
    std::vector<uint8_t> frame(FRAME_BYTES, 3);
    for (auto [at, colour] : pixels) {
        frame[static_cast<size_t>(at)] = colour;
    }
    return frame;
}

std::vector<uint8_t> noise(uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> frame(FRAME_BYTES);
    for (uint8_t& byte : frame) {
        byte = static_cast<uint8_t>(random());
    }
    return frame;
}

std::vector<uint8_t> picture(uint8_t rot_y, uint8_t background, bool outline)
{
    return view_frame(64, rot_y, background, outline);
}

// The frames a GIF of the runs shows, as giflib decodes them.
std::vector<gif_frame> recorded(const std::vector<frame_run>& runs, std::vector<const uint8_t*>& frames)
{
    for (const frame_run& run : runs) {
        frames.insert(frames.end(), static_cast<size_t>(run.count), run.frame.data());
    }
    const std::vector<uint8_t> bytes = gif_of(frames);
    EXPECT_FALSE(bytes.empty());
    const std::string path = testing::TempDir() + "recorded-" + std::to_string(getpid()) + ".gif";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::vector<gif_frame> images = decode_gif(path);
    std::remove(path.c_str());
    return images;
}

TEST(GifFile, ShowsEveryFrameInItsTime)
{
    const int32_t LAST = FRAME_BYTES - 1;
    const int32_t MIDDLE_ROW_END = 100 * SCREEN_WIDTH + SCREEN_WIDTH - 1;
    std::vector<uint8_t> runs(FRAME_BYTES);
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        runs[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 777);
    }
    std::vector<uint8_t> one_pixel = picture(60, 9, false);
    one_pixel[LAST] ^= 0xFF;
    struct gif_case {
        const char* name;
        std::vector<frame_run> runs;
    };
    const gif_case CASES[] = {
        {"one frame", {{frame_with({}), 1}}},
        {"only the last pixel changes, then only the first",
         {{frame_with({}), 2}, {frame_with({{LAST, 9}}), 1}, {frame_with({{0, 7}, {LAST, 9}}), 3}}},
        {"a change at the right edge of one row", {{frame_with({}), 1}, {frame_with({{MIDDLE_ROW_END, 1}}), 2}}},
        {"a change undone", {{frame_with({}), 1}, {frame_with({{5000, 200}}), 1}, {frame_with({}), 1}}},
        // 46,000 frames take 656.3 s: more than one delay of at most 655.35 s.
        {"a still longer than a delay", {{frame_with({{1234, 0}}), 46000}, {frame_with({}), 1}}},
        {"noise over noise", {{noise(14), 1}, {noise(15), 1}}},
        {"indices that need 2, 3, 7 and 8 bits: codes as narrow as they go",
         {{frame_with({{9, 0}}), 1}, {std::vector<uint8_t>(FRAME_BYTES, 1), 1}, {frame_with({{70, 2}}), 1},
          {frame_with({{70, 2}, {71, 7}}), 1}, {frame_with({{5, 127}}), 1}, {noise(17), 1}}},
        {"pictures turning, in outline, on changing backgrounds",
         {{noise(16), 1},
          {picture(0, 1, false), 1},
          {picture(5, 1, false), 150},
          {picture(10, 2, true), 1},
          {picture(15, 2, true), 1},
          {picture(60, 9, false), 1},
          {one_pixel, 1},
          {runs, 1}}},
    };
    for (const gif_case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<const uint8_t*> frames;
        const std::vector<gif_frame> images = recorded(c.runs, frames);
        expect_gif_shows(images, frames);
        EXPECT_LE(images.size(), c.runs.size() + 1) << "repeated frames kept as images";
    }
}

}  // namespace
