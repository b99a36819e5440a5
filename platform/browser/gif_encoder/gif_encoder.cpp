/*
 * Encodes indexed 8-bit frames as a GIF byte stream and passes each piece to the caller's write
 * function. EGifOpen comes first, then EGifPutScreenDesc, then any extensions; each image is an
 * EGifPutImageDesc followed by EGifPutLine calls until its pixels are used up, and EGifCloseFile
 * ends the stream. Pixels pass from encode_pixel through emit_code, which packs bits into bytes,
 * to emit_byte and flush_block, which cut them into sub-blocks. All the state between calls sits
 * in the gif_encoder behind Private, where the first failed write stops all later output.
 */
#include "gif_lib.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int32_t MIN_CODE_SIZE = 8;              // 8-bit pixels
constexpr int32_t CLEAR_CODE = 1 << MIN_CODE_SIZE;
constexpr int32_t END_CODE = CLEAR_CODE + 1;
constexpr int32_t FIRST_FREE = CLEAR_CODE + 2;
constexpr int32_t MAX_CODES = 4096;               // 12-bit codes
constexpr int32_t HASH_SIZE = 8191;               // prime, about twice MAX_CODES
constexpr int32_t EMPTY = -1;

}  // namespace

// The string table maps (prefix code, next pixel) to a code: open addressing.
struct gif_encoder {
    OutputFunc write;
    // Set by the first short write and never cleared, so callers may check only the last of
    // several writes.
    bool failed;
    GifByteType block[256];   // a data sub-block: its length, then up to 255 bytes
    int32_t block_length;
    // Bits not yet sent, lowest first. Fewer than 8 stay between codes, so adding a 12-bit code
    // needs at most 19 of the 32.
    uint32_t bits;
    int32_t bit_count;
    int32_t code_size;
    int32_t next_code;
    int32_t prefix;           // the string matched so far; EMPTY at an image's start
    // Pixels the current image still expects; reaching 0 ends its data.
    int64_t pixels_left;
    int32_t hash_key[HASH_SIZE];
    // Read only where hash_key matches, so a reset need not clear it. The largest code, 4095, fits
    // in 16 signed bits.
    int16_t hash_code[HASH_SIZE];
};

