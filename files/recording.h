// A recording of every presented frame, the 64,000 bytes of the frame memory, in
// the format its file name asks for: a name ending in .gif (in any case) gives an
// animated GIF, .mp4 an H.264 video, .webm a VP9 video, any other name the raw
// frames one after another. Each format is one row of a table in recording.cpp,
// chosen by that suffix.
//
// The file is written by the rules of replace_file.h: beside its name, renamed
// into place when finished, so an abandoned recording leaves the old file alone.
#pragma once

#include <cstdint>
#include <string>

#include "files/video_file.h"

struct recording;

// What a format may be told beside the frames.
struct recording_options {
    video_size video = VIDEO_SIZE_DEFAULT;   // the picture's size in a video
};

// Whether the format a name chooses is a video, whose picture's size
// recording_options.video gives.
bool recording_is_video(const char* path);

// Opens the file and starts the format. nullptr, with a reason naming the file
// in error, when it cannot be written.
recording* recording_begin(const char* path, const recording_options& options, std::string& error);
recording* recording_begin(const char* path, std::string& error);

// Adds one frame. False, with a reason naming the file, when writing fails; the
// recording must then be abandoned.
bool recording_add_frame(recording* r, const uint8_t* frame, std::string& error);

enum class recording_end {
    written,   // the file is in place
    empty,     // no frame was added: nothing is written, the old file stays
    failed,    // the reason is in error; the old file stays
};

// Finishes the file and frees the recording.
recording_end recording_finish(recording* r, std::string& error);

// Frees the recording; the file under its name is left as it was.
void recording_abandon(recording* r);

// The fresh file being written beside the name, for a signal handler to remove;
// empty when the file is written in place (a device, a FIFO).
const std::string& recording_temp_path(const recording* r);
