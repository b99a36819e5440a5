#include "backends/terminal/term_kitty.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "files/png_file.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"

// First an ST: the way out may come in the middle of an image command, and kitty
// reads a command on to its ST (a CAN does not end it), so without one the
// deletion would be read as more of that command's data.
const char KITTY_DELETE[] = "\x1b\\\x1b_Ga=d,d=I,i=1,q=2\x1b\\";

namespace {

constexpr size_t CHUNK = 4096;   // base64 bytes a command carries at most

const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const uint8_t* bytes, size_t length)
{
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        uint32_t group = uint32_t{bytes[i]} << 16;
        if (i + 1 < length) {
            group |= uint32_t{bytes[i + 1]} << 8;
        }
        if (i + 2 < length) {
            group |= bytes[i + 2];
        }
        text += BASE64[(group >> 18) & 63];
        text += BASE64[(group >> 12) & 63];
        text += i + 1 < length ? BASE64[(group >> 6) & 63] : '=';
        text += i + 2 < length ? BASE64[group & 63] : '=';
    }
    return text;
}

// The frame as a paletted PNG of the VGA colours it uses, packed to as few bits
// a pixel as that takes: a frame of the demo uses a handful, so the palette is a
// few bytes and the pixels half a byte or less. Unfiltered rows (the SUB, UP and
// PAETH filters all come out larger on packed pixels) at deflate's fast effort,
// which keeps a frame well under a millisecond (files/png_file.h).
struct paletted_frame {
    std::vector<uint8_t> pixels;   // a byte a pixel: the entry in colours
    rgb_colour colours[VGA_COLOURS];
    int32_t entries;
    int bit_depth;
};

paletted_frame palette_of(const uint8_t* frame)
{
    paletted_frame paletted;
    paletted.pixels.resize(FRAME_BYTES);
    int32_t entry_of[VGA_COLOURS];
    std::memset(entry_of, 0xFF, sizeof entry_of);
    int32_t entries = 0;
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        uint8_t index = frame[i];
        if (entry_of[index] < 0) {
            paletted.colours[entries] = vga_colour(index);
            entry_of[index] = entries++;
        }
        paletted.pixels[i] = static_cast<uint8_t>(entry_of[index]);
    }
    paletted.entries = entries;
    paletted.bit_depth = entries <= 2 ? 1 : entries <= 4 ? 2 : entries <= 16 ? 4 : 8;
    return paletted;
}

// No pHYs: the terminal scales the image into the box the command names.
std::vector<uint8_t> png_of(const paletted_frame& frame)
{
    return png_of_paletted({frame.pixels.data(), SCREEN_WIDTH, SCREEN_HEIGHT, frame.colours, frame.entries,
                            frame.bit_depth, false, deflate_effort::fast});
}

}  // namespace

kitty_box place_kitty(int32_t columns, int32_t rows, int32_t cell_width, int32_t cell_height)
{
    if (columns <= 0 || rows <= 0 || cell_width <= 0 || cell_height <= 0) {
        return {0, 0, 0, 0};
    }
    // Rows first: as many as there are, and the columns that make it 4:3.
    int32_t box_rows = rows;
    int32_t box_columns = (box_rows * cell_height * 8 + 3 * cell_width) / (6 * cell_width);
    if (box_columns > columns) {
        box_columns = columns;
        box_rows = (box_columns * cell_width * 6 + 4 * cell_height) / (8 * cell_height);
    }
    if (box_rows <= 0 || box_columns <= 0) {
        return {0, 0, 0, 0};
    }
    return {(columns - box_columns) / 2, (rows - box_rows) / 2, box_columns, box_rows};
}

void kitty_reset(kitty_picture& picture, kitty_box box)
{
    picture.box = box;
    picture.last.shown = false;
}

void encode_kitty(const uint8_t* frame, kitty_picture& picture, std::string& out)
{
    if (!take_new_image(frame, picture.last, out)) {
        return;
    }
    const kitty_box& box = picture.box;
    std::vector<uint8_t> png = png_of(palette_of(frame));
    if (box.columns <= 0 || png.empty()) {
        return;
    }
    std::string data = base64(png.data(), png.size());
    char text[160];
    int length = std::snprintf(text, sizeof text, "\x1b[%d;%dH", box.row + 1, box.column + 1);
    out.append(text, static_cast<size_t>(length));
    // Image 1, placement 1: the same ids every frame replace the image and its
    // place. q=2: no answers. C=1: the cursor stays, so nothing scrolls.
    for (size_t at = 0; at < data.size(); at += CHUNK) {
        bool more = at + CHUNK < data.size();
        if (at == 0) {
            length = std::snprintf(text, sizeof text, "\x1b_Ga=T,f=100,i=1,p=1,q=2,C=1,c=%d,r=%d,m=%d;", box.columns,
                                   box.rows, more ? 1 : 0);
        } else {
            length = std::snprintf(text, sizeof text, "\x1b_Gm=%d;", more ? 1 : 0);
        }
        out.append(text, static_cast<size_t>(length));
        out.append(data, at, CHUNK);
        out += "\x1b\\";
    }
}
