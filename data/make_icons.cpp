// make_icons: the desktop icons, drawn from the program's own 16 x 16 picture in
// the VGA default palette, its holes transparent.
//
//   make_icons DIR NAME   writes DIR/hicolor/NxN/apps/NAME.png for N = 16, 32, 48,
//                         64, 128 and 256, and DIR/hicolor/scalable/apps/NAME.svg
//
// Every size is a whole multiple of 16, so each picture cell becomes a square of
// whole pixels and nothing is blurred. The output depends on the picture alone:
// the same picture gives the same bytes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/png_file.h"
#include "files/replace_file.h"
#include "pc/vga_palette.h"
#include "scene/picture.h"

namespace {

constexpr int32_t ICON_SIZES[] = {16, 32, 48, 64, 128, 256};
constexpr uint8_t HOLE = 0;

// The picture scaled to size x size RGBA pixels, row by row.
std::vector<uint8_t> icon_pixels(int32_t size)
{
    const int32_t cell = size / PICTURE_SIZE;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const uint8_t index = picture[(y / cell) * PICTURE_SIZE + x / cell];
            if (index == HOLE) {
                continue;
            }
            const rgb_colour c = vga_colour(index);
            uint8_t* pixel = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            pixel[0] = c.r;
            pixel[1] = c.g;
            pixel[2] = c.b;
            pixel[3] = 255;
        }
    }
    return rgba;
}

bool write_bytes(const std::filesystem::path& path, const void* bytes, size_t length)
{
    std::string error;
    if (!replace_file_contents(path.c_str(), bytes, length, error)) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", error.c_str());
        return false;
    }
    return true;
}

bool write_png_icon(const std::filesystem::path& path, int32_t size)
{
    const std::vector<uint8_t> png = png_of_rgba(icon_pixels(size).data(), size, size);
    return write_bytes(path, png.data(), png.size());
}

// One rectangle per run of equal colour along a row, on a 16 x 16 view box.
std::string svg_icon()
{
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 16 16\" shape-rendering=\"crispEdges\">\n";
    for (int32_t y = 0; y < PICTURE_SIZE; ++y) {
        int32_t x = 0;
        while (x < PICTURE_SIZE) {
            const uint8_t index = picture[y * PICTURE_SIZE + x];
            int32_t end = x + 1;
            while (end < PICTURE_SIZE && picture[y * PICTURE_SIZE + end] == index) {
                ++end;
            }
            if (index != HOLE) {
                const rgb_colour c = vga_colour(index);
                char rect[128];
                std::snprintf(rect, sizeof rect,
                              "  <rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%02x%02x%02x\"/>\n",
                              static_cast<int>(x), static_cast<int>(y), static_cast<int>(end - x), c.r, c.g,
                              c.b);
                svg += rect;
            }
            x = end;
        }
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icons DIR NAME\n");
        return 2;
    }
    const std::filesystem::path hicolor = std::filesystem::path(argv[1]) / "hicolor";
    const std::string name = argv[2];
    std::error_code error;
    for (int32_t size : ICON_SIZES) {
        const std::filesystem::path apps =
            hicolor / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::filesystem::create_directories(apps, error);
        if (error || !write_png_icon(apps / (name + ".png"), size)) {
            std::fprintf(stderr, "make_icons: cannot make %s\n", apps.c_str());
            return 1;
        }
    }
    const std::filesystem::path scalable = hicolor / "scalable" / "apps";
    const std::string svg = svg_icon();
    std::filesystem::create_directories(scalable, error);
    if (error || !write_bytes(scalable / (name + ".svg"), svg.data(), svg.size())) {
        std::fprintf(stderr, "make_icons: cannot make %s\n", scalable.c_str());
        return 1;
    }
    return 0;
}