namespace {

bool put_bytes(GifFileType* gif, const void* data, int length)
{
    gif_encoder* e = gif->Private;
    // Once failed is set the callback is not called again, so nothing follows a gap in the stream.
    if (!e->failed && e->write(gif, static_cast<const GifByteType*>(data), length) != length) {
        e->failed = true;
        gif->Error = E_GIF_ERR_WRITE_FAILED;
    }
    return !e->failed;
}

bool put_byte(GifFileType* gif, int value)
{
    GifByteType byte = static_cast<GifByteType>(value);
    return put_bytes(gif, &byte, 1);
}

bool put_word(GifFileType* gif, int value)
{
    // Low byte first, as GIF stores its words: 320 goes out as 0x40, 0x01.
    GifByteType bytes[2] = {static_cast<GifByteType>(value), static_cast<GifByteType>(value >> 8)};
    return put_bytes(gif, bytes, 2);
}

void flush_block(GifFileType* gif)
{
    gif_encoder* e = gif->Private;
    // An empty block must not be written, since a zero length byte would end the image data early.
    if (e->block_length > 0) {
        put_byte(gif, e->block_length);
        put_bytes(gif, e->block, e->block_length);
        e->block_length = 0;
    }
}

void emit_byte(GifFileType* gif, uint32_t byte)
{
    gif_encoder* e = gif->Private;
    e->block[e->block_length++] = static_cast<GifByteType>(byte);
    // A sub-block's length is a single byte, so 255 is the most it can hold.
    if (e->block_length == 255) {
        flush_block(gif);
    }
}

// Codes go out least significant bit first, packed across bytes.
void emit_code(GifFileType* gif, int32_t code)
{
    gif_encoder* e = gif->Private;
    // A new code goes above the leftover bits. With none left over, the 9-bit code 256 sends the
    // byte 0x00 and leaves one set bit for the next code.
    e->bits |= static_cast<uint32_t>(code) << e->bit_count;
    e->bit_count += e->code_size;
    while (e->bit_count >= 8) {
        emit_byte(gif, e->bits & 0xFF);
        e->bits >>= 8;
        e->bit_count -= 8;
    }
}

void reset_table(gif_encoder* e)
{
    for (int32_t& key : e->hash_key) {
        key = EMPTY;
    }
    e->code_size = MIN_CODE_SIZE + 1;
    e->next_code = FIRST_FREE;
}

// Gives the slot that holds key, or the empty slot where it belongs. The search ends because at
// most 3838 strings (258 to 4095) share 8191 slots before the table is reset.
int32_t slot_of(const gif_encoder* e, int32_t key)
{
    int32_t slot = key % HASH_SIZE;
    while (e->hash_key[slot] != EMPTY && e->hash_key[slot] != key) {
        slot = slot + 1 == HASH_SIZE ? 0 : slot + 1;
    }
    return slot;
}

void encode_pixel(GifFileType* gif, int32_t pixel)
{
    gif_encoder* e = gif->Private;
    // The first pixel of an image has nothing before it to extend, so it only starts a string.
    if (e->prefix == EMPTY) {
        e->prefix = pixel;
        return;
    }
    // Unique for each pair, since a pixel fills just the low 8 bits, and never negative, so it
    // can't equal EMPTY. For the pixels 5, 5, 5, 5 the second gives key 1285, sends 5 and stores
    // 258; the third matches 258; the fourth sends 258 and stores 259.
    const int32_t key = e->prefix << 8 | pixel;
    const int32_t slot = slot_of(e, key);
    if (e->hash_key[slot] == key) {
        e->prefix = e->hash_code[slot];
        return;
    }
    emit_code(gif, e->prefix);
    // The unmatched pixel starts the next string. Being a plain pixel code, it stays valid even if
    // the table is reset below.
    e->prefix = pixel;
    e->hash_key[slot] = key;
    e->hash_code[slot] = static_cast<int16_t>(e->next_code++);
    // The decoder adds each string one code later than the encoder, so the
    // width grows once the code after next no longer fits.
    if (e->next_code > (1 << e->code_size) && e->code_size < 12) {
        // From 9 to 10 bits this happens when next_code reaches 513: code 512 has just been stored
        // and may be the very next one sent.
        ++e->code_size;
    }
    if (e->next_code == MAX_CODES) {
        // Must precede reset_table, because the decoder still reads this code at the old width of
        // 12 bits.
        emit_code(gif, CLEAR_CODE);
        reset_table(e);
    }
}

void finish_image(GifFileType* gif)
{
    gif_encoder* e = gif->Private;
    // The last string is still pending here, as encode_pixel sends one only when the next pixel
    // fails to extend it.
    if (e->prefix != EMPTY) {
        emit_code(gif, e->prefix);
        // That last code added no string on this side, so the decoder has caught up: at next_code
        // 512 it already expects END_CODE in 10 bits.
        if (e->next_code == (1 << e->code_size) && e->code_size < 12) {
            ++e->code_size;   // the decoder has added its last string by now
        }
    }
    emit_code(gif, END_CODE);
    if (e->bit_count > 0) {
        // The final partial byte goes out with its unused high bits zero.
        emit_byte(gif, e->bits & 0xFF);
    }
    e->bits = 0;
    e->bit_count = 0;
    flush_block(gif);
    put_byte(gif, 0);   // block terminator
}

}  // namespace

GifFileType* EGifOpen(void* user_data, OutputFunc write, int* error)
{
    auto* gif = new (std::nothrow) GifFileType{};
    // Zeroed memory starts with failed clear and the block empty; EGifPutImageDesc sets up the
    // compression state for each image.
    auto* encoder = static_cast<gif_encoder*>(std::calloc(1, sizeof(gif_encoder)));
    if (gif == nullptr || encoder == nullptr) {
        delete gif;
        std::free(encoder);
        *error = E_GIF_ERR_NOT_ENOUGH_MEM;
        return nullptr;
    }
    encoder->write = write;
    gif->UserData = user_data;
    gif->Private = encoder;
    return gif;
}

void EGifSetGifVersion(GifFileType*, bool)
{
    // Always GIF89a.
}

ColorMapObject* GifMakeMapObject(int colour_count, const GifColorType* colours)
{
    auto* map = new (std::nothrow) ColorMapObject{colour_count, new (std::nothrow) GifColorType[colour_count]};
    if (map == nullptr || map->Colors == nullptr) {
        // Handles both failures: a null map, or a map whose colour array is null.
        GifFreeMapObject(map);
        return nullptr;
    }
    std::memcpy(map->Colors, colours, sizeof(GifColorType) * static_cast<size_t>(colour_count));
    return map;
}

void GifFreeMapObject(ColorMapObject* map)
{
    if (map != nullptr) {
        delete[] map->Colors;
        delete map;
    }
}

int EGifPutScreenDesc(GifFileType* gif, int width, int height, int colour_resolution, int background,
                      const ColorMapObject* map)
{
    // The size bits written below are fixed at 256 entries, so another count would make the
    // decoder misread what follows the table.
    if (map == nullptr || map->ColorCount != 256) {
        gif->Error = E_GIF_ERR_DATA_TOO_BIG;
        return GIF_ERROR;
    }
    put_bytes(gif, "GIF89a", 6);
    put_word(gif, width);
    put_word(gif, height);
    // With a colour resolution of 8 this is 0x80 | 0x70 | 7 = 0xF7.
    put_byte(gif, 0x80 | (colour_resolution - 1) << 4 | 7);   // a global table of 2^(7+1)
    put_byte(gif, background);
    put_byte(gif, 0);   // no aspect ratio given
    for (int i = 0; i < map->ColorCount; ++i) {
        put_bytes(gif, &map->Colors[i], 3);
    }
    return gif->Private->failed ? GIF_ERROR : GIF_OK;
}

