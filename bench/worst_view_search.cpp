// Looks for a view that is hard on the rasteriser: one whose projections land
// near depth 0, so that many filled triangles span thousands of rows. Run by hand
// (not part of the benchmark run or the tests); its best find is the worst_view
// of tumbleton_bench.
//
//     tumbleton_worst_view_search [samples] [seed]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/frame_work.h"
#include "scene/render.h"

namespace {

struct score {
    int64_t rows;      // rows a plain row-by-row filler would walk
    int32_t tall;      // triangles spanning 1,000 rows or more
};

score score_of(const triangle* list, int32_t count)
{
    score s{0, 0};
    for (int32_t i = 0; i < count; ++i) {
        const triangle& t = list[i];
        int32_t top = std::min({t.y1, t.y2, t.y3});
        int32_t bottom = std::max({t.y1, t.y2, t.y3});
        s.rows += bottom - top;
        s.tall += bottom - top >= 1000 ? 1 : 0;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    long samples = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200000;
    uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> log_scale(-1.0, 9.0);
    std::uniform_int_distribution<int32_t> move(-300, 300);

    scene_tables tables;
    build_scene_tables(tables);
    view_state best = initial_view_state();
    score best_score{-1, 0};
    for (long n = 0; n < samples; ++n) {
        view_state view = initial_view_state();
        view.rot_x = static_cast<uint8_t>(rng());
        view.rot_y = static_cast<uint8_t>(rng());
        view.rot_z = static_cast<uint8_t>(rng());
        view.scale = static_cast<float>(std::exp2(log_scale(rng)));
        view.move_x = move(rng);
        view.move_y = move(rng);
        int16_t proj_x[VERTEX_COUNT];
        int16_t proj_y[VERTEX_COUNT];
        project_view(tables, view, proj_x, proj_y);
        triangle list[MAX_FRAME_TRIANGLES];
        score s = score_of(list, picture_fill_triangles(proj_x, proj_y, list));
        if (s.tall > best_score.tall || (s.tall == best_score.tall && s.rows > best_score.rows)) {
            best = view;
            best_score = s;
            std::printf("rot_x %d rot_y %d rot_z %d scale %a (%g) move_x %d move_y %d: "
                        "%d triangles of 1000+ rows, %lld rows in all\n",
                        best.rot_x, best.rot_y, best.rot_z, static_cast<double>(best.scale),
                        static_cast<double>(best.scale), best.move_x, best.move_y, s.tall,
                        static_cast<long long>(s.rows));
        }
    }
    triangle list[MAX_FRAME_TRIANGLES];
    int16_t proj_x[VERTEX_COUNT];
    int16_t proj_y[VERTEX_COUNT];
    project_view(tables, best, proj_x, proj_y);
    int32_t count = picture_fill_triangles(proj_x, proj_y, list);
    std::printf("best: %d triangles, %lld bytes written\n", count,
                static_cast<long long>(fill_bytes_written(list, count)));
    return 0;
}
