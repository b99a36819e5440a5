/*
 * Shows pictures in an SDL window by one of two paths, settled at start: scaling on the CPU into
 * the window's surface, or drawing textures through an SDL renderer. The automatic choice avoids
 * the renderer where GL looks to be done in software. One presenter holds the state of both paths;
 * start resets it, stop releases it, and a show outside that span does nothing. The CPU path keeps
 * its surface and scaling taps until the picture's size changes or the view is invalidated, so a
 * resized window must be followed by an invalidation.
 */
#include "backends/window/presentation.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/scaler.h"

namespace {

constexpr uint32_t GL_RENDERER_NAME = 0x1F01;   // glGetString's GL_RENDERER
// Looked for anywhere in GL's renderer string, which may carry more text around the name.
const char* const SOFTWARE_RASTERISERS[] = {"llvmpipe", "softpipe", "swrast"};

// A texture with the size it was made at, so that prepare can tell whether it still fits.
struct texture_image {
    SDL_Texture* texture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// The defaults are the stopped state, which start and stop both assign. The renderer, textures and
// staging surface are owned here; the window and its surface are not.
struct presenter {
    SDL_Window* window = nullptr;
    scale_mode mode = scale_mode::sharp;
    bool cpu = false;
    std::string reason;
    bool invalid = true;
    // The largest picture side the path can take; start_gpu lowers it to the renderer's texture
    // limit.
    int32_t maximum_side = MAXIMUM_SIDE;

    // The CPU path: the window's surface, the taps for the picture's size.
    SDL_Surface* surface = nullptr;
    SDL_Surface* staging = nullptr;   // ARGB8888, when the window's pixels are another format
    picture_box box = {0, 0, 0, 0};
    // The size of the picture the taps were built for, not of the window.
    int32_t tapped_width = 0;
    int32_t tapped_height = 0;
    std::vector<scale_tap> columns;
    std::vector<scale_tap> rows;
    std::vector<uint32_t> scratch;

    // The GPU path.
    SDL_Renderer* renderer = nullptr;
    texture_image picture;    // the source picture, nearest
    texture_image enlarged;   // sharp mode: the picture at whole factors, linear
};

// Both paths work on this one object, so one window is served at a time.
presenter view;

void destroy(texture_image& image)
{
    if (image.texture != nullptr) {
        SDL_DestroyTexture(image.texture);
    }
    // Resetting makes a second call harmless and forces prepare to build the texture anew.
    image = {};
}

bool prepare(texture_image& image, int32_t width, int32_t height, int access, SDL_ScaleMode scaling)
{
    // Only the size is compared, so each image must be asked for with the same access and scaling
    // every time. After a failed creation the image is empty and the next call tries again.
    if (image.texture != nullptr && image.width == width && image.height == height) {
        return true;
    }
    destroy(image);
    image.texture = SDL_CreateTexture(view.renderer, SDL_PIXELFORMAT_ARGB8888, access, width, height);
    if (image.texture == nullptr) {
        return false;
    }
    SDL_SetTextureScaleMode(image.texture, scaling);
    image.width = width;
    image.height = height;
    return true;
}

// ----- choosing

// On X11, GL can only be in hardware through the server's DRI2 or DRI3 (or
// NVIDIA's own GLX); without them (Xvfb, remote X) it is a software rasteriser,
// and making a GL context just to hear so costs start-up time and memory.
bool x_server_lacks_direct_rendering(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads this version to learn which layout of the structure the caller has, so it must be
    // set before the query.
    SDL_VERSION(&info.version);
    // Under another window system, or when SDL can't tell, nothing is ruled out and the renderer
    // gets its try.
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        // One of the three is enough to make hardware GL possible.
        if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) {
            return false;
        }
    }
    return true;
}

