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
#include "scene/cell_walk.h"
#include "scene/mesh.h"
#include "scene/trig_tables.h"
#include "scene/vertex_pipeline.h"
#include "scene/view_state.h"

namespace {

alignas(64) uint8_t frame[FRAME_BYTES];

struct named_view {
    const char* name;
    view_state view;
};

double frame_nanoseconds(const view_state& view, int32_t frames)
{
    float cos_table[ANGLE_STEPS];
    float sin_table[ANGLE_STEPS];
    int32_t mesh_x[VERTEX_COUNT];
    int32_t mesh_y[VERTEX_COUNT];
    int32_t mesh_z[VERTEX_COUNT];
    int16_t proj_x[VERTEX_COUNT];
    int16_t proj_y[VERTEX_COUNT];
    build_trig_tables(cos_table, sin_table);
    build_mesh(mesh_x, mesh_y, mesh_z);
    back_buffer = frame;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < frames; ++i) {
        transform_vertices(view, cos_table, sin_table, mesh_x, mesh_y, mesh_z, proj_x, proj_y);
        draw_picture(view, proj_x, proj_y);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    back_buffer = nullptr;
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
    for (const named_view& v : views) {
        frame_nanoseconds(v.view, frames);   // warm up (and let a JIT settle)
        std::vector<double> times;
        for (int32_t r = 0; r < rounds; ++r) {
            times.push_back(frame_nanoseconds(v.view, frames));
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
