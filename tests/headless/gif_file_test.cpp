// The GIF writer on made-up frames: what changes little, what repeats, and what
// repeats for longer than one GIF delay can hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gif_file.h"
#include "raster/surface.h"
#include "tests/headless/gif_reader.h"

namespace {

// Each case is a list of runs, fed to the GIF writer one frame at a time; the finished file is
// then decoded and compared with the same frames in order, for both picture and timing.
struct frame_run {
    std::vector<uint8_t> frame;
    int count;   // presented this many times in a row
};

// Every pixel starts as colour 3, so two frames differ only where their lists do. Each position is
// a row-major offset below FRAME_BYTES.
std::vector<uint8_t> frame_with(std::initializer_list<std::pair<int32_t, uint8_t>> pixels)
{
    std::vector<uint8_t> frame(FRAME_BYTES, 3);
    for (auto [at, colour] : pixels) {
        frame[static_cast<size_t>(at)] = colour;
    }
    return frame;
}

TEST(GifFile, RecordsChangedCornersRepeatsAndLongStills)
{
    const int32_t LAST = FRAME_BYTES - 1;
    const int32_t MIDDLE_ROW_END = 100 * SCREEN_WIDTH + SCREEN_WIDTH - 1;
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
    };
    for (const gif_case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        std::string error;
        gif_recording* gif = gif_begin(out, error);
        ASSERT_NE(gif, nullptr) << error;
        std::vector<const uint8_t*> frames;
        for (const frame_run& run : c.runs) {
            for (int i = 0; i < run.count; ++i) {
                ASSERT_TRUE(gif_add_frame(gif, run.frame.data(), error)) << error;
                // One pointer per presentation, so the index gives the frame's time. The pixels
                // stay owned by CASES, which outlives the check.
                frames.push_back(run.frame.data());
            }
        }
        ASSERT_TRUE(gif_end(gif, error)) << error;
        // The temporary file has no name to pass on; this path reopens it from the start, but only
        // while out is open.
        std::string path = "/proc/self/fd/" + std::to_string(fileno(out));
        // The decoder reads through its own descriptor and would miss bytes still in the stdio
        // buffer.
        std::fflush(out);
        std::vector<gif_frame> images = decode_gif(path);
        std::fclose(out);
        expect_gif_shows(images, frames);
        // The one extra image is for the long still: 46,000 frames need two delays, so its two
        // runs may give three images.
        EXPECT_LE(images.size(), c.runs.size() + 1) << "repeated frames kept as images";
    }
}

}  // namespace
