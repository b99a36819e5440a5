// The GIF recorder (platform/gif_file.cpp) on the page's own encoder, as a
// program: raw 64,000-byte frames in, a GIF out, for the tests to read with giflib.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gif_file.h"
#include "raster/surface.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: browser_gif_writer FRAMES.raw OUT.gif\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[2], "wb");
    if (in == nullptr || out == nullptr) {
        std::fprintf(stderr, "browser_gif_writer: cannot open the files\n");
        return 1;
    }
    std::string error;
    gif_recording* gif = gif_begin(out, error);
    std::vector<uint8_t> frame(FRAME_BYTES);
    bool ok = gif != nullptr;
    while (ok && std::fread(frame.data(), 1, frame.size(), in) == frame.size()) {
        ok = gif_add_frame(gif, frame.data(), error);
    }
    ok = gif != nullptr && (ok ? gif_end(gif, error) : (gif_abandon(gif), false));
    std::fclose(in);
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "browser_gif_writer: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
