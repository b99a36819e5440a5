#include "pc/scaler.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The source's rows as 32-bit pixels: as they are, or palette indices looked
// up once a row into one of two slots of scratch (a mixed row needs two rows
// at once; rows are visited top to bottom, so two are enough).
struct direct_pixels {
    const uint32_t* pixels;
    int32_t width;
    const uint32_t* row(int32_t y) { return pixels + static_cast<ptrdiff_t>(y) * width; }
    bool same(int32_t a, int32_t b) const
    {
        return std::memcmp(row_at(a), row_at(b), static_cast<size_t>(width) * sizeof(uint32_t)) == 0;
    }
    const uint32_t* row_at(int32_t y) const { return pixels + static_cast<ptrdiff_t>(y) * width; }
};

struct indexed_pixels {
    const uint8_t* indices;
    const uint32_t* colours;
    int32_t width;
    uint32_t* slots[2];
    int32_t slot_row[2] = {-1, -1};
    int32_t last_used = 0;

    const uint32_t* row(int32_t y)
    {
        for (int32_t i = 0; i < 2; ++i) {
            if (slot_row[i] == y) {
                last_used = i;
                return slots[i];
            }
        }
        const int32_t slot = 1 - last_used;
        const uint8_t* from = indices + static_cast<ptrdiff_t>(y) * width;
        uint32_t* to = slots[slot];
        for (int32_t x = 0; x < width; ++x) {
            to[x] = colours[from[x]];
        }
        slot_row[slot] = y;
        last_used = slot;
        return to;
    }
    bool same(int32_t a, int32_t b) const
    {
        return std::memcmp(indices + static_cast<ptrdiff_t>(a) * width, indices + static_cast<ptrdiff_t>(b) * width,
                           static_cast<size_t>(width)) == 0;
    }
};

// The columns laid out for drawing a row: every output pixel's first source
// column in a plain array, and apart, the few pixels that mix two columns.
struct mixed_column {
    int32_t x;
    int32_t first;
    int32_t second;
    uint32_t weight;
};

struct column_plan {
    std::vector<int32_t> first;
    std::vector<mixed_column> mixed;
};

void plan_columns(const scale_tap* columns, int32_t box_width, column_plan& plan)
{
    plan.first.resize(static_cast<size_t>(box_width));
    plan.mixed.clear();
    for (int32_t x = 0; x < box_width; ++x) {
        plan.first[static_cast<size_t>(x)] = columns[x].first;
        if (columns[x].weight != 0) {
            plan.mixed.push_back({x, columns[x].first, columns[x].second, columns[x].weight});
        }
    }
}

// A row of source pixels across the box: each output pixel its column's
// pixel, then the mixed pixels put right. Two equal neighbours mix to
// themselves, which is most of them in a picture of large cells: those are
// already right.
void scale_row(const uint32_t* row, const column_plan& plan, int32_t box_width, uint32_t* out)
{
    const int32_t* first = plan.first.data();
    for (int32_t x = 0; x < box_width; ++x) {
        out[x] = row[first[x]];
    }
    for (const mixed_column& column : plan.mixed) {
        const uint32_t second = row[column.second];
        if (second != out[column.x]) {
            out[column.x] = mix_pixels(out[column.x], second, column.weight);
        }
    }
}

// Two scaled rows mixed into out, byte by byte as mix_pixels does: in 16 bits
// a lane's sum (at most 255 * 256 + 128) never overflows, which lets the
// compiler mix many bytes at once.
void mix_rows(const uint32_t* upper, const uint32_t* lower, uint32_t weight, int32_t count, uint32_t* out)
{
    const auto* a = reinterpret_cast<const uint8_t*>(upper);
    const auto* b = reinterpret_cast<const uint8_t*>(lower);
    auto* to = reinterpret_cast<uint8_t*>(out);
    const auto keep = static_cast<uint16_t>(TAP_WEIGHT_ONE - weight);
    const auto take = static_cast<uint16_t>(weight);
    const size_t bytes = static_cast<size_t>(count) * sizeof(uint32_t);
    for (size_t i = 0; i < bytes; ++i) {
        const auto sum = static_cast<uint16_t>(a[i] * keep + b[i] * take + 128);
        to[i] = static_cast<uint8_t>(sum >> 8);
    }
}

bool same_tap(const scale_tap& a, const scale_tap& b)
{
    return a.first == b.first && a.second == b.second && a.weight == b.weight;
}

bool shows_alone(const scale_tap& tap, int32_t row)
{
    return tap.weight == 0 && tap.first == row;
}

// Each output row is the row above it again when it takes the same source
// rows (or two equal source rows, which mix to either); a row of one source
// row is scaled straight into place; a mixed row mixes two scaled rows,
// usually the rows just above and below it, the lower drawn first.
template <typename pixels_type>
void scale_rows(pixels_type& source, const scale_tap* columns, int32_t box_width, const scale_tap* rows,
                int32_t box_height, uint8_t* out, int32_t pitch, uint32_t* upper_scratch, uint32_t* lower_scratch)
{
    const size_t row_bytes = static_cast<size_t>(box_width) * sizeof(uint32_t);
    static thread_local column_plan plan;   // kept, so no frame allocates
    plan_columns(columns, box_width, plan);
    auto line_at = [&](int32_t y) { return reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch); };
    int32_t drawn_ahead = -1;   // a row already drawn as the lower half of the mix above it
    scale_tap drawn = {};       // the tap the row above was drawn for
    for (int32_t y = 0; y < box_height; ++y) {
        // A row that shows one source row is that row, whatever its tap names
        // second: so it repeats the row above it when that showed the same.
        scale_tap tap = rows[y];
        if (tap.weight == 0 || source.same(tap.first, tap.second)) {
            tap = {tap.first, tap.first, 0};
        }
        uint32_t* line = line_at(y);
        if (y == drawn_ahead) {
            drawn = tap;
            continue;
        }
        if (y > 0 && same_tap(tap, drawn)) {
            std::memcpy(line, line_at(y - 1), row_bytes);
        } else if (tap.weight == 0) {
            scale_row(source.row(tap.first), plan, box_width, line);
        } else {
            const uint32_t* upper = upper_scratch;
            if (y > 0 && shows_alone(drawn, tap.first)) {
                upper = line_at(y - 1);
            } else {
                scale_row(source.row(tap.first), plan, box_width, upper_scratch);
            }
            uint32_t* lower = lower_scratch;
            if (y + 1 < box_height && shows_alone(rows[y + 1], tap.second)) {
                lower = line_at(y + 1);
                drawn_ahead = y + 1;
            }
            scale_row(source.row(tap.second), plan, box_width, lower);
            mix_rows(upper, lower, tap.weight, box_width, line);
        }
        drawn = tap;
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
    direct_pixels pixels{source, source_width};
    scale_rows(pixels, columns, box_width, rows, box_height, out, pitch, scratch, scratch + box_width);
}

void scale_indexed_picture(const uint8_t* source, const uint32_t* colours, int32_t source_width,
                           const scale_tap* columns, int32_t box_width, const scale_tap* rows, int32_t box_height,
                           uint8_t* out, int32_t pitch, uint32_t* scratch)
{
    uint32_t* slots = scratch + 2 * static_cast<ptrdiff_t>(box_width);
    indexed_pixels pixels{source, colours, source_width, {slots, slots + source_width}};
    scale_rows(pixels, columns, box_width, rows, box_height, out, pitch, scratch, scratch + box_width);
}
