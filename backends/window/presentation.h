// Putting a picture (the 320 x 200 frame or the 640 x 400 text screen, as
// 32-bit ARGB pixels) in the window, by one of two paths:
//
//   gpu  SDL's renderer: the picture as a texture drawn into its box; in sharp
//        mode first enlarged by whole pixels into a second texture, which is
//        drawn with linear filtering. For a hardware renderer.
//   cpu  the program scales the picture into the window's own surface and
//        sends the X server (or compositor) only the picture's box; the bars
//        are drawn once for each window size. Where the only renderer is a
//        software one, this costs a small part of what SDL's GL renderer on a
//        software rasteriser does for the same pixels.
//
// Both paths give the same pixels for the same mode and size.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "settings/window_settings.h"

// Picks the path for the window (auto: the CPU when GL is a software
// rasteriser or absent) and prepares it. False with SDL's reason.
bool presentation_start(SDL_Window* window, renderer_choice choice, scale_mode mode);
void presentation_stop();

// "gpu" or "cpu", and what decided it.
const char* presentation_path();
const std::string& presentation_reason();

// A picture: 32-bit ARGB pixels, or palette indices and their ARGB colours.
struct shown_picture {
    const uint32_t* pixels;
    const uint8_t* indices;
    const uint32_t* colours;
    int32_t width;
    int32_t height;
};

// Draws the picture in its box (and the bars when they need it).
void presentation_show(const shown_picture& picture);

// The window was resized, exposed or changed screens: next time everything is
// drawn and sent again.
void presentation_invalidate();

// The largest drawable the path can take in each direction.
int32_t presentation_maximum_side();
