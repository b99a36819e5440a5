// The frame core against the present step, all in one run:
//   memset_64000      one memset of a frame, the unit for byte-bound work
//   present           copy 64,000 bytes to a second buffer, then fill the first
//   face_on, tilted   transform + cell walk of one frame
//   worst_view        a view with many triangles thousands of rows tall
//   random_triangles  450 filled triangles with corners anywhere in 16 bits
// After the table the ratios to the goals are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/frame_work.h"
#include "raster/rasteriser.h"
#include "raster/surface.h"
#include "scene/render.h"

namespace {

alignas(64) uint8_t frame_a[FRAME_BYTES];
alignas(64) uint8_t frame_b[FRAME_BYTES];

constexpr uint32_t RANDOM_TRIANGLE_SEED = 2026;

// Found by tumbleton_worst_view_search (2,000,000 random views, seed 1): all
// 286 filled triangles are over 1,000 rows tall, 4.7 million rows in all,
// because rows of the grid lie just in front of the camera plane, where the
// projection throws their points tens of thousands of rows away.
view_state worst_view_state()
{
    view_state view = initial_view_state();
    view.rot_x = 63;
    view.rot_y = 244;
    view.rot_z = 188;
    view.scale = 0x1.95287ep+8f;   // 405.158
    view.move_x = -138;
    view.move_y = 179;
    return view;
}

void memset_64000(benchmark::State& state)
{
    uint8_t colour = 0;
    for (auto _ : state) {
        std::memset(frame_a, colour++, FRAME_BYTES);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memset_64000);

void present(benchmark::State& state)
{
    uint8_t colour = 0;
    for (auto _ : state) {
        std::memcpy(frame_b, frame_a, FRAME_BYTES);
        std::memset(frame_a, colour++, FRAME_BYTES);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(present);

// Transform and cell walk of one frame into frame_a, as the frame loop does them.
void run_frame(benchmark::State& state, const view_state& view)
{
    scene_tables tables;
    build_scene_tables(tables);
    int16_t proj_x[VERTEX_COUNT];
    int16_t proj_y[VERTEX_COUNT];
    for (auto _ : state) {
        render_view(frame_a, tables, view, proj_x, proj_y);
        benchmark::ClobberMemory();
    }
    triangle list[MAX_FRAME_TRIANGLES];
    int32_t count = picture_fill_triangles(proj_x, proj_y, list);
    state.counters["triangles"] = count;
    state.counters["bytes_written"] = static_cast<double>(fill_bytes_written(list, count));
}

void face_on(benchmark::State& state)
{
    view_state view = initial_view_state();
    view.rot_x = 64;
    view.scale = 2.0f;
    run_frame(state, view);
}
BENCHMARK(face_on);

void tilted(benchmark::State& state)
{
    view_state view = initial_view_state();
    view.rot_x = 40;
    view.rot_y = 20;
    view.rot_z = 10;
    run_frame(state, view);
}
BENCHMARK(tilted);

void worst_view(benchmark::State& state)
{
    run_frame(state, worst_view_state());
}
BENCHMARK(worst_view);

void random_triangles(benchmark::State& state)
{
    triangle list[MAX_FRAME_TRIANGLES];
    random_triangles(RANDOM_TRIANGLE_SEED, list, MAX_FRAME_TRIANGLES);
    for (auto _ : state) {
        for (const triangle& t : list) {
            fill_triangle(frame_a, t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.colour);
        }
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = MAX_FRAME_TRIANGLES;
    state.counters["bytes_written"] = static_cast<double>(fill_bytes_written(list, MAX_FRAME_TRIANGLES));
}
BENCHMARK(random_triangles);

// The console table, then the ratios, from the median of each benchmark's runs.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            measured& m = results_[run.run_name.function_name];
            m.ns.push_back(run.GetAdjustedRealTime() * time_unit_ns(run.time_unit));
            auto bytes = run.counters.find("bytes_written");
            if (bytes != run.counters.end()) {
                m.bytes = bytes->second.value;
            }
        }
    }

    void print_ratios()
    {
        double present_ns = median("present");
        double memset_ns = median("memset_64000");
        if (present_ns <= 0 || memset_ns <= 0) {
            return;   // filtered out: nothing to compare with
        }
        std::printf("\nns per frame, and the ratio to the goal's yardstick:\n");
        std::printf("  %-18s %10.0f ns\n", "memset_64000", memset_ns);
        std::printf("  %-18s %10.0f ns\n", "present", present_ns);
        for (const char* name : {"face_on", "tilted"}) {
            if (median(name) > 0) {
                std::printf("  %-18s %10.0f ns  %5.2f x present%s\n", name, median(name),
                            median(name) / present_ns,
                            std::string(name) == "face_on" ? "  (goal <= 6)" : "");
            }
        }
        for (const char* name : {"worst_view", "random_triangles"}) {
            if (median(name) > 0) {
                double bytes = results_[name].bytes;
                double budget = bytes / FRAME_BYTES * memset_ns;
                std::printf("  %-18s %10.0f ns  %10.0f bytes written  %5.2f x memset of as many "
                            "bytes  (goal <= 1.5)\n",
                            name, median(name), bytes, median(name) / budget);
            }
        }
    }

private:
    struct measured {
        std::vector<double> ns;
        double bytes = 0;
    };

    static double time_unit_ns(benchmark::TimeUnit unit)
    {
        return 1e9 / benchmark::GetTimeUnitMultiplier(unit);
    }

    double median(const std::string& name)
    {
        auto found = results_.find(name);
        if (found == results_.end() || found->second.ns.empty()) {
            return 0;
        }
        std::vector<double> ns = found->second.ns;
        std::sort(ns.begin(), ns.end());
        return ns[ns.size() / 2];
    }

    std::map<std::string, measured> results_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
