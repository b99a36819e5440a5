/*
 * Builds triangle lists, from projected points or from a seed, and counts the bytes that filling a
 * list writes. The caller owns each array and must give it enough room. The count replays the list
 * through fill_triangle on a scratch frame of its own.
 */
#include "bench/frame_work.h"

#include <cstring>
#include <random>
#include <vector>

#include "raster/rasteriser.h"
#include "raster/surface.h"
#include "scene/cell_shapes.h"
#include "scene/picture.h"

int32_t picture_fill_triangles(const int16_t proj_x[VERTEX_COUNT], const int16_t proj_y[VERTEX_COUNT],
                               triangle out[MAX_FRAME_TRIANGLES])
{
    int32_t count = 0;
    for (int32_t r = 0; r < CELLS_PER_SIDE; ++r) {
        for (int32_t c = 0; c < CELLS_PER_SIDE; ++c) {
            int32_t k = r * GRID_SIZE + c;
            // A cell of colour 0 adds no triangles, so the count can fall below
            // MAX_FRAME_TRIANGLES.
            if (picture[k] == 0) {
                continue;
            }
            // The two halves share the edge from k + 1 to k + GRID_SIZE.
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
    int64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        const triangle& t = list[i];
        std::memset(frame.data(), 0, FRAME_BYTES);
        // Colour 1, not t.colour, makes the pixels' sum their number, even for a triangle of
        // colour 0.
        fill_triangle(frame.data(), t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, 1);
        for (uint8_t pixel : frame) {
            bytes += pixel;
        }
    }
    return bytes;
}

void random_triangles(uint32_t seed, triangle* out, int32_t count)
{
    std::mt19937 rng(seed);
    // The word's upper 16 bits, read as signed: 0xFFFF gives -1.
    auto coordinate = [&rng] { return static_cast<int16_t>(rng() >> 16); };
    for (int32_t i = 0; i < count; ++i) {
        triangle& t = out[i];
        // Seven words per triangle; another order would change what a seed gives.
        t.x1 = coordinate();
        t.y1 = coordinate();
        t.x2 = coordinate();
        t.y2 = coordinate();
        t.x3 = coordinate();
        t.y3 = coordinate();
        t.colour = static_cast<uint8_t>(rng());
    }
}
