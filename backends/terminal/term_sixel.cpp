#include "backends/terminal/term_sixel.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "raster/surface.h"

namespace {

constexpr int32_t BAND_ROWS = 6;   // a sixel character is six pixels, one above the other
constexpr char EMPTY_SIXEL = '?';  // no pixel of the six set

// The 4:3 width for a height, rounded to the nearest pixel.
int32_t width_for(int32_t height)
{
    return (height * 8 + 3) / 6;
}

void append_number(std::string& out, int32_t value)
{
    char text[16];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A run of one sixel character: "!n" and the character once it is shorter.
void append_run(std::string& out, char sixel, int32_t count)
{
    if (count >= 4) {
        out += '!';
        append_number(out, count);
        out += sixel;
    } else {
        out.append(static_cast<size_t>(count), sixel);
    }
}

// Whether the eight pixels from at are all this colour.
bool eight_of(const uint8_t* at, uint8_t colour)
{
    uint64_t eight;
    std::memcpy(&eight, at, sizeof eight);
    return eight == 0x0101010101010101u * colour;
}

// Sixel colour levels are percentages.
int32_t percent(uint8_t level)
{
    return (level * 100 + 127) / 255;
}

// How many bytes a run takes: "!n" and the character once that is shorter.
int32_t run_bytes(int32_t count)
{
    if (count < 4) {
        return count;
    }
    int32_t digits = 1;
    for (int32_t rest = count / 10; rest > 0; rest /= 10) {
        ++digits;
    }
    return digits + 2;
}

int32_t number_bytes(int32_t value)
{
    return value < 10 ? 1 : value < 100 ? 2 : 3;
}

// One colour's pass over the band, appended to out, or only counted when out is
// null. Later paint wins, so the pass may also cover the rows of the colours
// painted after it (may), which keeps its runs long; it must cover its own. A
// run goes on while one character fits every column so far, also across
// columns with nothing of the colour, and ends at the colour's last column in it.
int32_t code_pass(const sixel_band& band, const uint8_t* must, const uint8_t* later, int32_t first, int32_t last,
                  std::string* out)
{
    int32_t bytes = 0;
    auto emit = [&](int32_t bits, int32_t count) {
        bytes += run_bytes(count);
        if (out != nullptr) {
            append_run(*out, static_cast<char>(EMPTY_SIXEL + bits), count);
        }
    };
    if (first > 0) {
        emit(0, band.pixel_at[first]);
    }
    int32_t x = first;
    int32_t empty_until = first;   // columns before this without the colour are known
    while (x <= last) {
        if (must[x] == 0) {
            int32_t next = std::max(x + 1, empty_until);
            while (must[next] == 0) {
                ++next;
            }
            emit(0, band.pixel_at[next] - band.pixel_at[x]);
            x = next;
            continue;
        }
        int32_t bits = must[x] | later[x];
        int32_t needed = must[x];
        int32_t end = x + 1;
        int32_t next = x + 1;
        for (; next <= last; ++next) {
            int32_t narrower = bits & (must[next] | later[next]);
            int32_t also_needed = needed | must[next];
            if ((also_needed & ~narrower) != 0) {
                break;
            }
            bits = narrower;
            needed = also_needed;
            if (must[next] != 0) {
                end = next + 1;
            }
        }
        empty_until = next;
        emit(bits, band.pixel_at[end] - band.pixel_at[x]);
        x = end;
    }
    return bytes;
}

constexpr int32_t SEARCHED_COLOURS = 7;   // 2^7 sets of the colours painted after the first
// The columns the search may look at, on average a band: enough for every band
// of the demo, and a bound on the time a frame of many colours everywhere takes
// (its later bands go commonest first).
constexpr int64_t SEARCH_COLUMNS_A_BAND = 10000;

// The pass of one colour (by rank) given the rows painted after it: "$#n" and its runs.
int32_t pass_bytes(const sixel_band& band, const sixel_picture& picture, int32_t rank, const uint8_t* later,
                   const int32_t* register_of, std::string* out)
{
    int32_t colour_register = register_of[band.colour_of[rank]];
    if (out != nullptr) {
        *out += "$#";   // back to the band's start for the next colour
        append_number(*out, colour_register);
    }
    return 2 + number_bytes(colour_register) +
           code_pass(band, picture.must_bits[rank], later, band.first[rank], band.last[rank], out);
}

// The order of the passes after the band's first (its commonest colour over the
// whole band) that takes fewest bytes. What a pass costs depends only on which
// colours are painted after it, not in what order, so the cheapest order of each
// set of colours follows from those of its subsets: later_bits[set] holds the
// rows of the set's colours (bit i: rank i + 1).
void cheapest_order(const sixel_band& band, sixel_picture& picture, const int32_t* register_of, int32_t* order)
{
    const int32_t others = band.colours - 1;
    const int32_t sets = 1 << others;
    std::memset(picture.later_bits[0], 0, sizeof picture.later_bits[0]);
    int32_t best[1 << SEARCHED_COLOURS];
    int32_t first_of[1 << SEARCHED_COLOURS];   // the rank painted first in the set's cheapest order
    best[0] = 0;
    for (int32_t set = 1; set < sets; ++set) {
        int32_t lowest = std::countr_zero(static_cast<uint32_t>(set));
        const uint8_t* rest = picture.later_bits[set & (set - 1)];
        const uint8_t* must = picture.must_bits[lowest + 1];
        for (int32_t x = 0; x < band.shown; ++x) {
            picture.later_bits[set][x] = static_cast<uint8_t>(rest[x] | must[x]);
        }
        best[set] = INT32_MAX;
        for (int32_t i = 0; i < others; ++i) {
            int32_t without = set & ~(1 << i);
            if (without == set) {
                continue;
            }
            int32_t bytes =
                best[without] + pass_bytes(band, picture, i + 1, picture.later_bits[without], register_of, nullptr);
            if (bytes < best[set]) {
                best[set] = bytes;
                first_of[set] = i + 1;
            }
        }
    }
    int32_t set = sets - 1;
    for (int32_t position = 1; position <= others; ++position) {
        order[position] = first_of[set];
        set &= ~(1 << (first_of[set] - 1));
    }
}

// One band: its commonest colour over the whole band, then the others over it,
// in the order that takes fewest bytes (for up to SEARCHED_COLOURS of them while
// the frame's search columns last; else commonest first).
void encode_band(const uint8_t* const* lines, const uint8_t* row_bits, int32_t line_count, int32_t band_rows,
                 int32_t image_width, sixel_band& band, const int32_t* register_of, sixel_picture& picture,
                 std::string& out)
{
    // Pixels of each colour, added up a run of one colour at a time (a count
    // for every pixel would wait on the one before it).
    int32_t count[VGA_COLOURS] = {};
    for (int32_t r = 0; r < line_count; ++r) {
        int32_t colour = lines[r][band.column_of[0]];
        int32_t run_start = 0;
        for (int32_t x = 1; x < band.shown; ++x) {
            int32_t next = lines[r][band.column_of[x]];
            if (next != colour) {
                count[colour] += (band.pixel_at[x] - band.pixel_at[run_start]) * std::popcount(row_bits[r]);
                colour = next;
                run_start = x;
            }
        }
        count[colour] += (band.pixel_at[band.shown] - band.pixel_at[run_start]) * std::popcount(row_bits[r]);
    }
    int32_t colours = 0;
    for (int32_t colour = 0; colour < VGA_COLOURS; ++colour) {
        if (count[colour] > 0) {
            int32_t at = colours++;
            while (at > 0 && count[band.colour_of[at - 1]] < count[colour]) {
                band.colour_of[at] = band.colour_of[at - 1];
                --at;
            }
            band.colour_of[at] = colour;
        }
    }
    band.colours = colours;
    uint8_t rank_of[VGA_COLOURS];
    for (int32_t i = 0; i < colours; ++i) {
        rank_of[band.colour_of[i]] = static_cast<uint8_t>(i);
        std::memset(picture.must_bits[i], 0, sizeof picture.must_bits[i]);
    }
    for (int32_t r = 0; r < line_count; ++r) {
        for (int32_t x = 0; x < band.shown; ++x) {
            uint8_t* bits = &picture.must_bits[rank_of[lines[r][band.column_of[x]]]][x];
            *bits = static_cast<uint8_t>(*bits | row_bits[r]);
        }
    }
    for (int32_t i = 0; i < colours; ++i) {
        const uint8_t* must = picture.must_bits[i];
        int32_t first = 0;
        while (must[first] == 0) {
            ++first;
        }
        int32_t last = band.shown - 1;
        while (must[last] == 0) {
            --last;
        }
        band.first[i] = first;
        band.last[i] = last;
    }

    int32_t order[VGA_COLOURS];
    for (int32_t i = 0; i < colours; ++i) {
        order[i] = i;
    }
    if (colours - 1 <= SEARCHED_COLOURS) {
        // Each colour's pass is tried once with each set of the others after it.
        int64_t columns = 0;
        for (int32_t i = 1; i < colours; ++i) {
            columns += int64_t{band.last[i] - band.first[i] + 1} << (colours - 2);
        }
        if (columns <= band.search_columns) {
            band.search_columns -= columns;
            cheapest_order(band, picture, register_of, order);
        }
    }
    // What is painted after each pass, worked out last to first.
    uint8_t* later = picture.later_bits[0];
    std::memset(later, 0, sizeof picture.later_bits[0]);
    for (int32_t i = colours - 1; i >= 1; --i) {
        int32_t rank = order[i];
        std::memcpy(picture.later_bits[i] + band.first[rank], later + band.first[rank],
                    static_cast<size_t>(band.last[rank] - band.first[rank] + 1));
        for (int32_t x = band.first[rank]; x <= band.last[rank]; ++x) {
            later[x] = static_cast<uint8_t>(later[x] | picture.must_bits[rank][x]);
        }
    }
    out += '#';
    append_number(out, register_of[band.colour_of[0]]);
    append_run(out, static_cast<char>(EMPTY_SIXEL + (1 << band_rows) - 1), image_width);
    for (int32_t i = 1; i < colours; ++i) {
        pass_bytes(band, picture, order[i], picture.later_bits[i], register_of, &out);
    }
}

}  // namespace

sixel_box place_sixel(int32_t columns, int32_t rows, int32_t cell_width, int32_t cell_height)
{
    int32_t area_width = columns * cell_width;
    int32_t area_height = (rows - 1) * cell_height;
    if (area_width <= 0 || area_height <= 0) {
        return {0, 0, 0, 0};
    }
    int32_t k = std::min(area_height, SIXEL_HEIGHT_MAX) / SCREEN_HEIGHT;
    while (k > 0 && width_for(k * SCREEN_HEIGHT) > area_width) {
        --k;
    }
    int32_t height = k * SCREEN_HEIGHT;
    int32_t width = width_for(height);
    if (k == 0) {   // smaller than the frame: the largest 4:3 box
        height = area_height;
        width = width_for(height);
        if (width > area_width) {
            width = area_width;
            height = (width * 6 + 4) / 8;
        }
    }
    if (width <= 0 || height <= 0) {
        return {0, 0, 0, 0};
    }
    return {(area_width - width) / 2 / cell_width, (area_height - height) / 2 / cell_height, width, height};
}

void sixel_reset(sixel_picture& picture, sixel_box box)
{
    picture.box = box;
    picture.last.shown = false;
}

void encode_sixel(const uint8_t* frame, sixel_picture& picture, std::string& out)
{
    const sixel_box& box = picture.box;
    if (!take_new_image(frame, picture.last, out)) {
        return;
    }
    if (box.width <= 0) {
        return;
    }
    // The frame columns the image shows and their widths: pixel column x shows
    // the frame column under its centre.
    int32_t span_width[SCREEN_WIDTH] = {};
    for (int32_t x = 0; x < box.width; ++x) {
        ++span_width[(2 * x + 1) * SCREEN_WIDTH / (2 * box.width)];
    }
    sixel_band& band = picture.band;
    band.shown = 0;
    band.pixel_at[0] = 0;
    for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
        if (span_width[x] > 0) {
            band.column_of[band.shown] = x;
            band.pixel_at[band.shown + 1] = band.pixel_at[band.shown] + span_width[x];
            ++band.shown;
        }
    }
    // The palette entries the image uses get colour registers, the commonest the
    // lowest numbers: every colour select then takes as few digits as it can.
    int32_t uses[VGA_COLOURS] = {};
    // A run of one colour at a time, eight pixels at once while it goes on.
    int32_t run_start = 0;
    for (int32_t i = 1; i < FRAME_BYTES; ++i) {
        while (i + 8 <= FRAME_BYTES && eight_of(frame + i, frame[run_start])) {
            i += 8;
        }
        if (i < FRAME_BYTES && frame[i] != frame[run_start]) {
            uses[frame[run_start]] += i - run_start;
            run_start = i;
        }
    }
    uses[frame[run_start]] += FRAME_BYTES - run_start;
    int32_t by_use[VGA_COLOURS];
    int32_t used_colours = 0;
    for (int32_t index = 0; index < VGA_COLOURS; ++index) {
        if (uses[index] > 0) {
            int32_t at = used_colours++;
            while (at > 0 && uses[by_use[at - 1]] < uses[index]) {
                by_use[at] = by_use[at - 1];
                --at;
            }
            by_use[at] = index;
        }
    }
    int32_t register_of[VGA_COLOURS] = {};
    for (int32_t i = 0; i < used_colours; ++i) {
        register_of[by_use[i]] = i;
    }

