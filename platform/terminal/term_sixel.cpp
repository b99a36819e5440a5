#include "platform/terminal/term_sixel.h"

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
    int length = std::snprintf(text, sizeof text, "%d", value);
    out.append(text, static_cast<size_t>(length));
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

// Sixel colour levels are percentages.
int32_t percent(uint8_t level)
{
    return (level * 100 + 127) / 255;
}

}  // namespace

sixel_box place_sixel(int32_t columns, int32_t rows, int32_t cell_width, int32_t cell_height)
{
    int32_t area_width = columns * cell_width;
    int32_t area_height = (rows - 1) * cell_height;
    if (area_width <= 0 || area_height <= 0) {
        return {0, 0, 0, 0};
    }
    int32_t k = area_height / SCREEN_HEIGHT;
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
    picture.shown = false;
}

void encode_sixel(const uint8_t* frame, sixel_picture& picture, std::string& out)
{
    const sixel_box& box = picture.box;
    if (picture.shown && std::memcmp(frame, picture.frame, sizeof picture.frame) == 0) {
        return;
    }
    if (!picture.shown) {
        out += "\x1b[0m\x1b[2J";
    }
    std::memcpy(picture.frame, frame, sizeof picture.frame);
    picture.shown = true;
    if (box.width <= 0) {
        return;
    }
    // How many pixel columns show each frame column: pixel column x shows the
    // frame column under its centre.
    int32_t span_width[SCREEN_WIDTH] = {};
    for (int32_t x = 0; x < box.width; ++x) {
        ++span_width[(2 * x + 1) * SCREEN_WIDTH / (2 * box.width)];
    }
    // The palette entries the image uses get colour registers, the commonest the
    // lowest numbers: every colour select then takes as few digits as it can.
    int32_t uses[VGA_COLOURS] = {};
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        ++uses[frame[i]];
    }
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

    for (int32_t top = 0; top < box.height; top += BAND_ROWS) {
        int32_t band_rows = box.height - top < BAND_ROWS ? box.height - top : BAND_ROWS;
        const uint8_t* lines[BAND_ROWS];
        for (int32_t r = 0; r < band_rows; ++r) {
            lines[r] = frame + (top + r) * SCREEN_HEIGHT / box.height * SCREEN_WIDTH;
        }
        // The band's colours are painted commonest first, the commonest over the
        // whole band; later paint wins, so each colour may also cover the pixels
        // of the colours after it, which keeps its runs long.
        int32_t count[VGA_COLOURS] = {};
        for (int32_t r = 0; r < band_rows; ++r) {
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                count[lines[r][x]] += span_width[x];
            }
        }
        int32_t order[VGA_COLOURS];
        int32_t colours = 0;
        for (int32_t colour = 0; colour < VGA_COLOURS; ++colour) {
            if (count[colour] > 0) {
                int32_t at = colours++;
                while (at > 0 && count[order[at - 1]] < count[colour]) {
                    order[at] = order[at - 1];
                    --at;
                }
                order[at] = colour;
            }
        }
        uint8_t rank[VGA_COLOURS];
        for (int32_t i = 0; i < colours; ++i) {
            rank[order[i]] = static_cast<uint8_t>(i);
        }
        const int32_t full = (1 << band_rows) - 1;
        out += '#';
        append_number(out, register_of[order[0]]);
        append_run(out, static_cast<char>(EMPTY_SIXEL + full), box.width);
        // Per colour and frame column: the rows that must be that colour, and
        // those that may be (a later colour paints over them).
        for (int32_t i = 0; i < colours; ++i) {
            std::memset(picture.must_bits[i], 0, SCREEN_WIDTH);
        }
        for (int32_t r = 0; r < band_rows; ++r) {
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                picture.must_bits[rank[lines[r][x]]][x] |= static_cast<uint8_t>(1 << r);
            }
        }
        std::memcpy(picture.may_bits[colours - 1], picture.must_bits[colours - 1], SCREEN_WIDTH);
        for (int32_t i = colours - 2; i >= 1; --i) {
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                picture.may_bits[i][x] = static_cast<uint8_t>(picture.must_bits[i][x] | picture.may_bits[i + 1][x]);
            }
        }
        for (int32_t i = 1; i < colours; ++i) {
            const uint8_t* must_bits = picture.must_bits[i];
            const uint8_t* may_bits = picture.may_bits[i];
            int32_t last_set = -1;
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                if (must_bits[x] != 0 && span_width[x] > 0) {
                    last_set = x;
                }
            }
            out += "$#";   // back to the band's start for the next colour
            append_number(out, register_of[order[i]]);
            // Runs of one character across frame columns and their pixel widths;
            // nothing after the colour's last pixel. A run starts where a pixel
            // must be painted and goes on while one character fits every column
            // so far: the rows all of them may take.
            int32_t x = 0;
            while (x <= last_set) {
                if (must_bits[x] == 0 || span_width[x] == 0) {
                    int32_t blank = 0;
                    for (; x <= last_set && (must_bits[x] == 0 || span_width[x] == 0); ++x) {
                        blank += span_width[x];
                    }
                    append_run(out, EMPTY_SIXEL, blank);
                    continue;
                }
                int32_t bits = may_bits[x];
                int32_t needed = must_bits[x];
                int32_t run_count = span_width[x];
                for (++x; x <= last_set; ++x) {
                    int32_t narrower = bits & may_bits[x];
                    int32_t also_needed = needed | must_bits[x];
                    if ((also_needed & ~narrower) != 0) {
                        break;
                    }
                    bits = narrower;
                    needed = also_needed;
                    run_count += span_width[x];
                }
                append_run(out, static_cast<char>(EMPTY_SIXEL + bits), run_count);
            }
        }
        out += '-';   // the next band
    }
    out += "\x1b\\";
}
