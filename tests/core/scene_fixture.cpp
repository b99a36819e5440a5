/*
 * Builds the scene tables once per program and makes the views that tests project. random_view
 * draws its values from the caller's engine and passes them to make_view, which starts from
 * initial_view_state so that fields it does not set keep their starting values.
 */
#include "tests/core/scene_fixture.h"

#include <cmath>


const scene_tables& built_tables()
{
    static const scene_tables tables = [] {
        scene_tables built;
        build_scene_tables(built);
        return built;
    }();
    return tables;
}

view_state make_view(uint8_t rot_x, uint8_t rot_y, uint8_t rot_z, float scale, int32_t move_x,
                     int32_t move_y, bool outline)
{
    view_state view = initial_view_state();
    view.rot_x = rot_x;
    view.rot_y = rot_y;
    view.rot_z = rot_z;
    view.scale = scale;
    view.move_x = move_x;
    view.move_y = move_y;
    view.outline_mode = outline;
    return view;
}

view_state random_view(std::mt19937& rng, double log2_low, double log2_high)
{
    std::uniform_real_distribution<double> log_scale(log2_low, log2_high);
    auto angle = [&rng] { return static_cast<uint8_t>(rng()); };
    uint8_t rot_x = angle(), rot_y = angle(), rot_z = angle();
    double magnitude = std::exp2(log_scale(rng));
    float scale = static_cast<float>(rng() % 2 ? magnitude : -magnitude);
    auto move = [&rng](uint32_t kind) {
        switch (kind) {
        case 0:
            return static_cast<int32_t>(rng() % 601) - 300;
        case 1:
            // Within 32 of ±2^23, where multiplying by 256 reaches 2^31 and wraps.
            return (rng() % 2 ? 1 : -1) * (1 << 23) + static_cast<int32_t>(rng() % 65) - 32;
        default:
            return static_cast<int32_t>(rng());
        }
    };
    // Drawn once for both offsets, so they fall in the same range.
    uint32_t kind = rng() % 3;
    int32_t move_x = move(kind);
    int32_t move_y = move(kind);
    return make_view(rot_x, rot_y, rot_z, scale, move_x, move_y);
}
