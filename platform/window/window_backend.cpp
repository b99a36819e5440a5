// The PC as an SDL window: the text screen and the mode-13h frame shown at the
// VGA's 70 Hz, the keyboard as the DOS console's key codes.
#include <SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/backend.h"
#include "platform/key_queue.h"
#include "platform/pc.h"
#include "platform/png_file.h"
#include "platform/retrace_clock.h"
#include "platform/vga_palette.h"
#include "platform/window/key_map.h"
#include "platform/window/picture_box.h"
#include "platform/window/text_screen.h"
#include "raster/surface.h"

namespace {

constexpr int32_t MINIMUM_WIDTH = 320;
constexpr int32_t MINIMUM_HEIGHT = 240;

struct window_pc {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* frame_texture;   // 320 x 200, drawn by nearest neighbour
    SDL_Texture* text_texture;    // the text screen at whole factors, shrunk smoothly
    int32_t text_scale_x;
    int32_t text_scale_y;
    uint32_t colours[VGA_COLOURS];   // the default palette as texture pixels
    text_screen text;
    bool graphics;
    bool stale;           // the window no longer shows the screen
    bool in_frame_loop;   // from the first retrace wait on
    bool quitting;        // an Esc is on its way to the program
    uint16_t key_modifiers;
    key_queue keys;
    retrace_time mode_set_at;
};

window_pc pc;

// Signals are taken by one thread with sigwait, which hands them to the event
// loop as an SDL event: SDL cannot be called from a signal handler.
const int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
std::mutex signal_lock;
bool sdl_running = false;     // under signal_lock
int caught_signal = 0;        // under signal_lock
uint32_t signal_event = 0;
sigset_t signals_before;
bool quit_signals_blocked = false;
int ending_signal = 0;        // the signal the program is ending for

uint32_t texture_pixel(rgb_colour colour)
{
    return 0xFF000000u | static_cast<uint32_t>(colour.r) << 16 | static_cast<uint32_t>(colour.g) << 8 | colour.b;
}

void show_texture(SDL_Texture* texture)
{
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(pc.renderer, &width, &height);
    picture_box box = place_picture(width, height);
    if (box.width != width || box.height != height) {
        SDL_SetRenderDrawColor(pc.renderer, 0, 0, 0, 255);
        SDL_RenderClear(pc.renderer);
    }
    SDL_Rect target = {box.x, box.y, box.width, box.height};
    SDL_RenderCopy(pc.renderer, texture, nullptr, &target);
    SDL_RenderPresent(pc.renderer);
    pc.stale = false;
}

void show_frame(const uint8_t* frame)
{
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(pc.frame_texture, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* source = frame + y * SCREEN_WIDTH;
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            row[x] = pc.colours[source[x]];
        }
    }
    SDL_UnlockTexture(pc.frame_texture);
    show_texture(pc.frame_texture);
}

// The text screen is drawn at whole factors that reach the box, then shrunk to
// it smoothly: at a whole-number size it is exact, elsewhere every glyph row
// keeps one height with a soft edge. It changes rarely, so the cost is no matter.
bool prepare_text_texture(int32_t scale_x, int32_t scale_y)
{
    if (pc.text_texture != nullptr && scale_x == pc.text_scale_x && scale_y == pc.text_scale_y) {
        return true;
    }
    if (pc.text_texture != nullptr) {
        SDL_DestroyTexture(pc.text_texture);
    }
    pc.text_texture = SDL_CreateTexture(pc.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        TEXT_PIXEL_WIDTH * scale_x, TEXT_PIXEL_HEIGHT * scale_y);
    if (pc.text_texture == nullptr) {
        return false;
    }
    SDL_SetTextureScaleMode(pc.text_texture, SDL_ScaleModeLinear);
    pc.text_scale_x = scale_x;
    pc.text_scale_y = scale_y;
    return true;
}

