// Bytes as a zlib stream (RFC 1950 around RFC 1951's deflate), the form a PNG's
// image data takes: the program's own compressor, so that every target (the web
// page's WebAssembly too, where no zlib is to be had) writes the same bytes.
//
// Matches are found by hash chains over the 32 KiB window, with one step of lazy
// matching; each block of symbols goes out in whichever of the dynamic Huffman
// codes, the fixed ones or stored bytes is shortest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How hard to look for matches.
enum class deflate_effort {
    fast,   // a frame a terminal is sent, many a second
    best,   // a file
};

std::vector<uint8_t> zlib_compress(const uint8_t* data, size_t length, deflate_effort effort);

// The checksum of a zlib stream's uncompressed bytes.
uint32_t adler32(const uint8_t* data, size_t length);
