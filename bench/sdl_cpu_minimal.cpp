// The floor for the window's CPU path: an SDL program that does nothing but
// scale a 320 x 200 frame of palette indices into the window's own surface
// at 70 Hz (each frame row copied k times, nearest columns, in the largest
// 200k-row 4:3 box) and send the X server that box alone. bench/window-cpu.sh
// compares the window demo with it.
//
//   sdl_cpu_minimal WIDTH HEIGHT [BOX]
//
// BOX "whole" (the default) is the 200k-row box of the pixel mode; "full" the
// largest 4:3 box, as the sharp mode fills, its rows by nearest neighbour.
//
// It prints "shown" on standard output once its first frame is on the screen,
// which the benchmark times as start-up.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "pc/pc.h"

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 200;
constexpr std::chrono::nanoseconds PERIOD(RETRACE_SPAN_SECONDS * 1000000000 / RETRACES_PER_SPAN);

uint8_t frame[WIDTH * HEIGHT];

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && (std::strcmp(argv[3], "whole") == 0 || std::strcmp(argv[3], "full") == 0))) {
        std::fprintf(stderr, "usage: sdl_cpu_minimal WIDTH HEIGHT [whole|full]\n");
        return 2;
    }
    const bool full = argc == 4 && std::strcmp(argv[3], "full") == 0;
    const int window_width = std::atoi(argv[1]);
    const int window_height = std::atoi(argv[2]);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_cpu_minimal: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("sdl_cpu_minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          window_width, window_height, 0);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        std::fprintf(stderr, "sdl_cpu_minimal: %s\n", surface == nullptr ? SDL_GetError() : "not 32-bit pixels");
        return 1;
    }
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = SDL_MapRGB(surface->format, static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7),
                                static_cast<uint8_t>(i * 13));
    }
    int k = surface->h / HEIGHT;
    while (k > 1 && (k * HEIGHT * 4 + 1) / 3 > surface->w) {
        --k;
    }
    SDL_Rect box = {0, 0, (k * HEIGHT * 4 + 1) / 3, k * HEIGHT};
    if (full) {
        box.h = surface->h;
        box.w = (box.h * 4 + 1) / 3;
        if (box.w > surface->w) {
            box.w = surface->w;
            box.h = (box.w * 3 + 2) / 4;
        }
    }
    box.x = (surface->w - box.w) / 2;
    box.y = (surface->h - box.h) / 2;
    std::vector<int> column_of(static_cast<size_t>(box.w));
    for (int x = 0; x < box.w; ++x) {
        column_of[x] = (2 * x + 1) * WIDTH / (2 * box.w);
    }
    SDL_FillRect(surface, nullptr, 0);
    SDL_UpdateWindowSurface(window);
    for (int i = 0; i < WIDTH * HEIGHT; ++i) {
        frame[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    }

    auto next = std::chrono::steady_clock::now();
    for (uint32_t count = 0;; ++count) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {
                SDL_Quit();
                return 0;
            }
        }
        frame[count % (WIDTH * HEIGHT)] ^= 0xFF;   // a frame that changes, as the demo's do
        auto* pixels = static_cast<uint8_t*>(surface->pixels) + box.y * surface->pitch + box.x * 4;
        int drawn = 0;   // output rows done
        for (int y = 0; y < HEIGHT; ++y) {
            const int end = full ? ((2 * y + 2) * box.h + HEIGHT) / (2 * HEIGHT) : (y + 1) * k;   // rows of frame row y
            auto* row = reinterpret_cast<uint32_t*>(pixels + drawn * surface->pitch);
            const uint8_t* source = frame + y * WIDTH;
            for (int x = 0; x < box.w; ++x) {
                row[x] = colours[source[column_of[x]]];
            }
            for (int copy = drawn + 1; copy < end && copy < box.h; ++copy) {
                std::memcpy(pixels + copy * surface->pitch, row, static_cast<size_t>(box.w) * 4);
            }
            drawn = end;
        }
        SDL_UpdateWindowSurfaceRects(window, &box, 1);
        if (count == 0) {
            std::puts("shown");
            std::fflush(stdout);
        }
        next += PERIOD;
        std::this_thread::sleep_until(next);
    }
}
