#include "files/gif_file.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "files/animation.h"
#include "files/gif_lzw.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"

// A frame lasts one retrace period, 1796 / 125,875 s: 100 frames take 142.68
// hundredths of a second.
constexpr uint64_t GIF_DELAY_MAX = 65535;   // the 16-bit delay field, in 1/100 s
constexpr uint8_t EXTENSION = 0x21;
constexpr uint8_t APPLICATION_LABEL = 0xFF;
constexpr uint8_t GRAPHICS_CONTROL_LABEL = 0xF9;
constexpr uint8_t IMAGE_SEPARATOR = 0x2C;
constexpr uint8_t TRAILER = 0x3B;
constexpr uint8_t DISPOSE_DO_NOT = 1;       // the next image is drawn over this one

struct gif_recording {
    std::FILE* out = nullptr;
    uint8_t shown[FRAME_BYTES];          // the picture after the last frame written
    bool shown_valid = false;
    held_frame pending;                  // the newest frame, in 1/100 s
    std::vector<uint8_t> bytes;          // what is written next
};

namespace {

void put_word(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// One by one: g++ 12 warns falsely of overflow on inserting a list at the end.
void put_bytes(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t byte : bytes) {
        out.push_back(byte);
    }
}

// Sends what has been put together. False, with the reason, when the stream fails.
bool flush_bytes(gif_recording* gif, std::string& error)
{
    const size_t length = gif->bytes.size();
    const bool written = std::fwrite(gif->bytes.data(), 1, length, gif->out) == length;
    gif->bytes.clear();
    if (!written) {
        error = std::strerror(errno);
    }
    return written;
}

// GIF89a (delays and looping need it), the screen, the VGA palette as the global
// colour table, and the application block that loops forever.
void put_start(std::vector<uint8_t>& out)
{
    put_bytes(out, {'G', 'I', 'F', '8', '9', 'a'});
    put_word(out, SCREEN_WIDTH);
    put_word(out, SCREEN_HEIGHT);
    out.push_back(0xF7);   // a global table of 2^(7+1) colours, 8 bits a primary
    out.push_back(0);      // background colour
    out.push_back(0);      // no pixel aspect given
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        const rgb_colour c = vga_colour(static_cast<uint8_t>(i));
        put_bytes(out, {c.r, c.g, c.b});
    }
    put_bytes(out, {EXTENSION, APPLICATION_LABEL, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
    put_bytes(out, {3, 1, 0, 0, 0});   // sub-block 1: loop count 0, forever; terminator
}

// Writes the pending frame over the shown one: unchanged pixels outside its
// rectangle stay as they are (disposal "do not dispose").
bool write_pending(gif_recording* gif, std::string& error)
{
    const frame_rectangle r = gif->shown_valid ? changed_rectangle(gif->shown, gif->pending.pixels)
                                               : frame_rectangle{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    std::vector<uint8_t>& out = gif->bytes;
    put_bytes(out, {EXTENSION, GRAPHICS_CONTROL_LABEL, 4, DISPOSE_DO_NOT << 2});   // no transparent index
    put_word(out, static_cast<uint32_t>(gif->pending.delay));
    put_bytes(out, {0, 0});
    out.push_back(IMAGE_SEPARATOR);
    put_word(out, static_cast<uint32_t>(r.left));
    put_word(out, static_cast<uint32_t>(r.top));
    put_word(out, static_cast<uint32_t>(r.width));
    put_word(out, static_cast<uint32_t>(r.height));
    out.push_back(0);   // no local colour table, not interlaced
    const size_t corner = static_cast<size_t>(r.top * SCREEN_WIDTH + r.left);
    gif_lzw_encode({gif->pending.pixels + corner, r.width, r.height, SCREEN_WIDTH}, out);
    std::memcpy(gif->shown, gif->pending.pixels, FRAME_BYTES);
    gif->shown_valid = true;
    gif->pending.delay = 0;
    return flush_bytes(gif, error);
}

}  // namespace

gif_recording* gif_begin(std::FILE* out, std::string& error)
{
    auto* gif = new gif_recording;
    gif->out = out;
    put_start(gif->bytes);
    if (!flush_bytes(gif, error)) {
        delete gif;
        return nullptr;
    }
    return gif;
}

bool gif_add_frame(gif_recording* gif, const uint8_t* frame, std::string& error)
{
    uint64_t delay = 0;
    // Delays of 1 and 2 hundredths keep the average at 70.086 Hz.
    if (lengthens_held(gif->pending, frame, 100, GIF_DELAY_MAX, delay)) {
        return true;
    }
    if (gif->pending.delay > 0 && !write_pending(gif, error)) {
        return false;
    }
    hold_frame(gif->pending, frame, delay);
    return true;
}

bool gif_end(gif_recording* gif, std::string& error)
{
    bool ok = gif->pending.delay == 0 || write_pending(gif, error);
    if (ok) {
        gif->bytes.push_back(TRAILER);
        ok = flush_bytes(gif, error);
    }
    delete gif;
    return ok;
}

void gif_abandon(gif_recording* gif)
{
    delete gif;
}
