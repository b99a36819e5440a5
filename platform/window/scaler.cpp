#include "platform/window/scaler.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The source's pixels, by index: 32-bit pixels as they are, or palette indices
// looked up.
struct direct_pixels {
    const uint32_t* pixels;
    uint32_t operator[](ptrdiff_t i) const { return pixels[i]; }
    bool same(ptrdiff_t a, ptrdiff_t b, int32_t count) const
    {
        return std::memcmp(pixels + a, pixels + b, static_cast<size_t>(count) * sizeof(uint32_t)) == 0;
    }
};

struct indexed_pixels {
    const uint8_t* indices;
    const uint32_t* colours;
    uint32_t operator[](ptrdiff_t i) const { return colours[indices[i]]; }
    bool same(ptrdiff_t a, ptrdiff_t b, int32_t count) const
    {
        return std::memcmp(indices + a, indices + b, static_cast<size_t>(count)) == 0;
    }
};

// Neighbouring output pixels with the same tap, as one run: a row is drawn
// with one look-up (or mix) per run, then plain stores.
struct tap_run {
    scale_tap tap;
    int32_t length;
};

void find_runs(const scale_tap* columns, int32_t box_width, std::vector<tap_run>& runs)
{
    runs.clear();
    for (int32_t x = 0; x < box_width; ++x) {
        const scale_tap& tap = columns[x];
        if (!runs.empty() && runs.back().tap.first == tap.first && runs.back().tap.second == tap.second &&
            runs.back().tap.weight == tap.weight) {
            ++runs.back().length;
        } else {
            runs.push_back({tap, 1});
        }
    }
}

// A source row (starting at row_start) scaled across, pixel by pixel: a plain
// look-up per pixel is quicker here than filling runs.
template <typename pixels_type>
void scale_row(const pixels_type& source, ptrdiff_t row_start, const scale_tap* columns, int32_t box_width,
               uint32_t* out)
{
    for (int32_t x = 0; x < box_width; ++x) {
        const scale_tap& tap = columns[x];
        const uint32_t first = source[row_start + tap.first];
        out[x] = tap.weight == 0 ? first : mix_pixels(first, source[row_start + tap.second], tap.weight);
    }
}

bool same_tap(const scale_tap& a, const scale_tap& b)
{
    return a.first == b.first && a.second == b.second && a.weight == b.weight;
}

// Each output row is the row above it again when it takes the same source
// rows; a row of one source row is scaled straight into place; a mixed row
// mixes two scaled rows, usually the rows just above and below it.
template <typename pixels_type>
void scale_rows(const pixels_type& source, int32_t source_width, const scale_tap* columns, int32_t box_width,
                const scale_tap* rows, int32_t box_height, uint8_t* out, int32_t pitch, uint32_t* scratch)
{
    const size_t row_bytes = static_cast<size_t>(box_width) * sizeof(uint32_t);
    static thread_local std::vector<tap_run> columns_runs;   // kept, so no frame allocates
    find_runs(columns, box_width, columns_runs);
    uint32_t* upper_scratch = scratch;
    uint32_t* lower_scratch = scratch + box_width;
    int32_t lower_row = -1;   // the source row lower_scratch holds
    int32_t drawn_ahead = -1;  // a row already drawn as the lower half of the mix above it
    for (int32_t y = 0; y < box_height; ++y) {
        uint32_t* line = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch);
        const uint32_t* above = reinterpret_cast<const uint32_t*>(out + static_cast<ptrdiff_t>(y - 1) * pitch);
        const scale_tap& tap = rows[y];
        if (y == drawn_ahead) {
            continue;
        }
        if (y > 0 && same_tap(tap, rows[y - 1])) {
            std::memcpy(line, above, row_bytes);
        } else if (tap.weight == 0) {
            if (tap.first == lower_row) {
                std::memcpy(line, lower_scratch, row_bytes);
            } else {
                scale_row(source, static_cast<ptrdiff_t>(tap.first) * source_width, columns, box_width, line);
            }
        } else if (source.same(static_cast<ptrdiff_t>(tap.first) * source_width,
                               static_cast<ptrdiff_t>(tap.second) * source_width, source_width)) {
            // Two equal source rows (the background above and below the
            // picture, blank text lines) mix to either.
            if (y > 0 && rows[y - 1].weight == 0 && rows[y - 1].first == tap.first) {
                std::memcpy(line, above, row_bytes);
            } else {
                scale_row(source, static_cast<ptrdiff_t>(tap.first) * source_width, columns, box_width, line);
            }
        } else {
            const uint32_t* upper = above;
            if (y == 0 || rows[y - 1].weight != 0 || rows[y - 1].first != tap.first) {
                scale_row(source, static_cast<ptrdiff_t>(tap.first) * source_width, columns, box_width, upper_scratch);
                upper = upper_scratch;
            }
            // The lower source row usually shows alone in the next row: drawn
            // there first, it serves this mix too.
            const uint32_t* lower = lower_scratch;
            if (y + 1 < box_height && rows[y + 1].weight == 0 && rows[y + 1].first == tap.second) {
                uint32_t* below = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y + 1) * pitch);
                scale_row(source, static_cast<ptrdiff_t>(tap.second) * source_width, columns, box_width, below);
                lower = below;
                drawn_ahead = y + 1;
            } else if (lower_row != tap.second) {
                scale_row(source, static_cast<ptrdiff_t>(tap.second) * source_width, columns, box_width, lower_scratch);
                lower_row = tap.second;
            }
            // Within a run the scaled rows hold one colour each: one mix a run.
            int32_t x = 0;
            for (const tap_run& run : columns_runs) {
                const uint32_t a = upper[x];
                const uint32_t b = lower[x];
                const uint32_t colour = a == b ? a : mix_pixels(a, b, tap.weight);
                for (int32_t i = 0; i < run.length; ++i) {
                    line[x + i] = colour;
                }
                x += run.length;
            }
        }
    }
}

}  // namespace

