// The program's side of the video encoder: tumbleton-video.so is loaded the
// first time a video is begun, and stays loaded.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "files/video_encoder.h"

namespace {

const video_encoder* encoder = nullptr;
std::string load_failure;

// The module by its whole name: from the program's own folder (the program
// itself, links resolved) by the path the build gives, so that no search path
// and no folder of the caller's can put another in its place.
std::string module_path()
{
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) {
        return {};
    }
    return (program.parent_path() / TUMBLETON_MODULE_FROM_PROGRAM / VIDEO_ENCODER_MODULE).lexically_normal().string();
}

const video_encoder* load_encoder()
{
    const std::string path = module_path();
    if (path.empty()) {
        load_failure = "the program's own folder is not known";
        return nullptr;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        load_failure = dlerror();
        return nullptr;
    }
    using entry_function = const video_encoder* (*)();
    auto entry = reinterpret_cast<entry_function>(dlsym(module, VIDEO_ENCODER_ENTRY));
    if (entry == nullptr) {
        load_failure = std::string(VIDEO_ENCODER_MODULE) + " has no " + VIDEO_ENCODER_ENTRY;
        return nullptr;
    }
    const video_encoder* table = entry();
    if (std::string(table->version) != TUMBLETON_VERSION) {
        load_failure = std::string(VIDEO_ENCODER_MODULE) + " is version " + table->version + ", not " +
                       TUMBLETON_VERSION;
        return nullptr;
    }
    return table;
}

}  // namespace

bool video_built()
{
    return true;
}

video_recording* video_begin(std::FILE* out, video_kind kind, video_size size, std::string& error)
{
    if (encoder == nullptr && load_failure.empty()) {
        encoder = load_encoder();
    }
    if (encoder == nullptr) {
        error = "the video encoder could not be loaded (" + load_failure + "); record .gif instead";
        return nullptr;
    }
    return encoder->begin(out, kind, size, error);
}

bool video_add_frame(video_recording* v, const uint8_t* frame, std::string& error)
{
    return encoder->add_frame(v, frame, error);
}

bool video_end(video_recording* v, std::string& error)
{
    return encoder->end(v, error);
}

void video_abandon(video_recording* v)
{
    encoder->abandon(v);
}
