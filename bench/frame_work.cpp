#include "bench/frame_work.h"

#include <cstring>
#include <random>
#include <vector>

#include "raster/rasteriser.h"
#include "raster/surface.h"
#include "scene/cell_walk.h"
#include "scene/picture.h"
#include "scene/trig_tables.h"
#include "scene/vertex_pipeline.h"

int32_t picture_fill_triangles(const int16_t proj_x[VERTEX_COUNT], const int16_t proj_y[VERTEX_COUNT],
                               triangle out[MAX_FRAME_TRIANGLES])
{
    int32_t count = 0;
    for (int32_t r = 0; r < CELLS_PER_SIDE; ++r) {
        for (int32_t c = 0; c < CELLS_PER_SIDE; ++c) {
            int32_t k = r * GRID_SIZE + c;
            if (picture[k] == 0) {
                continue;
            }
            const int32_t corners[2][3] = {{k, k + 1, k + GRID_SIZE},
                                           {k + GRID_SIZE, k + GRID_SIZE + 1, k + 1}};
            for (const auto& t : corners) {
                out[count++] = {proj_x[t[0]], proj_y[t[0]], proj_x[t[1]], proj_y[t[1]],
                                proj_x[t[2]], proj_y[t[2]], picture[k]};
            }
        }
    }
    return count;
}

// One triangle never writes a byte twice (each row is walked once), so its byte
// count is the number of pixels it marks on an empty frame.
int64_t fill_bytes_written(const triangle* list, int32_t count)
{
    std::vector<uint8_t> frame(FRAME_BYTES);
    uint8_t* previous = back_buffer;
    back_buffer = frame.data();
    int64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        const triangle& t = list[i];
        std::memset(frame.data(), 0, FRAME_BYTES);
        fill_triangle(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, 1);
        for (uint8_t pixel : frame) {
            bytes += pixel;
        }
    }
    back_buffer = previous;
    return bytes;
}

void project_view(const view_state& view, int16_t proj_x[VERTEX_COUNT], int16_t proj_y[VERTEX_COUNT])
{
    float cos_table[ANGLE_STEPS];
    float sin_table[ANGLE_STEPS];
    int32_t mesh_x[VERTEX_COUNT];
    int32_t mesh_y[VERTEX_COUNT];
    int32_t mesh_z[VERTEX_COUNT];
    build_trig_tables(cos_table, sin_table);
    build_mesh(mesh_x, mesh_y, mesh_z);
    transform_vertices(view, cos_table, sin_table, mesh_x, mesh_y, mesh_z, proj_x, proj_y);
}

void random_triangles(uint32_t seed, triangle* out, int32_t count)
{
    std::mt19937 rng(seed);
    auto coordinate = [&rng] { return static_cast<int16_t>(rng() >> 16); };
    for (int32_t i = 0; i < count; ++i) {
        triangle& t = out[i];
        t.x1 = coordinate();
        t.y1 = coordinate();
        t.x2 = coordinate();
        t.y2 = coordinate();
        t.x3 = coordinate();
        t.y3 = coordinate();
        t.colour = static_cast<uint8_t>(rng());
    }
}