int32_t sharp_factor(int32_t source, int32_t box)
{
    int32_t factor = (box + source - 1) / source;
    return factor < 1 ? 1 : factor;
}

void nearest_taps(int32_t source, int32_t box, scale_tap* taps)
{
    for (int32_t x = 0; x < box; ++x) {
        int32_t pixel = static_cast<int32_t>((2 * static_cast<int64_t>(x) + 1) * source / (2 * static_cast<int64_t>(box)));
        taps[x] = {pixel, pixel, 0};
    }
}

// Linear filtering samples the enlarged picture (source * n texels) at the
// output pixel's centre, u = (x + 1/2) * texels / box - 1/2 texels, between
// texels floor(u) and floor(u) + 1 by the fraction of u, which the filter
// rounds to 8 bits; the edges clamp. In whole numbers: u = num / den.
void sharp_taps(int32_t source, int32_t box, scale_tap* taps)
{
    const int64_t n = sharp_factor(source, box);
    const int64_t texels = source * n;
    const int64_t den = 2 * static_cast<int64_t>(box);
    for (int32_t x = 0; x < box; ++x) {
        int64_t num = (2 * static_cast<int64_t>(x) + 1) * texels - box;
        int64_t texel = num >= 0 ? num / den : -1;
        int64_t fraction = num - texel * den;
        int64_t left = texel < 0 ? 0 : texel;
        int64_t right = texel + 1 >= texels ? texels - 1 : texel + 1;
        auto first = static_cast<int32_t>(left / n);
        auto second = static_cast<int32_t>(right / n);
        auto weight = static_cast<uint32_t>((2 * fraction * TAP_WEIGHT_ONE + den) / (2 * den));
        taps[x] = {first, second, first == second ? 0 : weight};
    }
}

// Two lanes at a time, each in 16 bits of its own: a lane's sum is at most
// 255 * 256 + 128, so nothing carries into the next.
uint32_t mix_pixels(uint32_t first, uint32_t second, uint32_t weight)
{
    constexpr uint32_t EVEN_LANES = 0x00FF00FFu;
    constexpr uint32_t HALVES = 0x00800080u;
    const uint32_t keep = TAP_WEIGHT_ONE - weight;
    const uint32_t even = ((first & EVEN_LANES) * keep + (second & EVEN_LANES) * weight + HALVES) >> 8 & EVEN_LANES;
    const uint32_t odd = (((first >> 8) & EVEN_LANES) * keep + ((second >> 8) & EVEN_LANES) * weight + HALVES) & ~EVEN_LANES;
    return even | odd;
}

void scale_picture(const uint32_t* source, int32_t source_width, const scale_tap* columns, int32_t box_width,
                   const scale_tap* rows, int32_t box_height, uint8_t* out, int32_t pitch, uint32_t* scratch)
{
    scale_rows(direct_pixels{source}, source_width, columns, box_width, rows, box_height, out, pitch, scratch);
}

void scale_indexed_picture(const uint8_t* source, const uint32_t* colours, int32_t source_width,
                           const scale_tap* columns, int32_t box_width, const scale_tap* rows, int32_t box_height,
                           uint8_t* out, int32_t pitch, uint32_t* scratch)
{
    scale_rows(indexed_pixels{source, colours}, source_width, columns, box_width, rows, box_height, out, pitch,
               scratch);
}
