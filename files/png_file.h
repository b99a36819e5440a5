// Pictures as PNG, the program's own writer (compressed by files/deflate.h), the
// same bytes on every target: a frame of palette indices as a paletted PNG in the
// default VGA palette, a frame of the few colours it uses packed small (the
// kitty terminal's frames), and any RGBA image (the icons).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/deflate.h"
#include "pc/vga_palette.h"

// A paletted picture: width x height palette entries, a byte each, rows top to
// bottom; stored at bit_depth bits a pixel (1, 2, 4 or 8, enough for entries).
struct png_paletted {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
    const rgb_colour* palette;
    int32_t entries;   // 1..256
    int32_t bit_depth;
    // A pHYs chunk of 6 pixels a unit across and 5 down: the frame's pixels as a
    // VGA monitor shows them (5:6), so that viewers that honour it show 4:3.
    bool vga_aspect;
    deflate_effort effort;
};

std::vector<uint8_t> png_of_paletted(const png_paletted& picture);

// A 320 x 200 frame as saved: all 256 VGA colours, so that a decoder gets back
// the exact indices the program drew, and its 5:6 pixels in a pHYs chunk.
std::vector<uint8_t> png_of_frame(const uint8_t* frame);

// width x height 8-bit RGBA pixels, rows top to bottom, square pixels.
std::vector<uint8_t> png_of_rgba(const uint8_t* rgba, int32_t width, int32_t height);

// Writes png_of_frame to an open stream and flushes it. False, with the reason
// alone in error (the caller names the stream), when writing fails.
bool write_png_stream(std::FILE* out, const uint8_t* frame, std::string& error);

// Writes png_of_frame to a file by the rules of replace_file.h; on failure the
// error names the file and a regular file is left as it was.
bool write_png_file(const char* path, const uint8_t* frame, std::string& error);
