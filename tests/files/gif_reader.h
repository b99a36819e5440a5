// Reading back the GIF recordings in the tests with giflib: every image composed
// into the screen it shows, and the check that they show the recorded frames in
// time.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/vga_palette.h"
#include "raster/surface.h"

struct gif_frame {
    std::string picture;   // the whole screen once this image is drawn
    int delay;             // 1/100 s
};

// Decodes a GIF into the screens it shows, checking its screen and palette.
inline std::vector<gif_frame> decode_gif(const std::string& path)
{
    std::vector<gif_frame> frames;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(error);
        return frames;
    }
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, SCREEN_WIDTH);
    EXPECT_EQ(gif->SHeight, SCREEN_HEIGHT);
    // The looping block comes before the first image, which giflib files it under.
    bool loops = false;
    for (int i = 0; gif->ImageCount > 0 && i + 1 < gif->SavedImages[0].ExtensionBlockCount; ++i) {
        const ExtensionBlock* block = &gif->SavedImages[0].ExtensionBlocks[i];
        static const uint8_t LOOP_FOREVER[] = {1, 0, 0};
        loops = loops || (block[0].Function == APPLICATION_EXT_FUNC_CODE && block[0].ByteCount == 11 &&
                          std::memcmp(block[0].Bytes, "NETSCAPE2.0", 11) == 0 && block[1].ByteCount == 3 &&
                          std::memcmp(block[1].Bytes, LOOP_FOREVER, 3) == 0);
    }
    EXPECT_TRUE(loops);
    ColorMapObject* palette = gif->SColorMap;
    EXPECT_TRUE(palette != nullptr && palette->ColorCount == VGA_COLOURS);
    for (int i = 0; palette != nullptr && i < palette->ColorCount; ++i) {
        rgb_colour c = vga_colour(static_cast<uint8_t>(i));
        const GifColorType& g = palette->Colors[i];
        EXPECT_TRUE(g.Red == c.r && g.Green == c.g && g.Blue == c.b) << "colour " << i;
    }
    std::string screen(FRAME_BYTES, '\0');
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        EXPECT_EQ(image.ImageDesc.ColorMap, nullptr);
        const GifImageDesc& d = image.ImageDesc;
        EXPECT_FALSE(d.Interlace);
        if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > SCREEN_WIDTH || d.Top + d.Height > SCREEN_HEIGHT) {
            ADD_FAILURE() << "image " << i << " is off the screen";
            break;
        }
        for (int y = 0; y < d.Height; ++y) {
            std::memcpy(&screen[static_cast<size_t>((d.Top + y) * SCREEN_WIDTH + d.Left)],
                        image.RasterBits + y * d.Width, static_cast<size_t>(d.Width));
        }
        frames.push_back({screen, control.DelayTime});
    }
    DGifCloseFile(gif, &error);
    return frames;
}

// Frame n was on the VGA from (n - 1) / 70.086 s to n / 70.086 s: the GIF must
// show exactly it over the same stretch, to the nearest 1/100 s, and end with the
// last frame.
inline void expect_gif_shows(const std::vector<gif_frame>& gif, const std::vector<const uint8_t*>& frames)
{
    ASSERT_FALSE(gif.empty());
    const double HZ = 25175000.0 / (800.0 * 449.0);
    size_t image = 0;
    int64_t image_end = gif[0].delay;
    int64_t previous_end = 0;
    for (size_t n = 1; n <= frames.size(); ++n) {
        int64_t end = std::llround(static_cast<double>(n) * 100.0 / HZ);
        while (image_end < end && image + 1 < gif.size()) {
            ++image;
            image_end += gif[image].delay;
        }
        ASSERT_GE(image_end, end) << "the GIF ends before frame " << n;
        ASSERT_EQ(std::memcmp(gif[image].picture.data(), frames[n - 1], FRAME_BYTES), 0) << "frame " << n;
        previous_end = end;
    }
    EXPECT_EQ(image + 1, gif.size()) << "images after the last frame";
    EXPECT_EQ(image_end, previous_end) << "the GIF's length";
}
