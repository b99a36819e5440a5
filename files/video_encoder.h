// The video encoder as a module of its own, tumbleton-video.so, which the
// program loads the first time it records a video (video_loader.cpp). FFmpeg's
// libraries bring some 150 others with them; linked into the program they cost
// every start about 30 ms and 20 MB, whether it records a video or not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/video_file.h"

// The module's file, in a folder of its own found from the program's folder.
constexpr const char* VIDEO_ENCODER_MODULE = "tumbleton-video.so";
constexpr const char* VIDEO_ENCODER_ENTRY = "tumbleton_video_encoder";

// What the module does, as video_file.h describes it. version is the program's:
// a module from another build is not used.
struct video_encoder {
    const char* version;
    video_recording* (*begin)(std::FILE* out, video_kind kind, video_size size, std::string& error);
    bool (*add_frame)(video_recording* v, const uint8_t* frame, std::string& error);
    bool (*end)(video_recording* v, std::string& error);
    void (*abandon)(video_recording* v);
};

extern "C" const video_encoder* tumbleton_video_encoder();
