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
    // Which palette entries the image uses: those colour registers are defined.
    bool used[VGA_COLOURS] = {};
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        used[frame[i]] = true;
    }

    char cursor[32];
    int length = std::snprintf(cursor, sizeof cursor, "\x1b[%d;%dH", box.row + 1, box.column + 1);
    out.append(cursor, static_cast<size_t>(length));
    out += "\x1bP0;1;0q\"1;1;";
    append_number(out, box.width);
    out += ';';
    append_number(out, box.height);
    for (int32_t index = 0; index < VGA_COLOURS; ++index) {
        if (used[index]) {
            rgb_colour colour = vga_colour(static_cast<uint8_t>(index));
            out += '#';
            append_number(out, index);
            out += ";2;";
            append_number(out, percent(colour.r));
            out += ';';
            append_number(out, percent(colour.g));
            out += ';';
            append_number(out, percent(colour.b));
        }
    }

    char sixels[SCREEN_WIDTH];
    for (int32_t top = 0; top < box.height; top += BAND_ROWS) {
        int32_t band_rows = box.height - top < BAND_ROWS ? box.height - top : BAND_ROWS;
        const uint8_t* lines[BAND_ROWS];
        for (int32_t r = 0; r < band_rows; ++r) {
            lines[r] = frame + (top + r) * SCREEN_HEIGHT / box.height * SCREEN_WIDTH;
        }
        // The band's commonest colour is painted over the whole band first; every
        // other colour then only where it is, over it (later paint wins).
        int32_t count[VGA_COLOURS] = {};
        for (int32_t r = 0; r < band_rows; ++r) {
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                count[lines[r][x]] += span_width[x];
            }
        }
        int32_t ground = 0;
        for (int32_t colour = 1; colour < VGA_COLOURS; ++colour) {
            if (count[colour] > count[ground]) {
                ground = colour;
            }
        }
        out += '#';
        append_number(out, ground);
        append_run(out, static_cast<char>(EMPTY_SIXEL + (1 << band_rows) - 1), box.width);
        for (int32_t colour = 0; colour < VGA_COLOURS; ++colour) {
            if (count[colour] == 0 || colour == ground) {
                continue;
            }
            int32_t last_set = -1;
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                int32_t bits = 0;
                for (int32_t r = 0; r < band_rows; ++r) {
                    bits |= (lines[r][x] == colour) << r;
                }
                sixels[x] = static_cast<char>(EMPTY_SIXEL + bits);
                if (bits != 0 && span_width[x] > 0) {
                    last_set = x;
                }
            }
            out += "$#";   // back to the band's start for the next colour
            append_number(out, colour);
            // Runs of one character across frame columns and their pixel widths;
            // nothing after the colour's last pixel.
            char run_sixel = 0;
            int32_t run_count = 0;
            for (int32_t x = 0; x <= last_set; ++x) {
                if (span_width[x] == 0) {
                    continue;
                }
                if (sixels[x] != run_sixel) {
                    append_run(out, run_sixel, run_count);
                    run_sixel = sixels[x];
                    run_count = 0;
                }
                run_count += span_width[x];
            }
            append_run(out, run_sixel, run_count);
        }
        out += '-';   // the next band
    }
    out += "\x1b\\";
}
