#include "platform/gif_file.h"

#include <gif_lib.h>

#include <cstring>

#include "platform/pc.h"
#include "platform/vga_palette.h"
#include "raster/surface.h"

// A frame lasts one retrace period, 1796 / 125,875 s: 100 frames take 142.68
// hundredths of a second.
constexpr uint64_t GIF_DELAY_MAX = 65535;   // the 16-bit delay field, in 1/100 s

struct gif_recording {
    GifFileType* file = nullptr;
    uint64_t frames = 0;                 // frames added
    uint8_t shown[FRAME_BYTES];          // the picture after the last frame written
    bool shown_valid = false;
    uint8_t pending[FRAME_BYTES];        // the newest frame, not yet written
    uint64_t pending_delay = 0;          // in 1/100 s; 0: nothing pending
    GifPixelType row[SCREEN_WIDTH];
};

namespace {

// When frame n (from 1) ends, in hundredths of a second, rounded to the nearest:
// delays of 1 and 2 that add up to this keep the average at 70.086 Hz.
uint64_t frame_end_centiseconds(uint64_t n)
{
    // The denominator is odd, so no frame ends on a half: nearest is unambiguous.
    constexpr uint64_t SPAN_CENTISECONDS = RETRACE_SPAN_SECONDS * 100;
    constexpr uint64_t PER_SPAN = RETRACES_PER_SPAN;
    return (n * SPAN_CENTISECONDS + PER_SPAN / 2) / PER_SPAN;
}

int write_to_stream(GifFileType* file, const GifByteType* data, int length)
{
    auto* out = static_cast<std::FILE*>(file->UserData);
    return static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(length), out));
}

bool failed(const gif_recording* gif, std::string& error)
{
    error = GifErrorString(gif->file->Error);
    return false;
}

bool put_loop_forever(gif_recording* gif)
{
    static const GifByteType APPLICATION[] = "NETSCAPE2.0";
    static const GifByteType LOOP_FOREVER[] = {1, 0, 0};   // sub-block 1, count 0
    return EGifPutExtensionLeader(gif->file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif->file, 11, APPLICATION) == GIF_OK &&
           EGifPutExtensionBlock(gif->file, 3, LOOP_FOREVER) == GIF_OK &&
           EGifPutExtensionTrailer(gif->file) == GIF_OK;
}

struct rectangle {
    int32_t left, top, width, height;
};

// The smallest rectangle holding every pixel where pending differs from shown;
// the whole frame for the first one, one pixel when nothing differs.
rectangle changed_rectangle(const gif_recording* gif)
{
    if (!gif->shown_valid) {
        return {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    }
    int32_t left = SCREEN_WIDTH;
    int32_t right = -1;
    int32_t top = SCREEN_HEIGHT;
    int32_t bottom = -1;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t* a = gif->shown + y * SCREEN_WIDTH;
        const uint8_t* b = gif->pending + y * SCREEN_WIDTH;
        if (std::memcmp(a, b, SCREEN_WIDTH) == 0) {
            continue;
        }
        if (top > y) {
            top = y;
        }
        bottom = y;
        int32_t x0 = 0;
        while (a[x0] == b[x0]) {
            ++x0;
        }
        int32_t x1 = SCREEN_WIDTH - 1;
        while (a[x1] == b[x1]) {
            --x1;
        }
        left = x0 < left ? x0 : left;
        right = x1 > right ? x1 : right;
    }
    if (bottom < 0) {
        return {0, 0, 1, 1};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// Writes the pending frame over the shown one: unchanged pixels outside its
// rectangle stay as they are (disposal "do not dispose").
bool write_pending(gif_recording* gif, std::string& error)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(gif->pending_delay);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t extension_length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif->file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_length),
                         extension) != GIF_OK) {
        return failed(gif, error);
    }
    rectangle r = changed_rectangle(gif);
    if (EGifPutImageDesc(gif->file, r.left, r.top, r.width, r.height, false, nullptr) != GIF_OK) {
        return failed(gif, error);
    }
    for (int32_t y = r.top; y < r.top + r.height; ++y) {
        std::memcpy(gif->row, gif->pending + y * SCREEN_WIDTH + r.left, static_cast<size_t>(r.width));
        if (EGifPutLine(gif->file, gif->row, r.width) != GIF_OK) {
            return failed(gif, error);
        }
    }
    std::memcpy(gif->shown, gif->pending, FRAME_BYTES);
    gif->shown_valid = true;
    gif->pending_delay = 0;
    return true;
}

}  // namespace

gif_recording* gif_begin(std::FILE* out, std::string& error)
{
    auto* gif = new gif_recording;
    int code = 0;
    gif->file = EGifOpen(out, write_to_stream, &code);
    if (gif->file == nullptr) {
        error = GifErrorString(code);
        delete gif;
        return nullptr;
    }
    EGifSetGifVersion(gif->file, true);   // delays and looping need GIF89a

    GifColorType colours[VGA_COLOURS];
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        rgb_colour c = vga_colour(static_cast<uint8_t>(i));
        colours[i] = {c.r, c.g, c.b};
    }
    ColorMapObject* palette = GifMakeMapObject(VGA_COLOURS, colours);
    bool ok = palette != nullptr &&
              EGifPutScreenDesc(gif->file, SCREEN_WIDTH, SCREEN_HEIGHT, 8, 0, palette) == GIF_OK &&
              put_loop_forever(gif);
    GifFreeMapObject(palette);
    if (!ok) {
        error = palette == nullptr ? "out of memory" : GifErrorString(gif->file->Error);
        gif_abandon(gif);
        return nullptr;
    }
    return gif;
}

bool gif_add_frame(gif_recording* gif, const uint8_t* frame, std::string& error)
{
    ++gif->frames;
    uint64_t delay = frame_end_centiseconds(gif->frames) - frame_end_centiseconds(gif->frames - 1);
    // A frame the same as the one before only lengthens it, as far as the delay
    // field reaches.
    if (gif->pending_delay > 0 && gif->pending_delay + delay <= GIF_DELAY_MAX &&
        std::memcmp(frame, gif->pending, FRAME_BYTES) == 0) {
        gif->pending_delay += delay;
        return true;
    }
    if (gif->pending_delay > 0 && !write_pending(gif, error)) {
        return false;
    }
    std::memcpy(gif->pending, frame, FRAME_BYTES);
    gif->pending_delay = delay;
    return true;
}

bool gif_end(gif_recording* gif, std::string& error)
{
    bool ok = gif->pending_delay == 0 || write_pending(gif, error);
    int code = 0;
    if (EGifCloseFile(gif->file, &code) != GIF_OK && ok) {
        error = GifErrorString(code);
        ok = false;
    }
    delete gif;
    return ok;
}

void gif_abandon(gif_recording* gif)
{
    int code = 0;
    EGifCloseFile(gif->file, &code);
    delete gif;
}