bool software_gl_asked()
{
    const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // Unset, empty and 0 all count as not asked.
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// The renderer's own name, and for GL the rasteriser's.
bool renderer_is_software(std::string& name)
{
    SDL_RendererInfo info;
    // Where the answer can't be had, here or from GL below, the renderer passes as hardware and is
    // kept.
    if (SDL_GetRendererInfo(view.renderer, &info) != 0) {
        return false;
    }
    name = info.name;
    if (std::strcmp(info.name, "software") == 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0) {
        return true;
    }
    // Six characters are compared, so opengles2 goes on to the GL check as well.
    if (std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    using get_string = const unsigned char* (*)(uint32_t);
    // Asking through SDL avoids linking to GL. The call needs a current GL context, so the
    // renderer must exist by now.
    auto gl_get_string = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* rasteriser = gl_get_string != nullptr ? gl_get_string(GL_RENDERER_NAME) : nullptr;
    if (rasteriser == nullptr) {
        return false;
    }
    name += std::string(" on ") + reinterpret_cast<const char*>(rasteriser);
    for (const char* software : SOFTWARE_RASTERISERS) {
        if (std::strstr(reinterpret_cast<const char*>(rasteriser), software) != nullptr) {
            return true;
        }
    }
    return false;
}

bool start_gpu()
{
    view.renderer = SDL_CreateRenderer(view.window, -1, 0);
    if (view.renderer == nullptr) {
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(view.renderer, &info) == 0 && info.max_texture_width > 0) {
        // The smaller of the two limits is taken, as one number has to hold for width and height.
        // A reported zero sets no limit.
        int32_t side = info.max_texture_width < info.max_texture_height ? info.max_texture_width : info.max_texture_height;
        if (side < view.maximum_side) {
            view.maximum_side = side;
        }
    }
    return true;
}

// ----- the CPU path

bool surface_is_argb(const SDL_Surface* surface)
{
    // RGB888 has the same colour layout with the top byte unused, so the scaler can write either
    // format directly.
    return surface->format->format == SDL_PIXELFORMAT_ARGB8888 || surface->format->format == SDL_PIXELFORMAT_RGB888;
}

// A new surface after a size change: black all over, the taps for its box.
bool cpu_prepare(int32_t width, int32_t height)
{
    // The window's size isn't looked at here; only the invalid flag tells of a change to it.
    if (!view.invalid && view.surface != nullptr && width == view.tapped_width && height == view.tapped_height) {
        return true;
    }
    // SDL drops the old surface when the window is resized, so the pointer has to be fetched again
    // before any use.
    view.surface = SDL_GetWindowSurface(view.window);
    if (view.surface == nullptr) {
        return false;
    }
    // The bars around the picture are painted only here; the scaler writes inside the box alone.
    SDL_FillRect(view.surface, nullptr, SDL_MapRGB(view.surface->format, 0, 0, 0));
    view.box = place_picture(view.mode, view.surface->w, view.surface->h);
    view.columns.resize(static_cast<size_t>(view.box.width));
    view.rows.resize(static_cast<size_t>(view.box.height));
    // A 720 wide picture in a 1440 wide box gets 2 * (1440 + 720) = 4320 entries.
    view.scratch.resize(2 * (static_cast<size_t>(view.box.width) + static_cast<size_t>(width)));
    if (view.mode == scale_mode::sharp) {
        sharp_taps(width, view.box.width, view.columns.data());
        sharp_taps(height, view.box.height, view.rows.data());
    } else {
        nearest_taps(width, view.box.width, view.columns.data());
        nearest_taps(height, view.box.height, view.rows.data());
    }
    // The old staging surface has the old box's size, and the new window surface may not need one
    // at all.
    if (view.staging != nullptr) {
        SDL_FreeSurface(view.staging);
        view.staging = nullptr;
    }
    if (!surface_is_argb(view.surface)) {
        view.staging = SDL_CreateRGBSurfaceWithFormat(0, view.box.width, view.box.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (view.staging == nullptr) {
            return false;
        }
    }
    // Recorded last, so a failure above doesn't mark the new size as ready.
    view.tapped_width = width;
    view.tapped_height = height;
    return true;
}

void cpu_show(const shown_picture& picture)
{
    // Saved now because the flag is cleared before the update at the end needs it.
    bool whole_window = view.invalid;
    // Returning here leaves the invalid flag as it was, so a pending rebuild is tried again at the
    // next show.
    if (!cpu_prepare(picture.width, picture.height) || view.box.width <= 0 || view.box.height <= 0) {
        return;
    }
    view.invalid = false;
    SDL_Surface* target = view.staging != nullptr ? view.staging : view.surface;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return;
    }
    uint8_t* pixels = static_cast<uint8_t*>(target->pixels);
    // The staging surface is just the box, so its pixels start at the corner. In the window's
    // surface the box's offset is added: y rows of pitch bytes and x pixels of 4 bytes, so x = 240
    // adds 960.
    if (view.staging == nullptr) {
        pixels += static_cast<ptrdiff_t>(view.box.y) * target->pitch + static_cast<ptrdiff_t>(view.box.x) * 4;
    }
    if (picture.indices != nullptr) {
        scale_indexed_picture(picture.indices, picture.colours, picture.width, view.columns.data(), view.box.width,
                              view.rows.data(), view.box.height, pixels, target->pitch, view.scratch.data());
    } else {
        scale_picture(picture.pixels, picture.width, view.columns.data(), view.box.width, view.rows.data(),
                      view.box.height, pixels, target->pitch, view.scratch.data());
    }
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    SDL_Rect box = {view.box.x, view.box.y, view.box.width, view.box.height};
    // The blit converts the scaled pixels to the window's own format and puts them at the box's
    // place.
    if (view.staging != nullptr) {
        SDL_BlitSurface(view.staging, nullptr, view.surface, &box);
    }
    // After an invalidation the bars must reach the screen too; otherwise sending the box is
    // enough.
    if (whole_window) {
        SDL_Rect all = {0, 0, view.surface->w, view.surface->h};
        SDL_UpdateWindowSurfaceRects(view.window, &all, 1);
    } else {
        SDL_UpdateWindowSurfaceRects(view.window, &box, 1);
    }
}

// ----- the GPU path

// The bars only, not the whole window: at 1920 x 1440 a clear of the whole
// drawable costs as much as the picture itself.
void fill_bars(int32_t width, int32_t height, const picture_box& box)
{
    // The top and bottom bars take the full width and the side bars only the box's height, so none
    // overlap. For a 1440 x 1080 box at x = 240 in 1920 x 1080, the first two are empty and the
    // others 240 wide.
    SDL_Rect bars[4] = {
        {0, 0, width, box.y},
        {0, box.y + box.height, width, height - box.y - box.height},
        {0, box.y, box.x, box.height},
        {box.x + box.width, box.y, width - box.x - box.width, box.height},
    };
    SDL_Rect drawn[4];
    int count = 0;
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) {
            drawn[count++] = bar;
        }
    }
    if (count > 0) {
        SDL_SetRenderDrawColor(view.renderer, 0, 0, 0, 255);
        SDL_RenderFillRects(view.renderer, drawn, count);
    }
}

