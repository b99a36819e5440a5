// A build without FFmpeg's libraries: every video is refused with the reason.
#include "files/video_file.h"


struct video_recording {};

bool video_built()
{
    return false;
}

video_recording* video_begin(std::FILE*, video_kind, video_size, std::string& error)
{
    error = "this build has no video encoder (it was built without FFmpeg's libraries); record .gif instead";
    return nullptr;
}

bool video_add_frame(video_recording*, const uint8_t*, std::string&)
{
    return false;
}

bool video_end(video_recording*, std::string&)
{
    return false;
}

void video_abandon(video_recording*) {}
