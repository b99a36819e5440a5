#include "files/gif_lzw.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t SMALLEST_CODE_SIZE = 2;   // the least a GIF may say
constexpr int32_t MAX_CODE_SIZE = 12;
constexpr int32_t MAX_CODES = 1 << MAX_CODE_SIZE;
constexpr int32_t HASH_BITS = 13;   // twice MAX_CODES slots: short probes
constexpr uint32_t HASH_SIZE = 1u << HASH_BITS;
constexpr int32_t CODE_BITS = 12;
constexpr uint32_t CODE_MASK = (1u << CODE_BITS) - 1;
constexpr int32_t NONE = -1;
constexpr size_t SUB_BLOCK = 255;

// The string table: (string's code, next pixel) -> the longer string's code, by
// open addressing in one word a slot: the key above the code. A longer string's
// code is above the clear and end codes, so no slot in use holds 0.
struct lzw_state {
    std::vector<uint8_t>* out = nullptr;
    int32_t min_code_size = 8;
    int32_t clear_code = 1 << 8;
    uint8_t block[SUB_BLOCK];
    size_t block_length = 0;
    uint64_t bits = 0;
    int32_t bit_count = 0;
    int32_t code_size = 0;
    int32_t next_code = 0;
    uint32_t slots[HASH_SIZE];
    // The child each string gained last, as (pixel + 1) above its code: a run
    // asks for the same child again and again, and finds it here first.
    uint32_t last_child[MAX_CODES];
};

uint32_t key_of(int32_t code, int32_t pixel)
{
    return static_cast<uint32_t>(code) << 8 | static_cast<uint32_t>(pixel);
}

uint32_t first_slot(uint32_t key)
{
    return (key * 2654435761u) >> (32 - HASH_BITS);
}

// The code of the string code followed by pixel, or NONE.
int32_t child(lzw_state& s, int32_t code, int32_t pixel)
{
    const uint32_t cached = s.last_child[code];
    if (cached >> CODE_BITS == static_cast<uint32_t>(pixel) + 1) {
        return static_cast<int32_t>(cached & CODE_MASK);
    }
    const uint32_t key = key_of(code, pixel);
    for (uint32_t slot = first_slot(key);; slot = (slot + 1) & (HASH_SIZE - 1)) {
        const uint32_t entry = s.slots[slot];
        if (entry == 0) {
            return NONE;
        }
        if (entry >> CODE_BITS == key) {
            s.last_child[code] = (static_cast<uint32_t>(pixel) + 1) << CODE_BITS | (entry & CODE_MASK);
            return static_cast<int32_t>(entry & CODE_MASK);
        }
    }
}

void add_child(lzw_state& s, int32_t code, int32_t pixel, int32_t longer)
{
    const uint32_t key = key_of(code, pixel);
    uint32_t slot = first_slot(key);
    while (s.slots[slot] != 0) {
        slot = (slot + 1) & (HASH_SIZE - 1);
    }
    s.slots[slot] = key << CODE_BITS | static_cast<uint32_t>(longer);
    s.last_child[code] = (static_cast<uint32_t>(pixel) + 1) << CODE_BITS | static_cast<uint32_t>(longer);
}

void reset_table(lzw_state& s)
{
    std::memset(s.slots, 0, sizeof s.slots);
    std::memset(s.last_child, 0, sizeof s.last_child);
    s.code_size = s.min_code_size + 1;
    s.next_code = s.clear_code + 2;   // after the clear and end codes
}

void put_byte(lzw_state& s, uint8_t byte)
{
    s.block[s.block_length++] = byte;
    if (s.block_length == SUB_BLOCK) {
        s.out->push_back(static_cast<uint8_t>(SUB_BLOCK));
        s.out->insert(s.out->end(), s.block, s.block + SUB_BLOCK);
        s.block_length = 0;
    }
}

// Codes go out least significant bit first, packed across bytes.
void put_code(lzw_state& s, int32_t code)
{
    s.bits |= static_cast<uint64_t>(code) << s.bit_count;
    s.bit_count += s.code_size;
    while (s.bit_count >= 8) {
        put_byte(s, static_cast<uint8_t>(s.bits));
        s.bits >>= 8;
        s.bit_count -= 8;
    }
}

// Sends the string matched so far and adds it with pixel to the table.
void end_string(lzw_state& s, int32_t code, int32_t pixel)
{
    put_code(s, code);
    add_child(s, code, pixel, s.next_code++);
    // The decoder adds each string one code later than the encoder, so the
    // width grows once the code after next no longer fits.
    if (s.next_code > (1 << s.code_size) && s.code_size < MAX_CODE_SIZE) {
        ++s.code_size;
    }
    if (s.next_code == MAX_CODES) {
        put_code(s, s.clear_code);
        reset_table(s);
    }
}

void finish(lzw_state& s, int32_t code)
{
    if (code != NONE) {
        put_code(s, code);
        if (s.next_code == (1 << s.code_size) && s.code_size < MAX_CODE_SIZE) {
            ++s.code_size;   // the decoder has added its last string by now
        }
    }
    put_code(s, s.clear_code + 1);   // the end code
    if (s.bit_count > 0) {
        put_byte(s, static_cast<uint8_t>(s.bits));
    }
    if (s.block_length > 0) {
        s.out->push_back(static_cast<uint8_t>(s.block_length));
        s.out->insert(s.out->end(), s.block, s.block + s.block_length);
    }
    s.out->push_back(0);   // the block terminator
}

// The fewest bits a code of a single pixel needs: codes start one wider, so an
// image of few low indices (a frame early in the colour cycle) packs tighter.
int32_t min_code_size_of(const gif_image_pixels& image)
{
    int32_t largest = 0;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + static_cast<size_t>(y) * static_cast<size_t>(image.stride);
        largest = std::max<int32_t>(largest, *std::max_element(row, row + image.width));
    }
    int32_t size = SMALLEST_CODE_SIZE;
    while ((1 << size) <= largest) {
        ++size;
    }
    return size;
}

}  // namespace

void gif_lzw_encode(const gif_image_pixels& image, std::vector<uint8_t>& out)
{
    // On the heap: the table is too large for a small stack (the web page's).
    const auto state = std::make_unique<lzw_state>();
    lzw_state& s = *state;
    s.out = &out;
    s.min_code_size = min_code_size_of(image);
    s.clear_code = 1 << s.min_code_size;
    out.push_back(static_cast<uint8_t>(s.min_code_size));
    reset_table(s);
    put_code(s, s.clear_code);
    int32_t code = NONE;   // the string matched so far
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + static_cast<size_t>(y) * static_cast<size_t>(image.stride);
        for (int32_t x = 0; x < image.width; ++x) {
            const int32_t pixel = row[x];
            if (code == NONE) {
                code = pixel;
                continue;
            }
            const int32_t longer = child(s, code, pixel);
            if (longer != NONE) {
                code = longer;
                continue;
            }
            end_string(s, code, pixel);
            code = pixel;
        }
    }
    finish(s, code);
}
