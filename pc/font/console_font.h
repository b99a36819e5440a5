// The window's text screen font: 8 x 16 glyphs for the 256 codes of the PC's
// text mode (code page 437), top row first, most significant bit leftmost.
#pragma once

#include <cstdint>

constexpr int32_t CONSOLE_FONT_CODES = 256;
constexpr int32_t CONSOLE_FONT_WIDTH = 8;
constexpr int32_t CONSOLE_FONT_HEIGHT = 16;

extern const uint8_t CONSOLE_FONT[CONSOLE_FONT_CODES][CONSOLE_FONT_HEIGHT];

// The unicode character each code shows (code 0 shows nothing).
extern const uint16_t CP437_UNICODE[CONSOLE_FONT_CODES];
