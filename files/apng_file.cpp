#include "files/apng_file.h"

#include <sys/types.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/animation.h"
#include "files/deflate.h"
#include "files/png_chunks.h"
#include "raster/surface.h"

// Delays are counted in thousandths of a second: a frame's is 14 or 15, and
// their sum keeps the VGA's 70.086 Hz exactly over any length.
constexpr uint64_t DELAY_UNITS = 1000;
constexpr uint64_t DELAY_MAX = 65535;   // fcTL's 16-bit numerator
constexpr uint8_t DISPOSE_NONE = 0;     // the next frame is drawn over this one
constexpr uint8_t BLEND_SOURCE = 0;     // a frame's rectangle replaces what it covers

struct apng_recording {
    std::FILE* out = nullptr;
    off_t control_at = 0;                // where acTL is, to write the count at the end
    uint32_t frames_written = 0;         // frames stored, for acTL
    uint32_t sequence = 0;               // fcTL's and fdAT's shared count
    uint8_t shown[FRAME_BYTES];          // the picture after the last frame written
    held_frame pending;                  // the newest frame, in 1/1000 s
    std::vector<uint8_t> bytes;          // what is written next
};

namespace {

bool flush_bytes(apng_recording* apng, std::string& error)
{
    const size_t length = apng->bytes.size();
    const bool written = std::fwrite(apng->bytes.data(), 1, length, apng->out) == length;
    apng->bytes.clear();
    if (!written) {
        error = std::strerror(errno);
    }
    return written;
}

// acTL: how many frames, and looping forever.
std::vector<uint8_t> animation_control(uint32_t frames)
{
    std::vector<uint8_t> data;
    png_put_u32(data, frames);
    png_put_u32(data, 0);
    return data;
}

std::vector<uint8_t> frame_control(uint32_t sequence, const frame_rectangle& r, uint64_t delay)
{
    std::vector<uint8_t> data;
    png_put_u32(data, sequence);
    png_put_u32(data, static_cast<uint32_t>(r.width));
    png_put_u32(data, static_cast<uint32_t>(r.height));
    png_put_u32(data, static_cast<uint32_t>(r.left));
    png_put_u32(data, static_cast<uint32_t>(r.top));
    png_put_u16(data, static_cast<uint32_t>(delay));
    png_put_u16(data, DELAY_UNITS);
    data.push_back(DISPOSE_NONE);
    data.push_back(BLEND_SOURCE);
    return data;
}

// The pending frame over the shown one. The first is the PNG's own image (IDAT),
// so a viewer that knows no animation shows it; the later ones are fdAT chunks of
// the rectangle that changed.
bool write_pending(apng_recording* apng, std::string& error)
{
    const bool first = apng->frames_written == 0;
    const frame_rectangle r = first ? frame_rectangle{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}
                                    : changed_rectangle(apng->shown, apng->pending.pixels);
    png_put_chunk(apng->bytes, "fcTL", frame_control(apng->sequence++, r, apng->pending.delay));
    const std::vector<uint8_t> rows =
        png_index_rows(apng->pending.pixels + r.top * SCREEN_WIDTH + r.left, r.width, r.height, SCREEN_WIDTH);
    std::vector<uint8_t> data;
    if (!first) {
        png_put_u32(data, apng->sequence++);
    }
    const std::vector<uint8_t> packed = zlib_compress(rows.data(), rows.size(), deflate_effort::best);
    data.insert(data.end(), packed.begin(), packed.end());
    png_put_chunk(apng->bytes, first ? "IDAT" : "fdAT", data);
    std::memcpy(apng->shown, apng->pending.pixels, FRAME_BYTES);
    ++apng->frames_written;
    apng->pending.delay = 0;
    return flush_bytes(apng, error);
}

// The frame count, written over acTL's placeholder now that it is known.
bool write_frame_count(apng_recording* apng, std::string& error)
{
    std::vector<uint8_t> chunk;
    png_put_chunk(chunk, "acTL", animation_control(apng->frames_written));
    const off_t end = ftello(apng->out);
    if (end < 0 || fseeko(apng->out, apng->control_at, SEEK_SET) != 0 ||
        std::fwrite(chunk.data(), 1, chunk.size(), apng->out) != chunk.size() ||
        fseeko(apng->out, end, SEEK_SET) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

apng_recording* apng_begin(std::FILE* out, std::string& error)
{
    auto* apng = new apng_recording;
    apng->out = out;
    std::vector<uint8_t>& b = apng->bytes;
    b.assign(PNG_SIGNATURE, PNG_SIGNATURE + sizeof PNG_SIGNATURE);
    png_put_chunk(b, "IHDR", png_header(SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOUR_PALETTE));
    // Appending, a write goes to the end wherever the stream was put.
#ifdef _WIN32
    const bool appending = false;   // the Windows writer appends to devices alone, which cannot seek
#else
    const int flags = fcntl(fileno(out), F_GETFL);
    const bool appending = flags == -1 || (flags & O_APPEND) != 0;
#endif
    const off_t start = ftello(out);
    if (appending || start < 0 || fseeko(out, start, SEEK_SET) != 0) {
        error = "an animated PNG needs a file it can go back in (its frame count comes first), not a pipe "
                "or a file being appended to";
        delete apng;
        return nullptr;
    }
    apng->control_at = start + static_cast<off_t>(b.size());
    png_put_chunk(b, "acTL", animation_control(0));
    png_put_chunk(b, "PLTE", png_vga_palette());
    png_put_chunk(b, "pHYs", png_vga_aspect());
    if (!flush_bytes(apng, error)) {
        delete apng;
        return nullptr;
    }
    return apng;
}

bool apng_add_frame(apng_recording* apng, const uint8_t* frame, std::string& error)
{
    uint64_t delay = 0;
    if (lengthens_held(apng->pending, frame, DELAY_UNITS, DELAY_MAX, delay)) {
        return true;
    }
    if (apng->pending.delay > 0 && !write_pending(apng, error)) {
        return false;
    }
    hold_frame(apng->pending, frame, delay);
    return true;
}

bool apng_end(apng_recording* apng, std::string& error)
{
    bool ok = apng->pending.delay == 0 || write_pending(apng, error);
    if (ok) {
        png_put_chunk(apng->bytes, "IEND", {});
        ok = flush_bytes(apng, error) && write_frame_count(apng, error);
    }
    delete apng;
    return ok;
}

void apng_abandon(apng_recording* apng)
{
    delete apng;
}
