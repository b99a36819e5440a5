// What the program says about what came from outside it: bytes shown so that
// a message stays one line of plain text whatever a file or an option held, and
// text for standard output written or reported.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longer stretches of outside bytes are cut in messages.
constexpr size_t SHOWN_BYTES_MAX = 40;

// The bytes as a message between single quotes shows them: printable ASCII as
// it is, every other byte and the quote and backslash as \xNN, cut after limit
// bytes with "...". A terminal shown the message is never sent a control sequence.
std::string shown_bytes(std::string_view bytes, size_t limit = SHOWN_BYTES_MAX);

// Writes text to standard output and flushes it. False, after one message on
// standard error ("tumbleton: cannot write standard output: ..."), when that fails.
bool write_standard_output(std::string_view text);
