// The pieces of a PNG that the still and the animated writers share: the
// signature, big-endian numbers, chunks with their CRC, the header and the
// unfiltered rows of a paletted picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t PNG_COLOUR_PALETTE = 3;
constexpr uint8_t PNG_COLOUR_RGBA = 6;

void png_put_u32(std::vector<uint8_t>& out, uint32_t value);
void png_put_u16(std::vector<uint8_t>& out, uint32_t value);

// A chunk of this type around data, with its length and CRC.
void png_put_chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data);

// IHDR's data: the size, bit depth and colour type; deflate, adaptive filters,
// no interlacing.
std::vector<uint8_t> png_header(int32_t width, int32_t height, int32_t bit_depth, uint8_t colour_type);

// pHYs's data for a frame's pixels as a VGA monitor shows them (5:6), so that
// viewers that honour it show 4:3.
std::vector<uint8_t> png_vga_aspect();

// PLTE's data: the 256 VGA colours.
std::vector<uint8_t> png_vga_palette();

// Rows of 8-bit palette indices, each led by the filter byte "none": on palette
// indices the other filters only scramble the runs that deflate finds.
std::vector<uint8_t> png_index_rows(const uint8_t* pixels, int32_t width, int32_t height, size_t stride);
