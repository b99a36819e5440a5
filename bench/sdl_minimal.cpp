// The floor for the window's CPU cost: an SDL program that does nothing but
// upload one 320 x 200 texture and present it at 70 Hz, stretched over a window
// of the given size. bench/window-cpu.sh compares the window demo with it.
//
//   sdl_minimal WIDTH HEIGHT
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "pc/pc.h"

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 200;
// The VGA's mode-13h frame, 14,268,123 ns.
constexpr std::chrono::nanoseconds PERIOD(RETRACE_SPAN_SECONDS * 1000000000 / RETRACES_PER_SPAN);

uint32_t pixels[WIDTH * HEIGHT];

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: sdl_minimal WIDTH HEIGHT\n");
        return 2;
    }
    const int window_width = std::atoi(argv[1]);
    const int window_height = std::atoi(argv[2]);
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_minimal: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("sdl_minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          window_width, window_height, SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                   SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT)
                                               : nullptr;
    if (texture == nullptr) {
        std::fprintf(stderr, "sdl_minimal: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        std::fprintf(stderr, "sdl_minimal: renderer %s\n", info.name);
    }
    for (int i = 0; i < WIDTH * HEIGHT; ++i) {
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    }

    auto next = std::chrono::steady_clock::now();
    for (uint32_t frame = 0;; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {
                SDL_Quit();
                return 0;
            }
        }
        pixels[frame % (WIDTH * HEIGHT)] ^= 0x00FFFFFFu;   // a frame that changes, as the demo's do
        SDL_UpdateTexture(texture, nullptr, pixels, WIDTH * 4);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        next += PERIOD;
        std::this_thread::sleep_until(next);
    }
}
