// Keys as the console codes the program reads, for the input tests.
#pragma once

#include <cstdint>
#include <string>

#include "pc/key_queue.h"
#include "backends/terminal/term_keys.h"

// The codes the key decoder makes of bytes typed alone, the last sequence settled.
inline std::string codes_of(const std::string& typed)
{
    std::string codes;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(typed.data());
    int32_t at = 0;
    int32_t length = static_cast<int32_t>(typed.size());
    while (at < length) {
        console_key key;
        at += decode_key(bytes + at, length - at, false, &key);
        codes.append(reinterpret_cast<const char*>(key.codes), static_cast<size_t>(key.count));
    }
    return codes;
}

// Everything in the queue, taken out.
inline std::string queued_codes(key_queue& keys)
{
    std::string codes;
    while (!key_queue_empty(keys)) {
        codes += static_cast<char>(key_queue_pop(keys));
    }
    return codes;
}
