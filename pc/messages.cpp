/*
 * Makes outside bytes fit for a message, and writes text to standard output with any failure
 * reported on standard error; the two functions share no state.
 */
#include "pc/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string shown_bytes(std::string_view bytes, size_t limit)
{
    std::string text;
    size_t count = bytes.size() < limit ? bytes.size() : limit;
    for (size_t i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c >= 0x7F || c == '\'' || c == '\\') {
            // Four characters and the terminating NUL fit; a newline byte becomes \x0A.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    if (count < bytes.size()) {
        text += "...";
    }
    return text;
}

bool write_standard_output(std::string_view text)
{
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Saved at once, because fflush may change errno and the message should give the first
    // failure.
    int reason = errno;
    if (std::fflush(stdout) != 0 && written) {
        written = false;
        reason = errno;
    }
    if (!written) {
        std::fprintf(stderr, "tumbleton: cannot write standard output: %s\n", std::strerror(reason));
    }
    return written;
}
