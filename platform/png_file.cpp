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

// What one image needs from libpng: its size and pixel layout, and the optional
// chunks this program writes.
struct png_picture {
    const uint8_t* pixels;   // rows top to bottom, row_bytes apart
    png_uint_32 width;
    png_uint_32 height;
    int colour_type;
    size_t row_bytes;
    const png_color* palette;   // VGA_COLOURS entries, or none
    bool vga_aspect;
};

// The libpng part. Everything live across setjmp is a C object or volatile, and
// no object with a destructor is created in this function.
bool write_png_rows(std::FILE* out, const png_picture& image, png_failure& failure)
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

    png_init_io(png, out);
    png_set_IHDR(png, info, image.width, image.height, 8, image.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.palette != nullptr) {
        png_set_PLTE(png, info, image.palette, VGA_COLOURS);   // libpng keeps its own copy
    }
    if (image.vga_aspect) {
        png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    }
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < image.height; ++y) {
        // libpng takes a non-const row pointer but only reads it.
        png_write_row(png, const_cast<png_bytep>(image.pixels + y * image.row_bytes));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes the image and flushes the stream. False, with the reason alone in error.
bool write_png_picture(std::FILE* out, const png_picture& image, std::string& error)
{
    png_failure failure{};
    if (!write_png_rows(out, image, failure)) {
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

}  // namespace

bool png_output_built_in()
{
    return true;
}

bool write_png_stream(std::FILE* out, const uint8_t* frame, std::string& error, bool vga_aspect)
{
    png_color palette[VGA_COLOURS];
    fill_palette(palette);
    const png_picture image{frame,        SCREEN_WIDTH, SCREEN_HEIGHT, PNG_COLOR_TYPE_PALETTE,
                          SCREEN_WIDTH, palette,      vga_aspect};
    return write_png_picture(out, image, error);
}

bool write_rgba_png_stream(std::FILE* out, const uint8_t* rgba, int32_t width, int32_t height,
                           std::string& error)
{
    const png_picture image{rgba,
                          static_cast<png_uint_32>(width),
                          static_cast<png_uint_32>(height),
                          PNG_COLOR_TYPE_RGB_ALPHA,
                          static_cast<size_t>(width) * 4,
                          nullptr,
                          false};
    return write_png_picture(out, image, error);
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
