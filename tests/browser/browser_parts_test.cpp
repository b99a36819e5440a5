// The page's parts that need no browser: a keydown's codes as the window
// gives them, the PNG libpng reads back as the window's own, and the GIF
// encoder's recordings as giflib decodes them.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/browser/browser_keys.h"
#include "platform/browser/png_stored.h"
#include "platform/png_file.h"
#include "platform/vga_palette.h"
#include "raster/surface.h"
#include "scene/render.h"
#include "scene/view_state.h"
#include "tests/headless/gif_reader.h"

namespace {

struct key_case {
    const char* code;
    const char* key;
    uint32_t modifiers;
    std::vector<int> codes;   // empty: the browser keeps the key
};

constexpr uint32_t NUM = BROWSER_NUM_LOCK;

std::vector<int> codes_of(const browser_key_result& result)
{
    if (result.action != browser_key_action::codes) {
        return {};
    }
    return std::vector<int>(result.code, result.code + result.count);
}

TEST(BrowserKeys, GiveTheConsoleCodesOfAPc)
{
    const key_case cases[] = {
        // Characters by the layout, wherever they are typed.
        {"KeyA", "a", NUM, {'a'}},
        {"KeyA", "A", NUM | BROWSER_SHIFT, {'A'}},
        {"Equal", "+", NUM | BROWSER_SHIFT, {'+'}},
        {"NumpadAdd", "+", NUM, {'+'}},
        {"NumpadMultiply", "*", 0, {'*'}},
        {"Digit8", "*", BROWSER_SHIFT, {'*'}},
        {"Space", " ", 0, {' '}},
        {"Semicolon", "\xC3\xA9", 0, {0x82}},   // é in code page 437
        {"KeyE", "\xE2\x82\xAC", BROWSER_ALT_GRAPH, {}},   // € has no code
        {"Quote", "Dead", 0, {}},
        // Named keys.
        {"Escape", "Escape", 0, {27}},
        {"Enter", "Enter", 0, {13}},
        {"NumpadEnter", "Enter", 0, {13}},
        {"Backspace", "Backspace", 0, {8}},
        {"Tab", "Tab", 0, {9}},
        {"Tab", "Tab", BROWSER_SHIFT, {0, 15}},
        // Extended keys: 0, then the scan code, whatever the modifiers.
        {"ArrowUp", "ArrowUp", 0, {0, 72}},
        {"ArrowDown", "ArrowDown", BROWSER_CTRL, {0, 80}},
        {"ArrowLeft", "ArrowLeft", 0, {0, 75}},
        {"ArrowRight", "ArrowRight", 0, {0, 77}},
        {"Home", "Home", 0, {0, 71}},
        {"End", "End", 0, {0, 79}},
        {"PageUp", "PageUp", 0, {0, 73}},
        {"PageDown", "PageDown", 0, {0, 81}},
        {"Insert", "Insert", 0, {0, 82}},
        {"Delete", "Delete", 0, {0, 83}},
        {"F1", "F1", 0, {0, 59}},
        {"F10", "F10", 0, {0, 68}},
        {"F12", "F12", 0, {0, 134}},
        {"F11", "F11", 0, {}},   // the browser's full screen
        // The keypad: digits with NumLock on, its cursor keys with it off.
        {"Numpad8", "8", NUM, {'8'}},
        {"NumpadDecimal", ".", NUM, {'.'}},
        {"Numpad8", "ArrowUp", 0, {0, 72}},
        {"Numpad2", "ArrowDown", 0, {0, 80}},
        {"Numpad4", "ArrowLeft", 0, {0, 75}},
        {"Numpad6", "ArrowRight", 0, {0, 77}},
        {"Numpad7", "Home", 0, {0, 71}},
        {"Numpad9", "PageUp", 0, {0, 73}},
        {"Numpad1", "End", 0, {0, 79}},
        {"Numpad3", "PageDown", 0, {0, 81}},
        {"Numpad5", "Clear", 0, {0, 76}},
        {"Numpad0", "Insert", 0, {0, 82}},
        {"NumpadDecimal", "Delete", 0, {0, 83}},
        {"Numpad8", "ArrowUp", NUM | BROWSER_SHIFT, {0, 72}},   // Shift undoes NumLock for the moment
        // A browser that cannot name the key: NumLock decides, Shift reverses it.
        {"Numpad8", "Unidentified", NUM, {'8'}},
        {"Numpad8", "Unidentified", 0, {0, 72}},
        {"Numpad8", "Unidentified", BROWSER_SHIFT, {'8'}},
        {"NumpadDecimal", "Unidentified", NUM, {'.'}},
        // Ctrl with a letter of the layout: 1..26; other Ctrl keys stay the browser's.
        {"KeyC", "c", BROWSER_CTRL, {3}},
        {"KeyA", "A", BROWSER_CTRL | BROWSER_SHIFT, {1}},
        {"KeyQ", "\xD0\xB9", BROWSER_CTRL, {17}},   // a Cyrillic layout: the key's place
        {"Digit1", "1", BROWSER_CTRL, {}},
        // Alt with a letter or digit: its extended code.
        {"KeyX", "x", BROWSER_ALT, {0, 45}},
        {"Digit0", "0", BROWSER_ALT, {0, 129}},
        {"Minus", "-", BROWSER_ALT, {}},
        // AltGr types the layout's character.
        {"KeyQ", "@", BROWSER_ALT | BROWSER_CTRL | BROWSER_ALT_GRAPH, {'@'}},
        // Modifiers alone do nothing.
        {"ShiftLeft", "Shift", BROWSER_SHIFT, {}},
        {"NumLock", "NumLock", NUM, {}},
    };
    for (const key_case& c : cases) {
        browser_key_result result = translate_browser_key(c.code, c.key, c.modifiers);
        EXPECT_EQ(codes_of(result), c.codes) << c.code << " '" << c.key << "' modifiers " << c.modifiers;
        if (c.codes.empty()) {
            EXPECT_EQ(result.action, browser_key_action::browser) << c.code;
        }
    }
    EXPECT_EQ(translate_browser_key("PrintScreen", "PrintScreen", 0).action, browser_key_action::save_screen);
    EXPECT_EQ(translate_browser_key("Enter", "Enter", BROWSER_ALT).action, browser_key_action::toggle_fullscreen);
}

// A PNG in memory as RGB rows, by libpng; empty when libpng refuses it.
std::vector<uint8_t> png_rgb(const std::vector<uint8_t>& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    EXPECT_EQ(image.colormap_entries, 256u);
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << image.message;
        return {};
    }
    return rgb;
}

