#include "files/gif_lzw.h"

#include <cstring>
#include <memory>

namespace {

constexpr int32_t MIN_CODE_SIZE = 8;   // 8-bit pixels
constexpr int32_t CLEAR_CODE = 1 << MIN_CODE_SIZE;
constexpr int32_t END_CODE = CLEAR_CODE + 1;
constexpr int32_t FIRST_FREE = CLEAR_CODE + 2;
constexpr int32_t MAX_CODE_SIZE = 12;
constexpr int32_t MAX_CODES = 1 << MAX_CODE_SIZE;
constexpr int32_t HASH_BITS = 13;   // twice MAX_CODES slots: short probes
constexpr uint32_t HASH_SIZE = 1u << HASH_BITS;
constexpr int32_t NONE = -1;
constexpr size_t SUB_BLOCK = 255;

// The string table: (string's code, next pixel) -> the longer string's code,
// by open addressing. A key is stored plus one, so that 0 marks an empty slot.
struct lzw_state {
    std::vector<uint8_t>* out = nullptr;
    uint8_t block[SUB_BLOCK];
    size_t block_length = 0;
    uint64_t bits = 0;
    int32_t bit_count = 0;
    int32_t code_size = MIN_CODE_SIZE + 1;
    int32_t next_code = FIRST_FREE;
    uint32_t keys[HASH_SIZE];
    int16_t codes[HASH_SIZE];
};

uint32_t slot_of(const lzw_state& s, uint32_t key)
{
    uint32_t slot = (key * 2654435761u) >> (32 - HASH_BITS);
    while (s.keys[slot] != 0 && s.keys[slot] != key) {
        slot = (slot + 1) & (HASH_SIZE - 1);
    }
    return slot;
}

uint32_t key_of(int32_t code, int32_t pixel)
{
    return (static_cast<uint32_t>(code) << 8 | static_cast<uint32_t>(pixel)) + 1;
}

// The code of the string code followed by pixel, or NONE.
int32_t child(const lzw_state& s, int32_t code, int32_t pixel)
{
    const uint32_t key = key_of(code, pixel);
    const uint32_t slot = slot_of(s, key);
    return s.keys[slot] == key ? s.codes[slot] : NONE;
}

void reset_table(lzw_state& s)
{
    std::memset(s.keys, 0, sizeof s.keys);
    s.code_size = MIN_CODE_SIZE + 1;
    s.next_code = FIRST_FREE;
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
    const uint32_t key = key_of(code, pixel);
    const uint32_t slot = slot_of(s, key);
    s.keys[slot] = key;
    s.codes[slot] = static_cast<int16_t>(s.next_code++);
    // The decoder adds each string one code later than the encoder, so the
    // width grows once the code after next no longer fits.
    if (s.next_code > (1 << s.code_size) && s.code_size < MAX_CODE_SIZE) {
        ++s.code_size;
    }
    if (s.next_code == MAX_CODES) {
        put_code(s, CLEAR_CODE);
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
    put_code(s, END_CODE);
    if (s.bit_count > 0) {
        put_byte(s, static_cast<uint8_t>(s.bits));
    }
    if (s.block_length > 0) {
        s.out->push_back(static_cast<uint8_t>(s.block_length));
        s.out->insert(s.out->end(), s.block, s.block + s.block_length);
    }
    s.out->push_back(0);   // the block terminator
}

}  // namespace

void gif_lzw_encode(const gif_image_pixels& image, std::vector<uint8_t>& out)
{
    // On the heap: the table is too large for a small stack (the web page's).
    const auto state = std::make_unique<lzw_state>();
    lzw_state& s = *state;
    s.out = &out;
    out.push_back(MIN_CODE_SIZE);
    reset_table(s);
    put_code(s, CLEAR_CODE);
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