// The picture into its streaming texture, the palette looked up on the way.
bool upload(const shown_picture& picture)
{
    if (!prepare(view.picture, picture.width, picture.height, SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeNearest)) {
        return false;
    }
    void* pixels = nullptr;
    int pitch = 0;
    // A locked streaming texture needn't hold its old contents, so every pixel is written again
    // below.
    if (SDL_LockTexture(view.picture.texture, nullptr, &pixels, &pitch) != 0) {
        return false;
    }
    for (int32_t y = 0; y < picture.height; ++y) {
        // Rows in the texture lie pitch bytes apart, which may be more than the picture's width
        // needs; the source rows are packed.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
        const ptrdiff_t start = static_cast<ptrdiff_t>(y) * picture.width;
        if (picture.indices != nullptr) {
            for (int32_t x = 0; x < picture.width; ++x) {
                row[x] = picture.colours[picture.indices[start + x]];
            }
        } else {
            std::memcpy(row, picture.pixels + start, static_cast<size_t>(picture.width) * sizeof(uint32_t));
        }
    }
    SDL_UnlockTexture(view.picture.texture);
    return true;
}

void gpu_show(const shown_picture& picture)
{
    const int32_t width = picture.width;
    const int32_t height = picture.height;
    int drawable_width = 0;
    int drawable_height = 0;
    // The output size is asked for at each show, so this path follows a resize without an
    // invalidation.
    if (SDL_GetRendererOutputSize(view.renderer, &drawable_width, &drawable_height) != 0 || !upload(picture)) {
        return;
    }
    picture_box box = place_picture(view.mode, drawable_width, drawable_height);
    SDL_Texture* shown = view.picture.texture;
    if (view.mode == scale_mode::sharp) {
        int32_t across = sharp_factor(width, box.width);
        int32_t down = sharp_factor(height, box.height);
        // Enlarging by whole factors first keeps the pixels hard-edged, and the linear copy to the
        // box then softens only their borders. With factors 2 and 3, a 640 x 400 picture becomes
        // 1280 x 1200 in between.
        if (across > 1 || down > 1) {
            if (!prepare(view.enlarged, width * across, height * down, SDL_TEXTUREACCESS_TARGET, SDL_ScaleModeLinear)) {
                return;
            }
            SDL_SetRenderTarget(view.renderer, view.enlarged.texture);
            SDL_RenderCopy(view.renderer, view.picture.texture, nullptr, nullptr);
            // Drawing must go back to the window before the bars and the final copy, or they would
            // land in the texture.
            SDL_SetRenderTarget(view.renderer, nullptr);
            shown = view.enlarged.texture;
        }
    }
    // SDL doesn't promise the back buffer's contents after a present, so the bars are drawn for
    // every picture.
    fill_bars(drawable_width, drawable_height, box);
    SDL_Rect target = {box.x, box.y, box.width, box.height};
    SDL_RenderCopy(view.renderer, shown, nullptr, &target);
    SDL_RenderPresent(view.renderer);
    view.invalid = false;
}

}  // namespace

