// A 320 x 200 frame of palette indices as a paletted PNG in the default VGA
// palette, and any RGBA image as a plain PNG (libpng).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Whether this build writes PNG at all (a core-only build has no libpng; its
// writers then fail, writing nothing).
bool png_output_built_in();

// Writes to an open stream. False, with the reason alone in error (the caller
// names the stream), when writing fails. vga_aspect: a pHYs chunk of 6 pixels
// a unit across and 5 down, the frame's pixels as a VGA monitor shows them
// (5:6), so that viewers that honour it show the picture at 4:3.
bool write_png_stream(std::FILE* out, const uint8_t* frame, std::string& error, bool vga_aspect = false);

// Writes width x height 8-bit RGBA pixels, rows top to bottom, as a PNG of
// that colour type, with the same errors as write_png_stream.
bool write_rgba_png_stream(std::FILE* out, const uint8_t* rgba, int32_t width, int32_t height,
                           std::string& error);

// Writes a file by the rules of replace_file.h; on failure the error names the
// file and a regular file is left as it was.
bool write_png_file(const char* path, const uint8_t* frame, std::string& error);
