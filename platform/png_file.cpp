// A frame as an 8-bit paletted PNG: 320 x 200 indices, a PLTE of all 256 VGA
// colours, so a decoder gets back the exact bytes the program drew.
#include "platform/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/replace_file.h"
#include "platform/vga_palette.h"
#include "raster/surface.h"

namespace {

// libpng reports errors through a callback that must not return; it stores the
// reason here and jumps back to write_png_rows. Plain data only, so the jump
// skips no destructor.
struct png_failure {
    std::jmp_buf jump;
    char reason[256];
    int write_errno;   // errno when libpng gave up, which names a failed write
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message)
{
    png_failure* failure = static_cast<png_failure*>(png_get_error_ptr(png));
    failure->write_errno = errno;
    std::snprintf(failure->reason, sizeof failure->reason, "%s", message);
    std::longjmp(failure->jump, 1);
}

void on_png_warning(png_structp, png_const_charp)
{
    // A warning does not stop the image; nothing to report.
}

void fill_palette(png_color palette[VGA_COLOURS])
{
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        const rgb_colour c = vga_colour(static_cast<uint8_t>(i));
        palette[i].red = c.r;
        palette[i].green = c.g;
        palette[i].blue = c.b;
    }
}

// The libpng part. Everything live across setjmp is a C object or volatile, and
// no object with a destructor is created in this function.
bool write_png_rows(std::FILE* out, const uint8_t* frame, bool vga_aspect, png_failure& failure)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error,
                                              on_png_warning);
    if (png == nullptr) {
        std::snprintf(failure.reason, sizeof failure.reason, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure.reason, sizeof failure.reason, "out of memory");
        return false;
    }
    if (setjmp(failure.jump) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }

    png_color palette[VGA_COLOURS];   // png_set_PLTE keeps its own copy
    fill_palette(palette);
    png_init_io(png, out);
    png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, VGA_COLOURS);
    if (vga_aspect) {
        png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    }
    png_write_info(png, info);
    for (int16_t y = 0; y < SCREEN_HEIGHT; ++y) {
        // libpng takes a non-const row pointer but only reads it.
        png_write_row(png, const_cast<png_bytep>(frame + y * SCREEN_WIDTH));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool png_output_built_in()
{
    return true;
}

bool write_png_stream(std::FILE* out, const uint8_t* frame, std::string& error, bool vga_aspect)
{
    png_failure failure{};
    if (!write_png_rows(out, frame, vga_aspect, failure)) {
        // A write that failed says why in errno; anything else in libpng's words.
        error = std::ferror(out) && failure.write_errno != 0 ? std::strerror(failure.write_errno)
                                                             : failure.reason;
        return false;
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool write_png_file(const char* path, const uint8_t* frame, std::string& error)
{
    replacement_file file;
    if (!replacement_open(path, file, error)) {
        return false;
    }
    std::string reason;
    if (!write_png_stream(file.stream, frame, reason)) {
        replacement_abandon(file);
        error = file.target + ": " + reason;
        return false;
    }
    return replacement_commit(file, error);
}
