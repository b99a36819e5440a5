// The vertex pipeline and the cell walk under any view.
//
// The input's first 15 bytes are a view: the three angles, move_x and move_y
// (any 32-bit values) and the bit pattern of scale (any single-precision value:
// subnormals, infinities, NaNs). Whatever follows is read as model points of
// any 32-bit coordinates. For the view:
// - transform_vertices writes every one of the 256 points, the same each time,
//   and each is the low 16 bits of what transform_vertex gives for that vertex,
//   whose depth is never 0;
// - draw_picture, filled and in outline, writes nothing outside the 64,000 bytes,
//   and the filled frame is the one each cell's two fill_triangle calls draw in
//   cell order (draw_picture draws many cells from kept lists of runs).
// The sanitizers stop the run on any trap or undefined behaviour on the way
// (float-to-integer conversions out of range, signed overflow, a division by 0).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fuzz/fuzz_support.h"
#include "raster/rasteriser.h"
#include "raster/surface.h"
#include "scene/cell_walk.h"
#include "scene/picture.h"
#include "scene/mesh.h"
#include "scene/render.h"
#include "scene/vertex_pipeline.h"
#include "scene/view_state.h"
#include "tests/core/plain_fill.h"
#include "tests/core/scene_fixture.h"

namespace {

constexpr int MAX_EXTRA_POINTS = 64;

guarded_frame target;

view_state read_view(fuzz_reader& in)
{
    view_state view = initial_view_state();
    view.rot_x = in.u8();
    view.rot_y = in.u8();
    view.rot_z = in.u8();
    view.move_x = in.i32();
    view.move_y = in.i32();
    view.scale = in.f32();
    return view;
}

void project(const view_state& view, int16_t fill, int16_t proj_x[VERTEX_COUNT],
             int16_t proj_y[VERTEX_COUNT])
{
    const scene_tables& s = built_tables();
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        proj_x[v] = fill;
        proj_y[v] = fill;
    }
    project_view(s, view, proj_x, proj_y);
}

void check_points(const view_state& view, const int16_t proj_x[VERTEX_COUNT],
                  const int16_t proj_y[VERTEX_COUNT])
{
    // Projected twice over different leftovers: a point not written shows up.
    int16_t again_x[VERTEX_COUNT];
    int16_t again_y[VERTEX_COUNT];
    project(view, static_cast<int16_t>(0x5A5A), again_x, again_y);
    fuzz_require(std::memcmp(proj_x, again_x, sizeof again_x) == 0 &&
                     std::memcmp(proj_y, again_y, sizeof again_y) == 0,
                 "transform_vertices left a point unwritten or gave two answers");

    const scene_tables& s = built_tables();
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        vertex_stages stages =
            transform_vertex(view, s.cos_table, s.sin_table, s.mesh_x[v], s.mesh_y[v], s.mesh_z[v]);
        fuzz_require(stages.d != 0, "a vertex was divided by a depth of 0");
        fuzz_require(static_cast<int16_t>(stages.px) == proj_x[v] &&
                         static_cast<int16_t>(stages.py) == proj_y[v],
                     "transform_vertices and transform_vertex disagree");
    }
}

uint8_t plain_frame[FRAME_BYTES];

void check_drawing(view_state view, const int16_t proj_x[VERTEX_COUNT],
                   const int16_t proj_y[VERTEX_COUNT])
{
    for (bool outline : {false, true}) {
        view.outline_mode = outline;
        target.reset(view.back_colour);
        draw_picture(target.frame(), view, proj_x, proj_y);
        fuzz_require(target.guards_intact(), "draw_picture wrote outside the 64,000 bytes");
        if (!outline) {
            std::memset(plain_frame, view.back_colour, FRAME_BYTES);
            plain_fill_cells(plain_frame, proj_x, proj_y, picture);
            fuzz_require(std::memcmp(plain_frame, target.frame(), FRAME_BYTES) == 0,
                         "draw_picture and the plain cell walk disagree");
        }
    }
}

// Points of any coordinates through the same view: only the sanitizers judge.
void check_model_points(const view_state& view, fuzz_reader& in)
{
    const scene_tables& s = built_tables();
    for (int n = 0; n < MAX_EXTRA_POINTS && !in.empty(); ++n) {
        int32_t x = in.i32();
        int32_t y = in.i32();
        int32_t z = in.i32();
        vertex_stages stages = transform_vertex(view, s.cos_table, s.sin_table, x, y, z);
        fuzz_require(stages.d != 0, "a model point was divided by a depth of 0");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_reader in{data, size};
    view_state view = read_view(in);
    int16_t proj_x[VERTEX_COUNT];
    int16_t proj_y[VERTEX_COUNT];
    project(view, static_cast<int16_t>(0xA5A5), proj_x, proj_y);
    check_points(view, proj_x, proj_y);
    check_drawing(view, proj_x, proj_y);
    check_model_points(view, in);
    return 0;
}