    char cursor[32];
    int length = std::snprintf(cursor, sizeof cursor, "\x1b[%d;%dH", box.row + 1, box.column + 1);
    out.append(cursor, static_cast<size_t>(length));
    out += "\x1bP0;1;0q\"1;1;";
    append_number(out, box.width);
    out += ';';
    append_number(out, box.height);
    for (int32_t i = 0; i < used_colours; ++i) {
        rgb_colour colour = vga_colour(static_cast<uint8_t>(by_use[i]));
        out += '#';
        append_number(out, i);
        out += ";2;";
        append_number(out, percent(colour.r));
        out += ';';
        append_number(out, percent(colour.g));
        out += ';';
        append_number(out, percent(colour.b));
    }

    band.search_columns = SEARCH_COLUMNS_A_BAND * ((box.height + BAND_ROWS - 1) / BAND_ROWS);
    for (int32_t top = 0; top < box.height; top += BAND_ROWS) {
        int32_t band_rows = box.height - top < BAND_ROWS ? box.height - top : BAND_ROWS;
        // The frame rows the band shows, each once with the band rows it fills.
        const uint8_t* lines[BAND_ROWS];
        uint8_t row_bits[BAND_ROWS];
        int32_t line_count = 0;
        for (int32_t r = 0; r < band_rows; ++r) {
            const uint8_t* line = frame + (top + r) * SCREEN_HEIGHT / box.height * SCREEN_WIDTH;
            if (line_count == 0 || lines[line_count - 1] != line) {
                lines[line_count] = line;
                row_bits[line_count++] = 0;
            }
            row_bits[line_count - 1] = static_cast<uint8_t>(row_bits[line_count - 1] | (1 << r));
        }
        encode_band(lines, row_bits, line_count, band_rows, box.width, band, register_of, picture, out);
        out += '-';   // the next band
    }
    out += "\x1b\\";
}
