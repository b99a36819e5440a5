/*
 * Encodes whole PNG images in memory, then hands them back or writes them out. Indexed and RGBA
 * pictures share one path: each builds a header and rows led by a filter byte, and png_of wraps
 * them in chunks. A frame is an indexed picture with the full VGA palette. Both writers finish
 * encoding before they touch their output, so a stream and a file get the same bytes.
 */
#include "files/png_file.h"

#include <cerrno>
#include <cstring>

#include "files/png_chunks.h"
#include "files/replace_file.h"
#include "raster/surface.h"

namespace {

// The whole PNG around its rows, each already led by its filter byte.
std::vector<uint8_t> png_of(const std::vector<uint8_t>& head, const std::vector<uint8_t>& palette, bool vga_aspect,
                            const std::vector<uint8_t>& rows, deflate_effort effort)
{
    std::vector<uint8_t> png(PNG_SIGNATURE, PNG_SIGNATURE + sizeof PNG_SIGNATURE);
    png_put_chunk(png, "IHDR", head);
    // PLTE and pHYs must stand before IDAT. An RGBA picture passes an empty palette and so gets no
    // PLTE.
    if (!palette.empty()) {
        png_put_chunk(png, "PLTE", palette);
    }
    if (vga_aspect) {
        png_put_chunk(png, "pHYs", png_vga_aspect());
    }
    png_put_chunk(png, "IDAT", zlib_compress(rows.data(), rows.size(), effort));
    png_put_chunk(png, "IEND", {});
    return png;
}

// Unfiltered rows: on palette indices the other filters only scramble the runs
// that deflate finds, and on the icons' flat colours they gain nothing measurable.
std::vector<uint8_t> packed_rows(const png_paletted& picture)
{
    if (picture.bit_depth == 8) {
        return png_index_rows(picture.pixels, picture.width, picture.height, static_cast<size_t>(picture.width));
    }
    const int32_t per_byte = 8 / picture.bit_depth;
    // Rounds up so that a part-filled last byte counts: 5 pixels at 2 bits go 4 to a byte and need
    // (5 + 3) / 4 = 2 bytes.
    const size_t row_bytes = static_cast<size_t>((picture.width + per_byte - 1) / per_byte);
    std::vector<uint8_t> rows;
    rows.reserve((row_bytes + 1) * static_cast<size_t>(picture.height));
    for (int32_t y = 0; y < picture.height; ++y) {
        rows.push_back(0);   // filter: none
        const uint8_t* row = picture.pixels + static_cast<size_t>(y) * static_cast<size_t>(picture.width);
        // Leftmost pixel in the most significant bits.
        uint32_t byte = 0;
        int32_t filled = 0;
        for (int32_t x = 0; x < picture.width; ++x) {
            // The index is not masked, so it must be below 1 << bit_depth, or its high bits would
            // run into the pixel on its left.
            byte = byte << picture.bit_depth | row[x];
            if (++filled == per_byte) {
                rows.push_back(static_cast<uint8_t>(byte));
                byte = 0;
                filled = 0;
            }
        }
        // Each row starts on a new byte. Of 5 pixels at 2 bits the fifth is left over and moves up
        // 2 * (4 - 1) = 6 bits, to the top of its byte.
        if (filled > 0) {
            rows.push_back(static_cast<uint8_t>(byte << (picture.bit_depth * (per_byte - filled))));
        }
    }
    return rows;
}

}  // namespace

std::vector<uint8_t> png_of_paletted(const png_paletted& picture)
{
    std::vector<uint8_t> palette;
    for (int32_t i = 0; i < picture.entries; ++i) {
        const rgb_colour& c = picture.palette[i];
        palette.insert(palette.end(), {c.r, c.g, c.b});
    }
    return png_of(png_header(picture.width, picture.height, picture.bit_depth, PNG_COLOUR_PALETTE), palette,
                  picture.vga_aspect, packed_rows(picture), picture.effort);
}

std::vector<uint8_t> png_of_frame(const uint8_t* frame)
{
    // Lives only for this call, which is enough as the returned PNG holds its own copy of the
    // colours.
    rgb_colour palette[VGA_COLOURS];
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        palette[i] = vga_colour(static_cast<uint8_t>(i));
    }
    return png_of_paletted({frame, SCREEN_WIDTH, SCREEN_HEIGHT, palette, VGA_COLOURS, 8, true, deflate_effort::best});
}

std::vector<uint8_t> png_of_rgba(const uint8_t* rgba, int32_t width, int32_t height)
{
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> rows;
    rows.reserve((row_bytes + 1) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        rows.push_back(0);   // filter: none
        const uint8_t* row = rgba + static_cast<size_t>(y) * row_bytes;
        rows.insert(rows.end(), row, row + row_bytes);
    }
    return png_of(png_header(width, height, 8, PNG_COLOUR_RGBA), {}, false, rows, deflate_effort::best);
}

bool write_png_stream(std::FILE* out, const uint8_t* frame, std::string& error)
{
    const std::vector<uint8_t> png = png_of_frame(frame);
    // fwrite may only fill the buffer; fflush brings a late failure out while its errno can still
    // be reported. The stream stays open.
    if (std::fwrite(png.data(), 1, png.size(), out) != png.size() || std::fflush(out) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool write_png_file(const char* path, const uint8_t* frame, std::string& error)
{
    const std::vector<uint8_t> png = png_of_frame(frame);
    return replace_file_contents(path, png.data(), png.size(), error);
}