std::vector<uint8_t> window_png(const uint8_t* frame)
{
    char* bytes = nullptr;
    size_t length = 0;
    std::FILE* stream = open_memstream(&bytes, &length);
    std::string error;
    EXPECT_TRUE(write_png_stream(stream, frame, error, true)) << error;
    std::fclose(stream);
    std::vector<uint8_t> png(bytes, bytes + length);
    std::free(bytes);
    return png;
}

// Every chunk but the image data's, as type and bytes.
std::vector<std::string> chunks_besides_image_data(const std::vector<uint8_t>& png)
{
    std::vector<std::string> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = static_cast<size_t>(png[at]) << 24 | static_cast<size_t>(png[at + 1]) << 16 |
                              static_cast<size_t>(png[at + 2]) << 8 | png[at + 3];
        std::string chunk(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        if (chunk.compare(0, 4, "IDAT") != 0) {
            chunks.push_back(chunk);
        }
        at += 12 + length;
    }
    return chunks;
}

TEST(BrowserPng, ShowsThePixelsOfTheWindowsPng)
{
    std::vector<uint8_t> every_colour(FRAME_BYTES);
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        every_colour[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + i / SCREEN_WIDTH);
    }
    view_state face_on = initial_view_state();
    face_on.rot_x = 64;
    std::vector<uint8_t> picture(FRAME_BYTES);
    render_frame(face_on, 1, picture.data());

    for (const std::vector<uint8_t>* frame : {&every_colour, &picture}) {
        const std::vector<uint8_t> page = png_stored_frame(frame->data());
        const std::vector<uint8_t> rgb = png_rgb(page);
        ASSERT_EQ(rgb.size(), static_cast<size_t>(FRAME_BYTES) * 3) << "libpng refused the page's PNG";
        EXPECT_EQ(rgb, png_rgb(window_png(frame->data())));
        EXPECT_EQ(chunks_besides_image_data(page), chunks_besides_image_data(window_png(frame->data())))
            << "the header, palette and aspect";
        for (int32_t i = 0; i < FRAME_BYTES; ++i) {
            const rgb_colour c = vga_colour((*frame)[static_cast<size_t>(i)]);
            ASSERT_TRUE(rgb[i * 3u] == c.r && rgb[i * 3u + 1] == c.g && rgb[i * 3u + 2] == c.b) << "pixel " << i;
        }
    }
}

// Frames for the GIF encoder: noise that fills the string table again and
// again, pictures, long repeats and a frame that changes one pixel.
std::vector<std::vector<uint8_t>> recording_frames()
{
    std::vector<std::vector<uint8_t>> frames;
    std::mt19937 random(14);
    std::vector<uint8_t> noise(FRAME_BYTES);
    for (uint8_t& byte : noise) {
        byte = static_cast<uint8_t>(random());
    }
    frames.push_back(noise);
    view_state view = initial_view_state();
    view.rot_x = 64;
    for (int32_t n = 0; n < 12; ++n) {
        std::vector<uint8_t> frame(FRAME_BYTES);
        render_frame(view, static_cast<uint8_t>(n), frame.data());
        frames.push_back(frame);
        view.rot_y = static_cast<uint8_t>(view.rot_y + 5);
        view.outline_mode = n % 3 == 0;
    }
    for (int32_t n = 0; n < 150; ++n) {
        frames.push_back(frames.back());
    }
    std::vector<uint8_t> one_pixel = frames.back();
    one_pixel[FRAME_BYTES - 1] ^= 0xFF;
    frames.push_back(one_pixel);
    std::vector<uint8_t> runs(FRAME_BYTES);
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        runs[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 777);
    }
    frames.push_back(runs);
    return frames;
}

TEST(BrowserGif, TheRecorderOnThePagesEncoderReadsBackWithGiflib)
{
    const std::vector<std::vector<uint8_t>> frames = recording_frames();
    const std::string base = std::string(TEST_OUTPUT) + "/gif-" + std::to_string(getpid());
    const std::string raw = base + ".raw";
    const std::string gif = base + ".gif";
    {
        std::FILE* out = std::fopen(raw.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        for (const std::vector<uint8_t>& frame : frames) {
            std::fwrite(frame.data(), 1, frame.size(), out);
        }
        std::fclose(out);
    }
    const std::string command = std::string(GIF_WRITER_PATH) + " " + raw + " " + gif;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<const uint8_t*> shown;
    for (const std::vector<uint8_t>& frame : frames) {
        shown.push_back(frame.data());
    }
    expect_gif_shows(decode_gif(gif), shown);
    std::remove(raw.c_str());
    std::remove(gif.c_str());
}

}  // namespace
