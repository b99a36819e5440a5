// Frames and recordings for the file writers' tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/gif_file.h"
#include "raster/surface.h"
#include "scene/render.h"
#include "scene/view_state.h"

inline std::vector<uint8_t> view_frame(uint8_t rot_x, uint8_t rot_y, uint8_t background, bool outline)
{
    view_state view = initial_view_state();
    view.rot_x = rot_x;
    view.rot_y = rot_y;
    view.outline_mode = outline;
    std::vector<uint8_t> frame(FRAME_BYTES);
    render_frame(view, background, frame.data());
    return frame;
}

// The GIF of the frames, each presented once, as the recorder writes it.
inline std::vector<uint8_t> gif_of(const std::vector<const uint8_t*>& frames)
{
    // Through a temporary file: every target has one (Windows has no memory stream).
    std::FILE* out = std::tmpfile();
    std::string error;
    gif_recording* gif = gif_begin(out, error);
    bool ok = gif != nullptr;
    for (const uint8_t* frame : frames) {
        ok = ok && gif_add_frame(gif, frame, error);
    }
    ok = ok && gif_end(gif, error);
    std::vector<uint8_t> file;
    if (std::fflush(out) == 0 && std::fseek(out, 0, SEEK_SET) == 0) {
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) {
            file.insert(file.end(), chunk, chunk + n);
        }
    }
    std::fclose(out);
    if (!ok) {
        std::fprintf(stderr, "the GIF failed: %s\n", error.c_str());
        file.clear();
    }
    return file;
}
