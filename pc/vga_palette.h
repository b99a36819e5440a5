// The colours of the VGA's default palette, for every backend that shows a frame
// (window, terminal, PNG and GIF files). The frame itself stays palette indices.
#pragma once

#include <cstdint>

constexpr int32_t VGA_COLOURS = 256;

extern const uint8_t VGA_DAC_PALETTE[VGA_COLOURS][3];

struct rgb_colour {
    uint8_t r, g, b;
};

// A 6-bit DAC level as an 8-bit level: 0 -> 0, 63 -> 255, rounded to nearest.
constexpr uint8_t dac_to_8bit(uint8_t level)
{
    return static_cast<uint8_t>((level * 255 + 31) / 63);
}

rgb_colour vga_colour(uint8_t index);
