// Presented frames as a video for sharing: H.264 in MP4 or VP9 in WebM, through
// FFmpeg's libraries. Each frame lasts one retrace period exactly (the stream's
// time base is 1796 / 125,875 s), every frame pixel is a block of whole output
// pixels in the pixel rule's 4:3 box, and the picture is 4:2:0 so that every
// player takes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/picture_box.h"

enum class video_kind : uint8_t {
    mp4,    // H.264
    webm,   // VP9
};

// The picture's size in the video: the pixel rule's box in width x height, each
// side made even (4:2:0 halves both). 1600 x 1200 gives 5 x 6 pixels a frame pixel.
struct video_size {
    int32_t width;
    int32_t height;
};

constexpr video_size VIDEO_SIZE_DEFAULT = {1600, 1200};

// The box the picture takes in a video of at most width x height; {0, 0} when
// not even one frame row fits.
inline video_size video_picture_size(int32_t width, int32_t height)
{
    if (height < PICTURE_ROWS) {
        return {0, 0};
    }
    const picture_box box = place_picture(scale_mode::pixel, width, height);
    return {box.width & ~1, box.height & ~1};
}

struct video_recording;

// Whether this build has the encoders (FFmpeg's libraries); without them every
// video is refused.
bool video_built();

// Starts a video on out; nullptr, with a reason, when the encoder or the muxer
// cannot start. out may be a pipe: the MP4 is then written in fragments.
video_recording* video_begin(std::FILE* out, video_kind kind, video_size size, std::string& error);

// Encodes one frame of 64,000 palette indices.
bool video_add_frame(video_recording* v, const uint8_t* frame, std::string& error);

// Drains the encoder, writes the container's end and frees v.
bool video_end(video_recording* v, std::string& error);

// Frees v; what was written is left to the caller's file.
void video_abandon(video_recording* v);
