#include "platform/window/scaler.h"

#include <cstddef>
#include <cstring>

namespace {

// A source row scaled across by the column taps.
void scale_row(const uint32_t* source, const scale_tap* columns, int32_t box_width, uint32_t* out)
{
    for (int32_t x = 0; x < box_width; ++x) {
        const scale_tap& tap = columns[x];
        out[x] = tap.weight == 0 ? source[tap.first] : mix_pixels(source[tap.first], source[tap.second], tap.weight);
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

uint32_t mix_pixels(uint32_t first, uint32_t second, uint32_t weight)
{
    uint32_t mixed = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        uint32_t a = first >> shift & 0xFF;
        uint32_t b = second >> shift & 0xFF;
        uint32_t lane = (a * (TAP_WEIGHT_ONE - weight) + b * weight + TAP_WEIGHT_ONE / 2) / TAP_WEIGHT_ONE;
        mixed |= lane << shift;
    }
    return mixed;
}

// Output rows that take the same source rows as the one above are copied from
// it; a row is scaled across once for every source row it needs.
void scale_picture(const uint32_t* source, int32_t source_width, const scale_tap* columns, int32_t box_width,
                   const scale_tap* rows, int32_t box_height, uint8_t* out, int32_t pitch, uint32_t* scratch)
{
    uint32_t* scaled[2] = {scratch, scratch + box_width};
    int32_t scaled_row[2] = {-1, -1};
    auto scaled_source_row = [&](int32_t row) -> const uint32_t* {
        for (int32_t i = 0; i < 2; ++i) {
            if (scaled_row[i] == row) {
                return scaled[i];
            }
        }
        int32_t slot = scaled_row[0] < scaled_row[1] ? 0 : 1;   // rows only ever go down
        scale_row(source + static_cast<ptrdiff_t>(row) * source_width, columns, box_width, scaled[slot]);
        scaled_row[slot] = row;
        return scaled[slot];
    };
    const size_t row_bytes = static_cast<size_t>(box_width) * sizeof(uint32_t);
    for (int32_t y = 0; y < box_height; ++y) {
        uint32_t* line = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch);
        const scale_tap& tap = rows[y];
        if (y > 0 && tap.first == rows[y - 1].first && tap.second == rows[y - 1].second &&
            tap.weight == rows[y - 1].weight) {
            std::memcpy(line, out + static_cast<ptrdiff_t>(y - 1) * pitch, row_bytes);
        } else if (tap.weight == 0) {
            std::memcpy(line, scaled_source_row(tap.first), row_bytes);
        } else {
            const uint32_t* upper = scaled_source_row(tap.first);
            const uint32_t* lower = scaled_source_row(tap.second);
            for (int32_t x = 0; x < box_width; ++x) {
                line[x] = upper[x] == lower[x] ? upper[x] : mix_pixels(upper[x], lower[x], tap.weight);
            }
        }
    }
}
