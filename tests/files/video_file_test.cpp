// The video encoder on its own (the module's table): frames of the demo through H.264 in MP4 and VP9
// in WebM, read back by FFmpeg's own tools (ffprobe for the stream, ffmpeg to
// decode), each decoded frame held against the frame's colours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/vga_palette.h"
#include "files/video_encoder.h"
#include "raster/surface.h"
#include "scene/render.h"
#include "scene/view_state.h"
#include "tests/support/command_output.h"

namespace {

namespace fs = std::filesystem;

// Views of the demo: edge-on, tilted, face-on at two scales, outlines, each on
// another background, so both the picture's edges and whole-frame colour
// changes go through the encoder.
std::vector<std::vector<uint8_t>> demo_frames()
{
    std::vector<std::vector<uint8_t>> frames;
    const uint8_t rot_x[] = {0, 20, 64, 64, 64, 40, 64, 100};
    for (size_t i = 0; i < std::size(rot_x); ++i) {
        view_state view = initial_view_state();
        view.rot_x = rot_x[i];
        view.rot_y = static_cast<uint8_t>(i * 9);
        view.scale = i == 3 ? 1.0f : 2.0f;
        view.outline_mode = i == 5;
        std::vector<uint8_t> frame(FRAME_BYTES);
        render_frame(view, static_cast<uint8_t>(1 + i * 31), frame.data());
        frames.push_back(frame);
    }
    return frames;
}

struct decoded_error {
    double mean = 0;          // over every sample
    int32_t inside_max = 0;   // the worst sample inside a frame pixel's block, away from its edges
};

class VideoFile : public ::testing::TestWithParam<video_kind> {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("tumbleton-video-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::vector<std::vector<uint8_t>>& frames, video_size size)
    {
        const std::string path = (dir_ / (GetParam() == video_kind::mp4 ? "v.mp4" : "v.webm")).string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        std::string error;
        const video_encoder& encoder = *tumbleton_video_encoder();
        video_recording* v = encoder.begin(out, GetParam(), size, error);
        EXPECT_NE(v, nullptr) << error;
        if (v != nullptr) {
            for (const auto& frame : frames) {
                EXPECT_TRUE(encoder.add_frame(v, frame.data(), error)) << error;
            }
            EXPECT_TRUE(encoder.end(v, error)) << error;
        }
        EXPECT_EQ(std::fclose(out), 0);
        return path;
    }

    std::string probe(const std::string& path, const std::string& entries)
    {
        return command_output("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" +
                              entries + " -of default=noprint_wrappers=1 '" + path + "'");
    }

    // Every frame decoded to 8-bit RGB, with the levels and matrix the stream says.
    std::vector<uint8_t> decode(const std::string& path)
    {
        const std::string rgb = (dir_ / "decoded.rgb").string();
        command_output("ffmpeg -v error -y -i '" + path +
                       "' -vf scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+full_chroma_int,"
                       "format=rgb24 -f rawvideo '" + rgb + "'");
        std::ifstream in(rgb, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_;
};

decoded_error compare(const std::vector<std::vector<uint8_t>>& frames, const std::vector<uint8_t>& decoded,
                      video_size size)
{
    decoded_error e;
    const size_t frame_bytes = static_cast<size_t>(size.width) * size.height * 3;
    double total = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        for (int32_t y = 0; y < size.height; ++y) {
            const int32_t row = static_cast<int32_t>(int64_t{y} * SCREEN_HEIGHT / size.height);
            for (int32_t x = 0; x < size.width; ++x) {
                const int32_t column = static_cast<int32_t>(int64_t{x} * SCREEN_WIDTH / size.width);
                const rgb_colour want = vga_colour(frames[f][row * SCREEN_WIDTH + column]);
                const uint8_t* got = decoded.data() + f * frame_bytes + (static_cast<size_t>(y) * size.width + x) * 3;
                const int32_t error[3] = {std::abs(got[0] - want.r), std::abs(got[1] - want.g),
                                          std::abs(got[2] - want.b)};
                // Inside: the frame pixel's neighbours on every side are of its
                // colour, so neither 4:2:0 nor the blocks' transform mixes in another.
                bool inside = row > 0 && row < SCREEN_HEIGHT - 1 && column > 0 && column < SCREEN_WIDTH - 1;
                for (int32_t dy = -1; inside && dy <= 1; ++dy) {
                    for (int32_t dx = -1; inside && dx <= 1; ++dx) {
                        inside = frames[f][(row + dy) * SCREEN_WIDTH + column + dx] ==
                                 frames[f][row * SCREEN_WIDTH + column];
                    }
                }
                for (int32_t c : error) {
                    total += c;
                    if (inside && c > e.inside_max) {
                        e.inside_max = c;
                    }
                }
            }
        }
    }
    e.mean = total / (static_cast<double>(frames.size()) * frame_bytes);
    return e;
}

TEST_P(VideoFile, PlaysAtTheRetraceRateAndShowsTheFramesColours)
{
    const auto frames = demo_frames();
    const std::string path = write(frames, VIDEO_SIZE_DEFAULT);
    const std::string stream = probe(path, "codec_name,width,height,pix_fmt,nb_read_frames,r_frame_rate");
    EXPECT_NE(stream.find(GetParam() == video_kind::mp4 ? "codec_name=h264" : "codec_name=vp9"),
              std::string::npos)
        << stream;
    EXPECT_NE(stream.find("width=1600\nheight=1200\n"), std::string::npos) << stream;
    EXPECT_NE(stream.find("pix_fmt=yuv420p"), std::string::npos) << stream;
    EXPECT_NE(stream.find("nb_read_frames=" + std::to_string(frames.size())), std::string::npos) << stream;
    if (GetParam() == video_kind::mp4) {
        // MP4 counts in the retrace period itself; WebM's clock is whole
        // milliseconds, so its frames start within half of one of their exact times.
        EXPECT_NE(stream.find("r_frame_rate=125875/1796"), std::string::npos) << stream;
    }
    const std::vector<uint8_t> decoded = decode(path);
    ASSERT_EQ(decoded.size(), frames.size() * 1600 * 1200 * 3);
    const decoded_error e = compare(frames, decoded, VIDEO_SIZE_DEFAULT);
    std::printf("decoded against the frames: mean error %.2f levels a sample, at most %d inside a block\n",
                e.mean, e.inside_max);
    EXPECT_LT(e.mean, 1.0);
    EXPECT_LE(e.inside_max, 12);
}

TEST_P(VideoFile, TakesThePixelRulesBoxAtAnotherSize)
{
    const video_size size = video_picture_size(1280, 1024);
    EXPECT_EQ(size.width, 1066);   // 800 rows, 4/3 of them 1067 wide, made even
    EXPECT_EQ(size.height, 800);
    const auto frames = demo_frames();
    const std::string path = write(frames, size);
    EXPECT_NE(probe(path, "width,height").find("width=1066\nheight=800\n"), std::string::npos);
    const decoded_error e = compare(frames, decode(path), size);
    EXPECT_LT(e.mean, 2.5);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VideoFile, ::testing::Values(video_kind::mp4, video_kind::webm),
                         [](const auto& info) { return info.param == video_kind::mp4 ? "Mp4" : "Webm"; });

TEST(VideoSize, ThePixelRule)
{
    struct {
        int32_t width, height;
        video_size want;
    } cases[] = {
        {1600, 1200, {1600, 1200}}, {1920, 1080, {1332, 1000}}, {640, 480, {532, 400}},
        {267, 200, {266, 200}},     {300, 199, {0, 0}},
    };
    for (const auto& c : cases) {
        const video_size got = video_picture_size(c.width, c.height);
        EXPECT_EQ(got.width, c.want.width) << c.width << "x" << c.height;
        EXPECT_EQ(got.height, c.want.height) << c.width << "x" << c.height;
    }
}

}  // namespace