void show_text()
{
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(pc.renderer, &width, &height);
    picture_box box = place_picture(width, height);
    if (!prepare_text_texture(cover_factor(TEXT_PIXEL_WIDTH, box.width),
                              cover_factor(TEXT_PIXEL_HEIGHT, box.height))) {
        return;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(pc.text_texture, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    text_render(pc.text, pc.text_scale_x, pc.text_scale_y, pc.colours[TEXT_COLOUR], pc.colours[0],
                static_cast<uint8_t*>(pixels), pitch);
    SDL_UnlockTexture(pc.text_texture);
    show_texture(pc.text_texture);
}

void show_screen()
{
    if (pc.graphics) {
        show_frame(vga_frame_memory_contents());
    } else {
        show_text();
    }
}

void close_sdl()
{
    {
        std::lock_guard<std::mutex> hold(signal_lock);
        sdl_running = false;
    }
    if (pc.text_texture != nullptr) {
        SDL_DestroyTexture(pc.text_texture);
    }
    if (pc.frame_texture != nullptr) {
        SDL_DestroyTexture(pc.frame_texture);
    }
    if (pc.renderer != nullptr) {
        SDL_DestroyRenderer(pc.renderer);
    }
    if (pc.window != nullptr) {
        SDL_DestroyWindow(pc.window);
    }
    pc.text_texture = nullptr;
    pc.frame_texture = nullptr;
    pc.renderer = nullptr;
    pc.window = nullptr;
    SDL_Quit();
}

// Blocked before SDL starts any thread, so that every thread it starts has them
// blocked too and only the watching thread takes them. Only the quit signals are
// caught. A crash (SIGSEGV, SIGABRT...) needs nothing restored: full screen is the
// desktop's own mode, never a mode change, and the X server or compositor takes
// back the window of a process that has died. So those signals keep their
// default action, and the sanitizers their reports.
void block_quit_signals()
{
    if (quit_signals_blocked) {
        return;
    }
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : QUIT_SIGNALS) {
        sigaddset(&set, signal_number);
    }
    pthread_sigmask(SIG_BLOCK, &set, &signals_before);
    quit_signals_blocked = true;
}

void unblock_quit_signals()
{
    if (quit_signals_blocked) {
        pthread_sigmask(SIG_SETMASK, &signals_before, nullptr);
        quit_signals_blocked = false;
    }
}

// Ends the process by the signal it was sent, as if it had never been caught.
[[noreturn]] void die_of(int signal_number)
{
    std::fflush(stdout);
    std::signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

void signal_watch()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : QUIT_SIGNALS) {
        sigaddset(&set, signal_number);
    }
    for (;;) {
        int signal_number = 0;
        if (sigwait(&set, &signal_number) != 0) {
            continue;
        }
        std::lock_guard<std::mutex> hold(signal_lock);
        if (!sdl_running || caught_signal != 0) {
            die_of(signal_number);   // already on the way out: no second clean-up
        }
        caught_signal = signal_number;
        SDL_Event event{};
        event.type = signal_event;
        SDL_PushEvent(&event);
    }
}

// Closing the window or a quit signal. In the frame loop the program is handed
// an Esc and shuts down as usual (text mode, buffer released); anywhere else it
// ends at once, as a quit.
void quit_requested(int signal_number)
{
    if (pc.quitting) {
        return;
    }
    ending_signal = signal_number;
    if (pc.in_frame_loop) {
        key_queue_clear(pc.keys);
        key_queue_push(pc.keys, KEY_ESC);
        pc.quitting = true;
        return;
    }
    std::fflush(stdout);
    close_sdl();
    if (signal_number != 0) {
        die_of(signal_number);
    }
    std::exit(0);
}

// The next free tumbleton-NNNN.png in the working directory.
std::string screenshot_name()
{
    char name[32];
    for (int32_t number = 1; number <= 9999; ++number) {
        std::snprintf(name, sizeof name, "tumbleton-%04d.png", static_cast<int>(number));
        if (access(name, F_OK) != 0) {
            return name;
        }
    }
    return "";
}

