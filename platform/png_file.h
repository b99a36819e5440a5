// A 320 x 200 frame of palette indices as a paletted PNG in the default VGA
// palette (libpng).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes to an open stream. False, with a reason in error, when writing fails.
bool write_png_stream(std::FILE* out, const uint8_t* frame, std::string& error);

// Writes a file; on failure no file is left behind.
bool write_png_file(const char* path, const uint8_t* frame, std::string& error);
