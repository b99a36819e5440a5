/*
 * Builds a PNG in memory from one frame of palette indices. png_stored_frame lays down the
 * signature and then the chunks in an order PNG accepts, palette and pixel aspect ahead of the
 * image data, and put_chunk wraps each in its length and CRC. The image data comes from
 * stored_zlib, which copies the rows unchanged behind deflate block headers and closes them with
 * an Adler-32.
 */
#include "platform/browser/png_stored.h"

#include <cstring>

#include "platform/vga_palette.h"
#include "raster/surface.h"

namespace {

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t STORED_BLOCK_MAX = 65535;   // deflate's 16-bit LEN
constexpr uint32_t ADLER_MODULUS = 65521;

// The inversions on entry and exit let an earlier result be passed back as crc to carry on over
// more data.
uint32_t crc32_of(const uint8_t* data, size_t length, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int32_t bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

uint32_t adler32_of(const std::vector<uint8_t>& data)
{
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : data) {
        // Reducing at every byte keeps both sums below 65,521, so each fits its 16-bit half of the
        // result.
        a = (a + byte) % ADLER_MODULUS;
        b = (b + a) % ADLER_MODULUS;
    }
    return b << 16 | a;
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
    // Taken after the length field: the CRC covers the type and the data, but not the length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, crc32_of(out.data() + start, out.size() - start));
}

// Each row after its filter byte 0 (none), as a zlib stream of stored blocks.
std::vector<uint8_t> stored_zlib(const uint8_t* frame)
{
    std::vector<uint8_t> raw;
    raw.reserve(FRAME_BYTES + SCREEN_HEIGHT);
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), frame + y * SCREEN_WIDTH, frame + (y + 1) * SCREEN_WIDTH);
    }
    std::vector<uint8_t> z = {0x78, 0x01};   // deflate, 32 KiB window, no dictionary
    for (size_t at = 0; at < raw.size(); at += STORED_BLOCK_MAX) {
        // 200 rows of 321 bytes make 64,200, so a frame fits one block, marked last. Its LEN is
        // FAC8h, written C8 FA, then the complement 37 05.
        const size_t length = raw.size() - at < STORED_BLOCK_MAX ? raw.size() - at : STORED_BLOCK_MAX;
        const bool last = at + length == raw.size();
        z.push_back(last ? 1 : 0);   // BFINAL, BTYPE 00
        z.push_back(static_cast<uint8_t>(length));
        z.push_back(static_cast<uint8_t>(length >> 8));
        z.push_back(static_cast<uint8_t>(~length));
        z.push_back(static_cast<uint8_t>(~length >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    // The checksum is of the bytes before the block headers went in, and is big-endian, unlike
    // LEN.
    put_u32(z, adler32_of(raw));
    return z;
}

}  // namespace

std::vector<uint8_t> png_stored_frame(const uint8_t* frame)
{
    std::vector<uint8_t> png(SIGNATURE, SIGNATURE + sizeof SIGNATURE);
    std::vector<uint8_t> header;
    put_u32(header, SCREEN_WIDTH);
    put_u32(header, SCREEN_HEIGHT);
    header.insert(header.end(), {8, 3, 0, 0, 0});   // 8 bits, palette, deflate, filters, no interlace
    put_chunk(png, "IHDR", header);
    std::vector<uint8_t> palette;
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        const rgb_colour c = vga_colour(static_cast<uint8_t>(i));
        palette.insert(palette.end(), {c.r, c.g, c.b});
    }
    put_chunk(png, "PLTE", palette);
    std::vector<uint8_t> aspect;
    put_u32(aspect, 6);   // pixels a unit across
    put_u32(aspect, 5);   // and down: a pixel 5:6 as on the monitor
    aspect.push_back(0);  // the unit is no unit: only the aspect
    put_chunk(png, "pHYs", aspect);
    put_chunk(png, "IDAT", stored_zlib(frame));
    put_chunk(png, "IEND", {});
    return png;
}
