// What the terminal backend sends per frame, and what encoding a frame costs.
// Each case encodes a run of demo frames, each against the one before it, as
// the terminal received them.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/keys.h"
#include "backends/terminal/term_frame.h"
#include "backends/terminal/term_kitty.h"
#include "backends/terminal/term_sixel.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"
#include "scene/view_state.h"
#include "scene/render.h"

namespace {

constexpr int32_t RUN_FRAMES = 256;   // the background colour's whole cycle

struct frame_run {
    std::vector<std::vector<uint8_t>> frames;
};

// The frames the demo presents from a view: spun and recoloured every frame
// while demo_on, else the same frame again and again.
frame_run demo_frames(uint8_t rot_x, bool demo_on)
{
    view_state view = initial_view_state();
    view.rot_x = rot_x;
    view.demo_on = demo_on;
    frame_run run;
    for (int32_t i = 0; i < RUN_FRAMES; ++i) {
        std::vector<uint8_t> frame(FRAME_BYTES);
        render_frame(view, view.back_colour, frame.data());
        run.frames.push_back(std::move(frame));
        if (view.demo_on) {
            advance_demo(view);
        }
    }
    return run;
}

// The floor a mode is measured against: each later frame's 64,000 palette
// indices, or their difference from the frame before where that is smaller,
// compressed by zlib at its best level (the palette itself left out, as the
// terminal's every mode has it or sends it apart). Bytes per frame.
double lower_bound(const frame_run& run)
{
    std::vector<uint8_t> difference(FRAME_BYTES);
    std::vector<uint8_t> packed(compressBound(FRAME_BYTES));
    double total = 0;
    for (size_t i = 1; i < run.frames.size(); ++i) {
        for (int32_t p = 0; p < FRAME_BYTES; ++p) {
            difference[p] = static_cast<uint8_t>(run.frames[i][p] ^ run.frames[i - 1][p]);
        }
        size_t best = 0;
        const uint8_t* sources[] = {run.frames[i].data(), difference.data()};
        for (const uint8_t* source : sources) {
            uLongf length = static_cast<uLongf>(packed.size());
            compress2(packed.data(), &length, source, FRAME_BYTES, Z_BEST_COMPRESSION);
            best = best == 0 ? length : std::min<size_t>(best, length);
        }
        total += static_cast<double>(best);
    }
    return total / static_cast<double>(run.frames.size() - 1);
}

// Encodes the run with one of the picture encoders, each pass from a fresh
// picture, and counts the first frame's bytes apart from the rest.
template <typename start_fn, typename encode_fn>
void encode_picture_run(benchmark::State& state, const frame_run& run, start_fn start, encode_fn encode)
{
    std::string out;
    size_t first_bytes = 0;
    size_t later_bytes = 0;
    int64_t later_frames = 0;
    for (auto _ : state) {
        start();
        later_bytes = 0;
        later_frames = 0;
        for (size_t i = 0; i < run.frames.size(); ++i) {
            out.clear();
            encode(run.frames[i].data(), out);
            if (i == 0) {
                first_bytes = out.size();
            } else {
                later_bytes += out.size();
                ++later_frames;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["first_frame_bytes"] = static_cast<double>(first_bytes);
    state.counters["later_bytes_per_frame"] = static_cast<double>(later_bytes) / static_cast<double>(later_frames);
    state.counters["lower_bound_bytes"] = lower_bound(run);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * RUN_FRAMES);
}

void encode_run(benchmark::State& state, const frame_run& run, int32_t columns, int32_t rows, colour_depth depth,
                bool repeat, bool erase)
{
    static terminal_picture picture;
    cell_features features;
    features.repeat = repeat;
    features.erase = erase;
    // The first frame of a run is the whole picture; the later ones send changes only.
    encode_picture_run(
        state, run, [&] { picture_reset(picture, fit_picture(columns, rows), depth, features); },
        [](const uint8_t* frame, std::string& out) { encode_frame(frame, picture, out); });
}

// One run of demo frames, encoded at a terminal size and colour depth.
void BM_terminal_frames(benchmark::State& state, uint8_t rot_x, bool demo_on, colour_depth depth, bool repeat,
                        bool erase = false)
{
    frame_run run = demo_frames(rot_x, demo_on);
    encode_run(state, run, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), depth,
               repeat, erase);
}

// The same run as sixel images in a terminal whose free area is 640 x 480 pixels
// (64 x 25 cells of 10 x 20, the last row kept free): the image is 533 x 400.
void BM_sixel_frames(benchmark::State& state, uint8_t rot_x, bool demo_on)
{
    static sixel_picture picture;
    encode_picture_run(
        state, demo_frames(rot_x, demo_on), [] { sixel_reset(picture, place_sixel(64, 25, 10, 20)); },
        [](const uint8_t* frame, std::string& out) { encode_sixel(frame, picture, out); });
}

// The same run for the kitty graphics protocol: one PNG a frame, whatever the
// box (the terminal scales it).
void BM_kitty_frames(benchmark::State& state, uint8_t rot_x, bool demo_on)
{
    static kitty_picture picture;
    encode_picture_run(
        state, demo_frames(rot_x, demo_on), [] { kitty_reset(picture, place_kitty(64, 24, 10, 20)); },
        [](const uint8_t* frame, std::string& out) { encode_kitty(frame, picture, out); });
}

// The other form the kitty graphics protocol takes: 24-bit RGB compressed by
// zlib (f=24,o=z), at the level the PNGs use, in base64 as it would be sent.
// Measured to show which form is smaller; the program sends PNGs.
void BM_kitty_rgb_frames(benchmark::State& state, uint8_t rot_x, bool demo_on)
{
    frame_run run = demo_frames(rot_x, demo_on);
    std::vector<uint8_t> rgb(FRAME_BYTES * 3);
    std::vector<uint8_t> packed(compressBound(FRAME_BYTES * 3));
    double later_bytes = 0;
    for (auto _ : state) {
        later_bytes = 0;
        for (size_t i = 1; i < run.frames.size(); ++i) {
            for (int32_t p = 0; p < FRAME_BYTES; ++p) {
                rgb_colour colour = vga_colour(run.frames[i][p]);
                rgb[3 * p] = colour.r;
                rgb[3 * p + 1] = colour.g;
                rgb[3 * p + 2] = colour.b;
            }
            uLongf length = static_cast<uLongf>(packed.size());
            compress2(packed.data(), &length, rgb.data(), static_cast<uLong>(rgb.size()), 6);
            later_bytes += static_cast<double>((length + 2) / 3 * 4);
        }
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["later_bytes_per_frame"] = later_bytes / static_cast<double>(run.frames.size() - 1);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (RUN_FRAMES - 1));
}

}  // namespace

BENCHMARK_CAPTURE(BM_kitty_rgb_frames, kitty_rgb_start_view_demo, 0, true);
BENCHMARK_CAPTURE(BM_kitty_rgb_frames, kitty_rgb_face_on_spinning_demo, 64, true);
BENCHMARK_CAPTURE(BM_kitty_frames, kitty_start_view_demo, 0, true);
BENCHMARK_CAPTURE(BM_kitty_frames, kitty_face_on_spinning_demo, 64, true);
BENCHMARK_CAPTURE(BM_sixel_frames, sixel_start_view_demo, 0, true);
BENCHMARK_CAPTURE(BM_sixel_frames, sixel_face_on_spinning_demo, 64, true);

BENCHMARK_CAPTURE(BM_terminal_frames, start_view_demo, 0, true, colour_depth::true_colour, false)
    ->Args({320, 100})->Args({160, 50});
BENCHMARK_CAPTURE(BM_terminal_frames, face_on_still, 64, false, colour_depth::true_colour, false)
    ->Args({320, 100})->Args({160, 50});
BENCHMARK_CAPTURE(BM_terminal_frames, face_on_spinning_demo, 64, true, colour_depth::true_colour, false)
    ->Args({320, 100})->Args({160, 50});
BENCHMARK_CAPTURE(BM_terminal_frames, face_on_spinning_demo_256, 64, true, colour_depth::xterm_256, false)
    ->Args({320, 100})->Args({160, 50});
// The same with REP, where the terminal takes it.
BENCHMARK_CAPTURE(BM_terminal_frames, start_view_demo_rep, 0, true, colour_depth::true_colour, true)
    ->Args({320, 100})->Args({160, 50});
BENCHMARK_CAPTURE(BM_terminal_frames, face_on_spinning_demo_rep, 64, true, colour_depth::true_colour, true)
    ->Args({320, 100})->Args({160, 50});
BENCHMARK_CAPTURE(BM_terminal_frames, face_on_spinning_demo_256_rep, 64, true, colour_depth::xterm_256, true)
    ->Args({320, 100})->Args({160, 50});
// ECH instead, as xterm gets it.
BENCHMARK_CAPTURE(BM_terminal_frames, start_view_demo_ech, 0, true, colour_depth::true_colour, false, true)
    ->Args({320, 100})->Args({160, 50});
BENCHMARK_CAPTURE(BM_terminal_frames, face_on_spinning_demo_ech, 64, true, colour_depth::true_colour, false, true)
    ->Args({320, 100})->Args({160, 50});

BENCHMARK_MAIN();