int EGifPutExtensionLeader(GifFileType* gif, int function)
{
    put_byte(gif, 0x21);
    return put_byte(gif, function) ? GIF_OK : GIF_ERROR;
}

int EGifPutExtensionBlock(GifFileType* gif, int length, const void* data)
{
    put_byte(gif, length);
    return put_bytes(gif, data, length) ? GIF_OK : GIF_ERROR;
}

int EGifPutExtensionTrailer(GifFileType* gif)
{
    return put_byte(gif, 0) ? GIF_OK : GIF_ERROR;
}

int EGifPutExtension(GifFileType* gif, int function, int length, const void* data)
{
    EGifPutExtensionLeader(gif, function);
    EGifPutExtensionBlock(gif, length, data);
    // This result covers the leader and block as well, because an earlier failure makes it fail
    // too.
    return EGifPutExtensionTrailer(gif);
}

// Fills 4 bytes, which extension must have room for, and returns that length. Disposal mode 1 with
// no user input or transparency gives a first byte of 4; a delay of 300 is stored as 0x2C, 0x01.
size_t EGifGCBToExtension(const GraphicsControlBlock* control, GifByteType* extension)
{
    const bool transparent = control->TransparentColor != NO_TRANSPARENT_COLOR;
    extension[0] = static_cast<GifByteType>((control->DisposalMode & 7) << 2 | (control->UserInputFlag ? 2 : 0) |
                                            (transparent ? 1 : 0));
    extension[1] = static_cast<GifByteType>(control->DelayTime & 0xFF);
    extension[2] = static_cast<GifByteType>(control->DelayTime >> 8 & 0xFF);
    extension[3] = static_cast<GifByteType>(transparent ? control->TransparentColor : 0);
    return 4;
}

int EGifPutImageDesc(GifFileType* gif, int left, int top, int width, int height, bool interlace,
                     const ColorMapObject* map)
{
    if (interlace || map != nullptr) {
        gif->Error = E_GIF_ERR_DATA_TOO_BIG;
        return GIF_ERROR;
    }
    gif_encoder* e = gif->Private;
    put_byte(gif, 0x2C);
    put_word(gif, left);
    put_word(gif, top);
    put_word(gif, width);
    put_word(gif, height);
    put_byte(gif, 0);   // no local table, not interlaced
    put_byte(gif, MIN_CODE_SIZE);
    // Widened before multiplying so that a large width and height don't overflow int.
    e->pixels_left = static_cast<int64_t>(width) * height;
    e->prefix = EMPTY;
    e->bits = 0;
    e->bit_count = 0;
    e->block_length = 0;
    reset_table(e);
    // Sent after reset_table so that it goes out in 9 bits, the width a decoder starts with.
    emit_code(gif, CLEAR_CODE);
    return e->failed ? GIF_ERROR : GIF_OK;
}

int EGifPutLine(GifFileType* gif, GifPixelType* line, int length)
{
    gif_encoder* e = gif->Private;
    // Checked before any pixel is encoded, so a refused line leaves the image as it was. Only the
    // total counts: a line may be shorter or longer than the image's width.
    if (length > e->pixels_left) {
        gif->Error = E_GIF_ERR_DATA_TOO_BIG;
        return GIF_ERROR;
    }
    for (int i = 0; i < length; ++i) {
        encode_pixel(gif, line[i]);
    }
    e->pixels_left -= length;
    if (e->pixels_left == 0) {
        finish_image(gif);
    }
    return e->failed ? GIF_ERROR : GIF_OK;
}

int EGifCloseFile(GifFileType* gif, int* error)
{
    if (gif == nullptr) {
        return GIF_ERROR;
    }
    bool ok = put_byte(gif, 0x3B);   // trailer
    if (!ok && error != nullptr) {
        *error = gif->Error;
    }
    // Both objects are released even when the trailer could not be written, so gif must not be
    // used after this call whatever it returns.
    std::free(gif->Private);
    delete gif;
    return ok ? GIF_OK : GIF_ERROR;
}

const char* GifErrorString(int error)
{
    switch (error) {
    case E_GIF_ERR_WRITE_FAILED:
        return "Failed to write to given file";
    case E_GIF_ERR_DATA_TOO_BIG:
        return "Write is beyond the image's size";
    case E_GIF_ERR_NOT_ENOUGH_MEM:
        return "Failed to allocate required memory";
    default:
        return "Unknown error";
    }
}
