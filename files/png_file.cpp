#include "files/png_file.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "files/replace_file.h"
#include "raster/surface.h"

namespace {

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t COLOUR_PALETTE = 3;
constexpr uint8_t COLOUR_RGBA = 6;
constexpr uint8_t FILTER_NONE = 0;

// CRC-32 (ISO 3309, as PNG's chunks use), a byte at a time from a table.
constexpr std::array<uint32_t, 256> CRC_TABLE = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int32_t bit = 0; bit < 8; ++bit) {
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        table[n] = c;
    }
    return table;
}();

uint32_t crc32_of(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc = CRC_TABLE[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

void put_u32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int32_t shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void put_chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data)
{
    put_u32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, crc32_of(out.data() + start, out.size() - start));
}

std::vector<uint8_t> header(int32_t width, int32_t height, int32_t bit_depth, uint8_t colour_type)
{
    std::vector<uint8_t> data;
    put_u32(data, static_cast<uint32_t>(width));
    put_u32(data, static_cast<uint32_t>(height));
    // The bit depth, the colour type, deflate, adaptive filters (each row says its
    // own), no interlacing.
    data.insert(data.end(), {static_cast<uint8_t>(bit_depth), colour_type, 0, 0, 0});
    return data;
}

// The whole PNG around its rows, each already led by its filter byte.
std::vector<uint8_t> png_of(const std::vector<uint8_t>& head, const std::vector<uint8_t>& palette, bool vga_aspect,
                            const std::vector<uint8_t>& rows, deflate_effort effort)
{
    std::vector<uint8_t> png(SIGNATURE, SIGNATURE + sizeof SIGNATURE);
    put_chunk(png, "IHDR", head);
    if (!palette.empty()) {
        put_chunk(png, "PLTE", palette);
    }
    if (vga_aspect) {
        std::vector<uint8_t> aspect;
        put_u32(aspect, 6);   // pixels a unit across
        put_u32(aspect, 5);   // and down: a pixel 5:6 as on the monitor
        aspect.push_back(0);  // the unit is no unit: only the aspect
        put_chunk(png, "pHYs", aspect);
    }
    put_chunk(png, "IDAT", zlib_compress(rows.data(), rows.size(), effort));
    put_chunk(png, "IEND", {});
    return png;
}

// Unfiltered rows: on palette indices the other filters only scramble the runs
// that deflate finds, and on the icons' flat colours they gain nothing measurable.
std::vector<uint8_t> packed_rows(const png_paletted& picture)
{
    const int32_t per_byte = 8 / picture.bit_depth;
    const size_t row_bytes = static_cast<size_t>((picture.width + per_byte - 1) / per_byte);
    std::vector<uint8_t> rows;
    rows.reserve((row_bytes + 1) * static_cast<size_t>(picture.height));
    for (int32_t y = 0; y < picture.height; ++y) {
        rows.push_back(FILTER_NONE);
        const uint8_t* row = picture.pixels + static_cast<size_t>(y) * static_cast<size_t>(picture.width);
        if (picture.bit_depth == 8) {
            rows.insert(rows.end(), row, row + picture.width);
            continue;
        }
        // Leftmost pixel in the most significant bits.
        uint32_t byte = 0;
        int32_t filled = 0;
        for (int32_t x = 0; x < picture.width; ++x) {
            byte = byte << picture.bit_depth | row[x];
            if (++filled == per_byte) {
                rows.push_back(static_cast<uint8_t>(byte));
                byte = 0;
                filled = 0;
            }
        }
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
    return png_of(header(picture.width, picture.height, picture.bit_depth, COLOUR_PALETTE), palette,
                  picture.vga_aspect, packed_rows(picture), picture.effort);
}

std::vector<uint8_t> png_of_frame(const uint8_t* frame)
{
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
        rows.push_back(FILTER_NONE);
        const uint8_t* row = rgba + static_cast<size_t>(y) * row_bytes;
        rows.insert(rows.end(), row, row + row_bytes);
    }
    return png_of(header(width, height, 8, COLOUR_RGBA), {}, false, rows, deflate_effort::best);
}

bool write_png_stream(std::FILE* out, const uint8_t* frame, std::string& error)
{
    const std::vector<uint8_t> png = png_of_frame(frame);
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