bool presentation_start(SDL_Window* window, renderer_choice choice, scale_mode mode)
{
    // This drops any earlier handles without freeing them, so a previous start must have been
    // followed by presentation_stop.
    view = presenter{};
    view.window = window;
    view.mode = mode;
    switch (choice) {
    case renderer_choice::cpu:
        view.cpu = true;
        view.reason = "asked for";
        break;
    case renderer_choice::gpu:
        // An explicit choice is kept even if the renderer turns out to be software.
        view.reason = "asked for";
        break;
    case renderer_choice::automatic:
        // These two checks need no renderer, so they come before the cost of making one.
        if (software_gl_asked()) {
            view.cpu = true;
            view.reason = "LIBGL_ALWAYS_SOFTWARE is set";
        } else if (x_server_lacks_direct_rendering(window)) {
            view.cpu = true;
            view.reason = "the X server has no direct rendering";
        }
        break;
    }
    if (!view.cpu) {
        // Without a renderer the start fails, in automatic mode too.
        if (!start_gpu()) {
            return false;
        }
        std::string name;
        if (choice == renderer_choice::automatic) {
            if (renderer_is_software(name)) {
                // SDL doesn't allow a window's surface to be used beside a renderer on the same
                // window, so the renderer goes before the CPU path takes over. The side limit it
                // may have lowered is put back.
                SDL_DestroyRenderer(view.renderer);
                view.renderer = nullptr;
                view.maximum_side = MAXIMUM_SIDE;
                view.cpu = true;
                view.reason = "the renderer is " + name;
            } else {
                view.reason = "the renderer is " + name;
            }
        }
    }
    view.invalid = true;
    return true;
}

void presentation_stop()
{
    // Textures go before the renderer, because destroying the renderer frees them and their
    // pointers would dangle. The window's surface is left to SDL.
    destroy(view.enlarged);
    destroy(view.picture);
    if (view.renderer != nullptr) {
        SDL_DestroyRenderer(view.renderer);
    }
    if (view.staging != nullptr) {
        SDL_FreeSurface(view.staging);
    }
    view = presenter{};
}

const char* presentation_path()
{
    return view.cpu ? "cpu" : "gpu";
}

// The reference is to the live state, so its text changes with the next start or stop.
const std::string& presentation_reason()
{
    return view.reason;
}

void presentation_show(const shown_picture& picture)
{
    if (view.window == nullptr) {
        return;
    }
    if (view.cpu) {
        cpu_show(picture);
    } else {
        gpu_show(picture);
    }
}

// Draws nothing itself: the next show on the CPU path fetches the surface again, rebuilds the taps
// and updates the whole window. The GPU path doesn't read the flag.
void presentation_invalidate()
{
    view.invalid = true;
}

// Meaningful after a start, since the renderer's limit is only known then.
int32_t presentation_maximum_side()
{
    return view.maximum_side;
}
