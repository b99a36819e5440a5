// The frame core's time for bench/'s face-on and tilted views, without Google
// Benchmark, so that the same program runs natively and as WebAssembly under
// Node (bench/wasm-core.sh compares the two). Prints one line per view: the
// median over rounds of the mean nanoseconds per frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "raster/surface.h"
#include "scene/render.h"
#include "scene/view_state.h"

namespace {

alignas(64) uint8_t frame[FRAME_BYTES];

struct named_view {
    const char* name;
    view_state view;
};

// Transform and cell walk of one frame, as the frame loop does them.
double frame_nanoseconds(const scene_tables& tables, const view_state& view, int32_t frames)
{
    int16_t proj_x[VERTEX_COUNT];
    int16_t proj_y[VERTEX_COUNT];
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < frames; ++i) {
        render_view(frame, tables, view, proj_x, proj_y);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(took).count() / frames;
}

}  // namespace

int main(int argc, char** argv)
{
    const int32_t rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const int32_t frames = 2000;
    view_state face_on = initial_view_state();
    face_on.rot_x = 64;
    view_state tilted = initial_view_state();
    tilted.rot_x = 40;
    tilted.rot_y = 20;
    tilted.rot_z = 10;
    const named_view views[] = {{"face_on", face_on}, {"tilted", tilted}};
    static scene_tables tables;
    build_scene_tables(tables);
    for (const named_view& v : views) {
        frame_nanoseconds(tables, v.view, frames);   // warm up (and let a JIT settle)
        std::vector<double> times;
        for (int32_t r = 0; r < rounds; ++r) {
            times.push_back(frame_nanoseconds(tables, v.view, frames));
        }
        std::sort(times.begin(), times.end());
        std::printf("%s %.0f\n", v.name, times[times.size() / 2]);
    }
    // Keeps the frame observable, so the drawing is not optimised away.
    unsigned sum = 0;
    for (uint8_t byte : frame) {
        sum += byte;
    }
    std::printf("checksum %u\n", sum);
    return 0;
}
