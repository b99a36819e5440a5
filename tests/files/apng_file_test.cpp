// The APNG writer on its own, its files read back by FFmpeg (libpng, as Debian
// builds it, knows no animation): every stored frame's pixels exact, each
// frame's time the sum of its retrace periods to the thousandth of a second.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "files/animation.h"
#include "files/apng_file.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"
#include "scene/render.h"
#include "scene/view_state.h"
#include "tests/support/command_output.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> frame_of(uint8_t rot_x, uint8_t rot_y, uint8_t background)
{
    view_state view = initial_view_state();
    view.rot_x = rot_x;
    view.rot_y = rot_y;
    std::vector<uint8_t> frame(FRAME_BYTES);
    render_frame(view, background, frame.data());
    return frame;
}

class ApngFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("tumbleton-apng-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "a.apng").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::vector<std::vector<uint8_t>>& frames)
    {
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::string error;
        apng_recording* apng = apng_begin(out, error);
        ASSERT_NE(apng, nullptr) << error;
        for (const auto& frame : frames) {
            ASSERT_TRUE(apng_add_frame(apng, frame.data(), error)) << error;
        }
        ASSERT_TRUE(apng_end(apng, error)) << error;
        ASSERT_EQ(std::fclose(out), 0);
    }

    // The frames as stored, each one composed over the one before, in 24-bit
    // colour: one output frame per stored frame, none repeated or dropped.
    std::vector<uint8_t> decoded()
    {
        const std::string rgb = (dir_ / "decoded.rgb").string();
        command_output("ffmpeg -v error -y -i '" + path_ + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 '" +
                       rgb + "'");
        std::ifstream in(rgb, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // When each stored frame starts, in thousandths of a second.
    std::vector<int64_t> start_times()
    {
        std::istringstream lines(command_output("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time "
                                                "-of csv=p=0 '" + path_ + "'"));
        std::vector<int64_t> times;
        for (std::string line; std::getline(lines, line);) {
            times.push_back(std::llround(std::stod(line) * 1000));
        }
        return times;
    }

    fs::path dir_;
    std::string path_;
};

void expect_frame(const uint8_t* rgb, const std::vector<uint8_t>& frame, size_t which)
{
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        const rgb_colour c = vga_colour(frame[static_cast<size_t>(i)]);
        if (rgb[3 * i] != c.r || rgb[3 * i + 1] != c.g || rgb[3 * i + 2] != c.b) {
            FAIL() << "stored frame " << which << " differs at pixel (" << i % SCREEN_WIDTH << ", "
                   << i / SCREEN_WIDTH << ")";
        }
    }
}

TEST_F(ApngFile, StoresEveryChangeExactlyAndRepeatsLengthenTheFrameBefore)
{
    // A spin (small rectangles of change), a background change (the whole frame)
    // and a frame shown three times over.
    const std::vector<uint8_t> a = frame_of(64, 0, 1), b = frame_of(64, 3, 1), c = frame_of(64, 3, 2);
    write({a, b, b, b, c});
    const std::vector<uint8_t> rgb = decoded();
    ASSERT_EQ(rgb.size(), 3u * FRAME_BYTES * 3);
    expect_frame(rgb.data(), a, 0);
    expect_frame(rgb.data() + FRAME_BYTES * 3, b, 1);
    expect_frame(rgb.data() + 2 * FRAME_BYTES * 3, c, 2);
    // Frame 1 starts after one period, frame 2 (the fifth added) after four.
    EXPECT_EQ(start_times(), (std::vector<int64_t>{0, int64_t(retrace_frame_end(1, 1000)),
                                                   int64_t(retrace_frame_end(4, 1000))}));
}

TEST_F(ApngFile, DelaysAddUpToTheRetraceRateWithoutDrift)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int32_t i = 0; i < 300; ++i) {
        frames.push_back(frame_of(64, static_cast<uint8_t>(i), 1));   // every one differs
    }
    write(frames);
    const std::vector<int64_t> times = start_times();
    ASSERT_EQ(times.size(), frames.size());
    for (size_t n = 1; n < times.size(); ++n) {
        // 1796 / 125,875 s a frame: 14 or 15 ms, never off by a whole one.
        ASSERT_EQ(times[n], int64_t(retrace_frame_end(n, 1000))) << "frame " << n;
    }
    EXPECT_EQ(times[299], 4266);   // 299 periods are 4.26623 s
}

TEST_F(ApngFile, APipeIsRefused)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::FILE* out = fdopen(ends[1], "wb");
    std::string error;
    EXPECT_EQ(apng_begin(out, error), nullptr);
    EXPECT_NE(error.find("not a pipe"), std::string::npos) << error;
    std::fclose(out);
    close(ends[0]);
}

}  // namespace