void save_screen()
{
    if (!pc.graphics) {
        std::fprintf(stderr, "tumbleton: Print Screen saves the graphics screen; the text screen is not saved\n");
        return;
    }
    std::string name = screenshot_name();
    std::string error;
    if (name.empty()) {
        std::fprintf(stderr, "tumbleton: not saving the screen: tumbleton-0001.png to tumbleton-9999.png all exist\n");
    } else if (write_png_file(name.c_str(), vga_frame_memory_contents(), error)) {
        std::fprintf(stderr, "tumbleton: screen saved to %s\n", name.c_str());
    } else {
        std::fprintf(stderr, "tumbleton: cannot save the screen: %s\n", error.c_str());
    }
}

void toggle_fullscreen()
{
    bool full = (SDL_GetWindowFlags(pc.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(pc.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    pc.stale = true;
}

// A held key repeats its codes, as the PC's typematic does; the window's own
// keys act once per press.
void key_pressed(const SDL_KeyboardEvent& event)
{
    pc.key_modifiers = event.keysym.mod;
    if (pc.quitting) {
        return;
    }
    key_result result = translate_key(event.keysym);
    switch (result.action) {
    case key_action::codes:
        key_queue_push(pc.keys, result.code, result.count);   // an extended key's two codes together
        break;
    case key_action::toggle_fullscreen:
        if (event.repeat == 0) {
            toggle_fullscreen();
        }
        break;
    case key_action::save_screen:
        if (event.repeat == 0) {
            save_screen();
        }
        break;
    case key_action::none:
        break;
    }
}

void text_typed(const char* text)
{
    if (pc.quitting || !text_is_typed(pc.key_modifiers)) {
        return;
    }
    uint8_t codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    size_t count = translate_text(text, codes, sizeof codes);
    for (size_t i = 0; i < count; ++i) {
        key_queue_push(pc.keys, codes[i]);
    }
}

void handle_event(const SDL_Event& event)
{
    if (event.type == signal_event) {
        int signal_number = 0;
        {
            std::lock_guard<std::mutex> hold(signal_lock);
            signal_number = caught_signal;
        }
        quit_requested(signal_number);
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        quit_requested(0);
        break;
    case SDL_KEYDOWN:
        key_pressed(event.key);
        break;
    case SDL_KEYUP:
        pc.key_modifiers = event.key.keysym.mod;
        break;
    case SDL_TEXTINPUT:
        text_typed(event.text.text);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            quit_requested(0);
        } else {
            pc.stale = true;   // exposed, resized, moved to another display...
        }
        break;
    default:
        break;
    }
}

void handle_pending_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handle_event(event);
    }
}

// The backend table.

void window_console_write(const char* text, size_t length)
{
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
    text_write(pc.text, text, length);
    if (!pc.graphics) {
        pc.stale = true;
    }
}

uint8_t window_read_key()
{
    while (key_queue_empty(pc.keys)) {
        if (pc.stale) {
            show_screen();
        }
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) {
            SDL_Delay(10);   // the event queue failed; do not spin on it
            continue;
        }
        handle_event(event);
        handle_pending_events();
    }
    return key_queue_pop(pc.keys);
}

bool window_key_waiting()
{
    handle_pending_events();
    if (pc.stale && !pc.in_frame_loop) {
        show_screen();
    }
    return !key_queue_empty(pc.keys);
}

void window_set_video_mode(uint8_t mode)
{
    pc.graphics = mode == VIDEO_MODE_GRAPHICS;
    if (!pc.graphics) {
        text_clear(pc.text);
    }
    pc.mode_set_at = std::chrono::steady_clock::now();
    show_screen();
}

// A VGA program polls the retrace bit; here the program sleeps to the moment.
void window_wait_retrace()
{
    pc.in_frame_loop = true;
    std::this_thread::sleep_until(next_retrace(pc.mode_set_at, std::chrono::steady_clock::now()));
}

