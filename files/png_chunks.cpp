#include "files/png_chunks.h"

#include <array>

#include "pc/vga_palette.h"

namespace {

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

}  // namespace

void png_put_u32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int32_t shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void png_put_u16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void png_put_chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data)
{
    png_put_u32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    png_put_u32(out, crc32_of(out.data() + start, out.size() - start));
}

std::vector<uint8_t> png_header(int32_t width, int32_t height, int32_t bit_depth, uint8_t colour_type)
{
    std::vector<uint8_t> data;
    png_put_u32(data, static_cast<uint32_t>(width));
    png_put_u32(data, static_cast<uint32_t>(height));
    // The bit depth, the colour type, deflate, adaptive filters (each row says its
    // own), no interlacing.
    data.insert(data.end(), {static_cast<uint8_t>(bit_depth), colour_type, 0, 0, 0});
    return data;
}

std::vector<uint8_t> png_vga_aspect()
{
    std::vector<uint8_t> aspect;
    png_put_u32(aspect, 6);   // pixels a unit across
    png_put_u32(aspect, 5);   // and down: a pixel 5:6 as on the monitor
    aspect.push_back(0);      // the unit is no unit: only the aspect
    return aspect;
}

std::vector<uint8_t> png_vga_palette()
{
    std::vector<uint8_t> palette;
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        const rgb_colour c = vga_colour(static_cast<uint8_t>(i));
        palette.insert(palette.end(), {c.r, c.g, c.b});
    }
    return palette;
}

std::vector<uint8_t> png_index_rows(const uint8_t* pixels, int32_t width, int32_t height, size_t stride)
{
    std::vector<uint8_t> rows;
    rows.reserve((static_cast<size_t>(width) + 1) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        rows.push_back(0);   // filter: none
        const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        rows.insert(rows.end(), row, row + width);
    }
    return rows;
}
