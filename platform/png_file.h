// A 320 x 200 frame of palette indices as a paletted PNG in the default VGA
// palette (libpng).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes to an open stream. False, with the reason alone in error (the caller
// names the stream), when writing fails.
bool write_png_stream(std::FILE* out, const uint8_t* frame, std::string& error);

// Writes a file by the rules of replace_file.h; on failure the error names the
// file and a regular file is left as it was.
bool write_png_file(const char* path, const uint8_t* frame, std::string& error);
