/*
 * Passes frames to a format chosen by the file name's suffix, while a replacement_file looks after
 * the stream and the final name. Thin wrappers give the GIF, APNG, video and raw writers one set
 * of signatures, so the recording functions call them through a table row and an untyped state
 * pointer. A recording goes from begin through its frames to either finish or abandon, and both of
 * these free it.
 */
#include "files/recording.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <strings.h>

#include "files/apng_file.h"
#include "files/gif_file.h"
#include "files/replace_file.h"
#include "files/video_file.h"
#include "raster/surface.h"

namespace {

// One format: functions of one shape over the format's own state.
struct recording_format {
    const char* suffix;   // matched without regard to case; nullptr: any other name
    bool sized;           // whether recording_options.video sizes its picture
    void* (*begin)(std::FILE* out, const recording_options& options, std::string& error);
    bool (*add_frame)(void* state, const uint8_t* frame, std::string& error);
    bool (*finish)(void* state, std::string& error);   // frees the state
    void (*abandon)(void* state);                      // frees the state
};

// Raw frames need no state beyond the stream.
void* raw_begin(std::FILE* out, const recording_options&, std::string&)
{
    // The stream doubles as the state: it is not nullptr, so it counts as success. The recording's
    // replacement_file still owns it, so raw_finish and raw_abandon have nothing to free.
    return out;
}

bool raw_add_frame(void* state, const uint8_t* frame, std::string& error)
{
    if (std::fwrite(frame, 1, FRAME_BYTES, static_cast<std::FILE*>(state)) != FRAME_BYTES) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool raw_finish(void*, std::string&)
{
    return true;   // what the stream still buffers is checked as the file is closed
}

void raw_abandon(void*) {}

void* gif_begin_state(std::FILE* out, const recording_options&, std::string& error)
{
    return gif_begin(out, error);
}

bool gif_add_frame_state(void* state, const uint8_t* frame, std::string& error)
{
    return gif_add_frame(static_cast<gif_recording*>(state), frame, error);
}

bool gif_finish_state(void* state, std::string& error)
{
    return gif_end(static_cast<gif_recording*>(state), error);
}

void gif_abandon_state(void* state)
{
    gif_abandon(static_cast<gif_recording*>(state));
}

void* apng_begin_state(std::FILE* out, const recording_options&, std::string& error)
{
    return apng_begin(out, error);
}

bool apng_add_frame_state(void* state, const uint8_t* frame, std::string& error)
{
    return apng_add_frame(static_cast<apng_recording*>(state), frame, error);
}

bool apng_finish_state(void* state, std::string& error)
{
    return apng_end(static_cast<apng_recording*>(state), error);
}

void apng_abandon_state(void* state)
{
    apng_abandon(static_cast<apng_recording*>(state));
}

// A row's begin takes no video_kind, so the kind is fixed as a template argument and each one
// gives a function of the shape the table wants.
template <video_kind KIND>
void* video_begin_state(std::FILE* out, const recording_options& options, std::string& error)
{
    return video_begin(out, KIND, options.video, error);
}

bool video_add_frame_state(void* state, const uint8_t* frame, std::string& error)
{
    return video_add_frame(static_cast<video_recording*>(state), frame, error);
}

bool video_finish_state(void* state, std::string& error)
{
    return video_end(static_cast<video_recording*>(state), error);
}

void video_abandon_state(void* state)
{
    video_abandon(static_cast<video_recording*>(state));
}

// Searched from the top, the first match winning. The nullptr row matches any name, so it has to
// stay last.
const recording_format FORMATS[] = {
    {".gif", false, gif_begin_state, gif_add_frame_state, gif_finish_state, gif_abandon_state},
    {".apng", false, apng_begin_state, apng_add_frame_state, apng_finish_state, apng_abandon_state},
    {".mp4", true, video_begin_state<video_kind::mp4>, video_add_frame_state, video_finish_state, video_abandon_state},
    {".webm", true, video_begin_state<video_kind::webm>, video_add_frame_state, video_finish_state,
     video_abandon_state},
    {nullptr, false, raw_begin, raw_add_frame, raw_finish, raw_abandon},
};

bool ends_with(const std::string& name, const char* suffix)
{
    size_t length = std::strlen(suffix);
    // The size is tested first so that the pointer cannot fall before the name's start. "a.GIF"
    // has 5 characters, so its last 4 are compared from offset 1.
    return name.size() >= length && strcasecmp(name.c_str() + name.size() - length, suffix) == 0;
}

const recording_format& format_for(const std::string& name)
{
    for (const recording_format& format : FORMATS) {
        if (format.suffix == nullptr || ends_with(name, format.suffix)) {
            return format;
        }
    }
    return FORMATS[std::size(FORMATS) - 1];
}

}  // namespace

struct recording {
    replacement_file file;
    const recording_format* format = nullptr;
    void* state = nullptr;
    // Counts only the frames the format accepted; at 0 recording_finish abandons the file instead
    // of committing it.
    uint64_t frames = 0;
};

namespace {

// A format's reason for a failed write is the stream's errno when it has one.
std::string write_failure(const recording* r, const std::string& reason, int write_errno)
{
    // errno counts only when the stream itself has failed. Callers clear it before each format
    // call, so an older error cannot show up here.
    bool stream_failed = std::ferror(r->file.stream) != 0 && write_errno != 0;
    return r->file.target + ": " + (stream_failed ? std::strerror(write_errno) : reason);
}

}  // namespace

bool recording_is_video(const char* path)
{
    return format_for(path).sized;
}

recording* recording_begin(const char* path, std::string& error)
{
    return recording_begin(path, recording_options{}, error);
}

recording* recording_begin(const char* path, const recording_options& options, std::string& error)
{
    auto* r = new recording;
    // replacement_open removes what it made when it fails, so only r is left to free.
    if (!replacement_open(path, r->file, error)) {
        delete r;
        return nullptr;
    }
    r->format = &format_for(r->file.target);
    std::string reason;
    errno = 0;
    r->state = r->format->begin(r->file.stream, options, reason);
    if (r->state == nullptr) {
        // The message comes before replacement_abandon, which closes the stream that write_failure
        // inspects.
        error = write_failure(r, reason, errno);
        replacement_abandon(r->file);
        delete r;
        return nullptr;
    }
    return r;
}

bool recording_add_frame(recording* r, const uint8_t* frame, std::string& error)
{
    std::string reason;
    errno = 0;
    // Neither r nor the format's state is freed on failure; both wait for recording_abandon.
    if (!r->format->add_frame(r->state, frame, reason)) {
        error = write_failure(r, reason, errno);
        return false;
    }
    ++r->frames;
    return true;
}

recording_end recording_finish(recording* r, std::string& error)
{
    if (r->frames == 0) {
        recording_abandon(r);
        return recording_end::empty;
    }
    std::string reason;
    errno = 0;
    bool finished = r->format->finish(r->state, reason);
    // finish has freed the state even when it failed, so the failure path below drops the file
    // directly and does not call the format's abandon.
    r->state = nullptr;
    if (!finished) {
        error = write_failure(r, reason, errno);
        replacement_abandon(r->file);
        delete r;
        return recording_end::failed;
    }
    // This closes the stream, so bytes still buffered can fail to be written here. On failure it
    // removes the temporary file and fills in error itself, leaving only r to free.
    bool committed = replacement_commit(r->file, error);
    delete r;
    return committed ? recording_end::written : recording_end::failed;
}

void recording_abandon(recording* r)
{
    if (r->state != nullptr) {
        r->format->abandon(r->state);
    }
    replacement_abandon(r->file);
    delete r;
}

const std::string& recording_temp_path(const recording* r)
{
    // The reference points into r, so it must not be used once recording_finish or
    // recording_abandon has freed r.
    return r->file.temp_path;
}