void window_scan_out(const uint8_t* frame_memory)
{
    show_frame(frame_memory);
}

void window_close()
{
    close_sdl();
    unblock_quit_signals();
    if (ending_signal != 0) {
        die_of(ending_signal);
    }
}

const platform_backend WINDOW_BACKEND = {
    window_console_write, window_read_key,   window_key_waiting, window_set_video_mode,
    window_wait_retrace,  window_scan_out,   window_close,
};

bool is_real_video_driver(const char* name)
{
    return name != nullptr && std::strcmp(name, "dummy") != 0 && std::strcmp(name, "offscreen") != 0;
}

bool is_set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// SDL's own handlers would turn SIGINT and SIGTERM into a quit event whenever it
// pleased; the program takes them itself. On X11 alone SDL goes straight to it,
// without asking for a Wayland compositor first (and saying so on stderr).
void set_sdl_hints()
{
    if (is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY") && !is_set("SDL_VIDEODRIVER")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");   // the retrace clock paces the frames
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
}

// When no display answers, SDL falls back to drivers that draw nowhere; the
// program would then wait for keys from a window nobody can see.
bool on_a_display()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (is_real_video_driver(driver)) {
        return true;
    }
    SDL_SetError("no display answers (SDL fell back to its %s driver)", driver != nullptr ? driver : "no");
    return false;
}

bool create_window()
{
    SDL_Rect usable = {0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    int32_t width = 0;
    int32_t height = 0;
    default_window_size(usable.w, usable.h, width, height);
    pc.window = SDL_CreateWindow("Tumbleton", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (pc.window == nullptr) {
        return false;
    }
    SDL_SetWindowMinimumSize(pc.window, MINIMUM_WIDTH, MINIMUM_HEIGHT);
    pc.renderer = SDL_CreateRenderer(pc.window, -1, 0);
    if (pc.renderer == nullptr) {
        return false;
    }
    pc.frame_texture = SDL_CreateTexture(pc.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         SCREEN_WIDTH, SCREEN_HEIGHT);
    if (pc.frame_texture == nullptr) {
        return false;
    }
    SDL_SetTextureScaleMode(pc.frame_texture, SDL_ScaleModeNearest);
    return true;
}

bool start_signal_watch()
{
    signal_event = SDL_RegisterEvents(1);
    if (signal_event == static_cast<uint32_t>(-1)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(signal_lock);
        sdl_running = true;
    }
    std::thread(signal_watch).detach();
    return true;
}

}  // namespace

bool window_display_available()
{
    if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY")) {
        return false;
    }
    // A display that answers stays open for window_open. Closing it and opening
    // it again costs a second connection, and an X server with no other client
    // (Xvfb) resets as the first one leaves and may turn the second away.
    set_sdl_hints();
    block_quit_signals();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && is_real_video_driver(SDL_GetCurrentVideoDriver())) {
        return true;
    }
    SDL_Quit();
    unblock_quit_signals();
    return false;
}

const platform_backend* window_open(int argc, char** argv)
{
    if (argc > 1) {
        std::fprintf(stderr, "tumbleton: the window platform takes no options ('%s')\n", argv[1]);
        close_sdl();   // the display the availability check opened
        unblock_quit_signals();
        return nullptr;
    }
    if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "tumbleton: cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
        return nullptr;
    }
    set_sdl_hints();
    block_quit_signals();
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !on_a_display() || !create_window() || !start_signal_watch()) {
        std::fprintf(stderr, "tumbleton: cannot open a window: %s\n", SDL_GetError());
        close_sdl();
        unblock_quit_signals();
        return nullptr;
    }
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        pc.colours[i] = texture_pixel(vga_colour(static_cast<uint8_t>(i)));
    }
    text_clear(pc.text);
    pc.stale = true;
    SDL_StartTextInput();
    return &WINDOW_BACKEND;
}
