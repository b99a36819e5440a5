// The PC as an SDL window: the text screen and the mode-13h frame shown at the
// VGA's 70 Hz, the keyboard as the DOS console's key codes.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/png_file.h"
#include "files/replace_file.h"
#include "pc/ending_signals.h"
#include "backends/window/window_backend.h"
#include "pc/key_queue.h"
#include "pc/messages.h"
#include "pc/pc.h"
#include "pc/retrace_clock.h"
#include "pc/shown_screen.h"
#include "pc/vga_palette.h"
#include "backends/window/sdl_keys.h"
#include "pc/picture_box.h"
#include "backends/window/presentation.h"
#include "pc/text_screen.h"
#include "settings/window_settings.h"
#include "raster/surface.h"
#include "scene/picture.h"

namespace {

constexpr uint32_t POINTER_REST_MS = 2000;  // a still pointer in a window hides after this
constexpr int32_t ICON_SCALE = 4;           // the picture's 16 x 16 as a 64 x 64 icon

struct window_pc {
    SDL_Window* window;
    window_settings settings;
    uint32_t colours[VGA_COLOURS];   // the default palette as ARGB pixels
    uint32_t text_pixels[TEXT_PIXEL_WIDTH * TEXT_PIXEL_HEIGHT];
    shown_screen screen;
    bool oversized;       // the window is larger than the presentation takes
    bool pointer_shown;
    uint32_t pointer_moved_at;
    bool in_frame_loop;   // from the first retrace wait on
    bool quitting;        // an Esc is on its way to the program
    uint16_t key_modifiers;
    key_queue keys;
};

window_pc pc;

// Signals are taken by one thread with sigwait, which hands them to the event
// loop as an SDL event: SDL cannot be called from a signal handler. It watches
// from the moment they are blocked, before SDL starts, so that a signal ends the
// program at any moment of its start (a display that does not answer).
sigset_t quit_signals;        // set before any thread starts, then only read
std::mutex signal_lock;
bool sdl_running = false;     // under signal_lock
int caught_signal = 0;        // under signal_lock
bool watch_ending = false;    // under signal_lock: the watching thread is to return
pthread_t watcher;
bool watching = false;
uint32_t signal_event = 0;
sigset_t signals_before;
bool quit_signals_blocked = false;
int ending_signal = 0;        // the signal the program is ending for

uint32_t texture_pixel(rgb_colour colour)
{
    return 0xFF000000u | static_cast<uint32_t>(colour.r) << 16 | static_cast<uint32_t>(colour.g) << 8 | colour.b;
}

void show_frame(const uint8_t* frame)
{
    if (pc.oversized) {
        return;
    }
    presentation_show({nullptr, frame, pc.colours, SCREEN_WIDTH, SCREEN_HEIGHT});
    pc.screen.stale = false;
}

void show_text()
{
    if (pc.oversized) {
        return;
    }
    text_render(pc.screen.text, 1, 1, pc.colours[TEXT_COLOUR], pc.colours[0], reinterpret_cast<uint8_t*>(pc.text_pixels),
                TEXT_PIXEL_WIDTH * 4);
    presentation_show({pc.text_pixels, nullptr, nullptr, TEXT_PIXEL_WIDTH, TEXT_PIXEL_HEIGHT});
    pc.screen.stale = false;
}

void show_screen()
{
    if (pc.screen.graphics) {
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
    presentation_stop();
    if (pc.window != nullptr) {
        SDL_DestroyWindow(pc.window);
    }
    pc.window = nullptr;
    SDL_Quit();
}

// The quit signals: every signal whose default ends the program and that is sent
// to the process (kill, a hang-up, a timer, a CPU limit), unless it was ignored
// when the program started. They end it the clean way, as closing the window does.
// The rest go to the thread that caused them (a fault, abort(), a write to a
// closed pipe; past the file-size limit, see below): SDL's state cannot be trusted then,
// and it needs nothing restored: full screen is the desktop's own mode, never a
// mode change, and the X server or compositor takes back the window of a
// process that has died. So those keep their default action, and the sanitizers
// their reports.
void find_quit_signals()
{
    sigemptyset(&quit_signals);
    ending_signal_list ending = ending_signals();
    for (int32_t i = 0; i < ending.count; ++i) {
        int signal_number = ending.signals[i];
        if (ending_signal_is_own(signal_number) || signal_ignored_at_start(signal_number)) {
            continue;
        }
        sigaddset(&quit_signals, signal_number);
    }
}

// A write past the file-size limit (ulimit -f) fails with EFBIG, which the
// program and its libraries (X's, SDL's, the GL driver's caches) report or
// live with; the signal the kernel sends with it would end the program in the
// middle of a frame. So the kernel's own SIGXFSZ, which names this process as
// its sender, is let go; one sent by kill ends the program as before.
void on_file_size_signal(int signal_number, siginfo_t* info, void*)
{
    if (info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) {
        return;
    }
    end_by_signal(signal_number);
}

void catch_file_size_signal()
{
    if (signal_ignored_at_start(SIGXFSZ)) {
        return;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = on_file_size_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

void* signal_watch(void*);

// Blocked before SDL starts any thread, so that every thread it starts has them
// blocked too and only the watching thread takes them.
void block_quit_signals()
{
    if (quit_signals_blocked) {
        return;
    }
    catch_file_size_signal();   // kept to the end: a thread may hold one pending
    find_quit_signals();
    pthread_sigmask(SIG_BLOCK, &quit_signals, &signals_before);
    quit_signals_blocked = true;
    watching = !sigisemptyset(&quit_signals) && pthread_create(&watcher, nullptr, signal_watch, nullptr) == 0;
}

// The watching thread is woken by a signal of its set that this thread sends
// it, and returns; the signals go back to the mask they had.
void unblock_quit_signals()
{
    if (!quit_signals_blocked) {
        return;
    }
    if (watching) {
        int wake = 1;
        while (sigismember(&quit_signals, wake) != 1) {
            ++wake;
        }
        {
            std::lock_guard<std::mutex> hold(signal_lock);
            watch_ending = true;
        }
        pthread_kill(watcher, wake);
        pthread_join(watcher, nullptr);
        watch_ending = false;
        watching = false;
    }
    pthread_sigmask(SIG_SETMASK, &signals_before, nullptr);
    quit_signals_blocked = false;
}

// Ends the process by the signal it was sent, as if it had never been caught.
[[noreturn]] void die_of(int signal_number)
{
    std::fflush(stdout);
    end_by_signal(signal_number);
}

// Before the window is up, and once a quit is on its way, a signal ends the
// program at once: there is nothing to give back yet, or no time to.
void* signal_watch(void*)
{
    for (;;) {
        siginfo_t info;
        int signal_number = sigwaitinfo(&quit_signals, &info);
        if (signal_number < 0) {
            continue;
        }
        std::lock_guard<std::mutex> hold(signal_lock);
        // The wake-up unblock_quit_signals sends: no other signal from this
        // process comes to this thread. One from elsewhere is acted on as ever.
        if (watch_ending && info.si_pid == getpid()) {
            return nullptr;
        }
        if (!sdl_running || caught_signal != 0) {
            die_of(signal_number);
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

// Print Screen: the next free tumbleton-NNNN.png in the settings' folder,
// written by replace_file's rules in the mode that never replaces a file, even
// one made meanwhile by someone else: a name taken by then goes on to the next.
void save_screen()
{
    if (!pc.screen.graphics) {
        std::fprintf(stderr, "tumbleton: Print Screen saves the graphics screen; the text screen is not saved\n");
        return;
    }
    const std::string& folder = pc.settings.screenshot_dir;
    const std::vector<uint8_t> png = png_of_frame(vga_frame_memory_contents());
    for (int32_t number = 1; number <= 9999; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "tumbleton-%04d.png", static_cast<int>(number));
        const std::string path = folder.empty() ? std::string(name) : folder + "/" + name;
        replacement_file file;
        std::string error;
        if (!replacement_open(path.c_str(), file, error, replace_mode::keep_existing)) {
            if (errno == EEXIST) {
                continue;
            }
            std::fprintf(stderr, "tumbleton: cannot save the screen in %s: %s\n", folder.empty() ? "." : folder.c_str(),
                         std::strerror(errno));
            return;
        }
        if (std::fwrite(png.data(), 1, png.size(), file.stream) != png.size()) {
            const int reason = errno;
            replacement_abandon(file);
            std::fprintf(stderr, "tumbleton: cannot save the screen: %s\n", std::strerror(reason));
            return;
        }
        if (replacement_commit(file, error)) {
            std::fprintf(stderr, "tumbleton: screen saved to %s\n", path.c_str());
            return;
        }
        if (errno != EEXIST) {
            std::fprintf(stderr, "tumbleton: cannot save the screen: %s\n", std::strerror(errno));
            return;
        }
    }
    std::fprintf(stderr, "tumbleton: cannot save the screen: tumbleton-0001.png to tumbleton-9999.png all exist in %s\n",
                 folder.empty() ? "." : folder.c_str());
}

bool in_fullscreen()
{
    return (SDL_GetWindowFlags(pc.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// The pointer never hides the picture in full screen; in a window it goes
// once it has been still for a moment and comes back when it moves.
void show_pointer(bool shown)
{
    if (shown != pc.pointer_shown) {
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
        pc.pointer_shown = shown;
    }
}

void pointer_moved()
{
    pc.pointer_moved_at = SDL_GetTicks();
    show_pointer(!in_fullscreen());
}

void hide_still_pointer()
{
    if (pc.pointer_shown && (in_fullscreen() || SDL_GetTicks() - pc.pointer_moved_at >= POINTER_REST_MS)) {
        show_pointer(false);
    }
}

void toggle_fullscreen()
{
    SDL_SetWindowFullscreen(pc.window, in_fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    pointer_moved();
    pc.screen.stale = true;
}

// A window made larger than the presentation can take (a window manager's
// or a script's resize) is brought back within it, and nothing is drawn
// until it is.
void check_window_size()
{
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(pc.window, &width, &height);
    const int32_t limit = presentation_maximum_side();
    pc.oversized = width > limit || height > limit;
    if (pc.oversized) {
        int window_width = 0;
        int window_height = 0;
        SDL_GetWindowSize(pc.window, &window_width, &window_height);
        // In window units, which HiDPI screens count in fewer pixels.
        int capped_width = width > limit ? static_cast<int>(int64_t{window_width} * limit / width) : window_width;
        int capped_height = height > limit ? static_cast<int>(int64_t{window_height} * limit / height) : window_height;
        SDL_SetWindowSize(pc.window, capped_width, capped_height);
    }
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
            break;
        }
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            check_window_size();
        }
        presentation_invalidate();   // exposed, resized, moved to another display...
        pc.screen.stale = true;
        break;
    case SDL_MOUSEMOTION:
        pointer_moved();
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
    shown_screen_write(pc.screen, text, length);
}

uint8_t window_read_key()
{
    while (key_queue_empty(pc.keys)) {
        if (pc.screen.stale) {
            show_screen();
        }
        hide_still_pointer();
        SDL_Event event;
        // While the pointer shows, wake now and then to hide it once it rests.
        if (SDL_WaitEventTimeout(&event, pc.pointer_shown ? 250 : -1) == 0) {
            if (!pc.pointer_shown) {
                SDL_Delay(10);   // the event queue failed; do not spin on it
            }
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
    if (pc.screen.stale && !pc.in_frame_loop) {
        show_screen();
    }
    return !key_queue_empty(pc.keys);
}

void window_set_video_mode(uint8_t mode)
{
    shown_screen_set_mode(pc.screen, mode);
    show_screen();
}

// A VGA program polls the retrace bit; here the program sleeps to the moment.
void window_wait_retrace()
{
    pc.in_frame_loop = true;
    std::this_thread::sleep_until(next_retrace(pc.screen.mode_set_at, std::chrono::steady_clock::now()));
}

void window_scan_out(const uint8_t* frame_memory)
{
    hide_still_pointer();
    show_frame(frame_memory);
}

int window_close(int status)
{
    close_sdl();
    unblock_quit_signals();
    if (ending_signal != 0) {
        die_of(ending_signal);
    }
    return status;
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

// Whether WAYLAND_DISPLAY names a socket that is there. Asked for one that is
// not, the Wayland library prints its own complaint on stderr.
bool wayland_socket_there()
{
    if (!is_set("WAYLAND_DISPLAY")) {
        return false;
    }
    std::string socket = std::getenv("WAYLAND_DISPLAY");
    if (socket[0] != '/') {
        if (!is_set("XDG_RUNTIME_DIR")) {
            return false;
        }
        socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + socket;
    }
    return access(socket.c_str(), F_OK) == 0;
}

// The display a window would open on, for messages.
std::string display_name()
{
    if (wayland_socket_there() || !is_set("DISPLAY")) {
        return std::string("Wayland display '") + std::getenv("WAYLAND_DISPLAY") + "'";
    }
    return std::string("X display '") + std::getenv("DISPLAY") + "'";
}

// SDL's own handlers would turn SIGINT and SIGTERM into a quit event whenever it
// pleased; the program takes them itself. On X11 alone SDL goes straight to it,
// without asking for a Wayland compositor first (and saying so on stderr).
void set_sdl_hints()
{
    if (is_set("DISPLAY") && !wayland_socket_there() && !is_set("SDL_VIDEODRIVER")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");   // the retrace clock paces the frames
    // The CPU path writes the window's own pixels; SDL must not put a GL
    // renderer of its own behind them.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
}

// SDL wakes its own wait for events by sending the window an event on a second
// X connection of its own, also for an event SDL queues itself, as the window's
// close; the program then destroys the window on the first connection. The X
// server may take the two connections' requests in either order, so the event
// may find no window, and Xlib's default handler would end the program for that
// as SDL closes that connection. An event for a window that is gone has nobody
// to reach: that error alone is let pass; every other is handled as before.
XErrorHandler x_errors_before = nullptr;

int on_x_error(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
        return 0;
    }
    return x_errors_before(display, error);
}

// Before SDL starts: SDL passes the errors it does not expect to the handler it
// found, and puts that one back when it quits, before it closes its connections.
void catch_x_errors()
{
    if (x_errors_before == nullptr) {
        x_errors_before = XSetErrorHandler(on_x_error);
    }
}

// What SDL needs before it starts, however it is started.
void prepare_sdl()
{
    set_sdl_hints();
    catch_x_errors();
    block_quit_signals();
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

// The program's picture as the window's icon: each cell 4 x 4 pixels, holes
// see-through.
void set_icon()
{
    const int32_t side = PICTURE_SIZE * ICON_SCALE;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) {
        return;
    }
    for (int32_t y = 0; y < side; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + y * icon->pitch);
        for (int32_t x = 0; x < side; ++x) {
            uint8_t index = picture[(y / ICON_SCALE) * PICTURE_SIZE + x / ICON_SCALE];
            row[x] = index == 0 ? 0 : texture_pixel(vga_colour(index));
        }
    }
    SDL_SetWindowIcon(pc.window, icon);
    SDL_FreeSurface(icon);
}

bool create_window()
{
    int32_t width = pc.settings.width;
    int32_t height = pc.settings.height;
    if (width == 0) {
        SDL_Rect usable = {0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(0, &usable);
        default_window_size(usable.w, usable.h, width, height);
    }
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (pc.settings.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    pc.window = SDL_CreateWindow("Tumbleton", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (pc.window == nullptr) {
        return false;
    }
    SDL_SetWindowMinimumSize(pc.window, MINIMUM_WIDTH, MINIMUM_HEIGHT);
    set_icon();
    if (!presentation_start(pc.window, pc.settings.renderer, pc.settings.scale)) {
        return false;
    }
    SDL_SetWindowMaximumSize(pc.window, presentation_maximum_side(), presentation_maximum_side());
    if (std::getenv("TUMBLETON_SHOW_RENDERER") != nullptr) {
        std::fprintf(stderr, "tumbleton: drawing on the %s (%s)\n", presentation_path(), presentation_reason().c_str());
    }
    return true;
}

// From now on the watching thread hands a signal to the event loop.
bool start_signal_watch()
{
    signal_event = SDL_RegisterEvents(1);
    if (signal_event == static_cast<uint32_t>(-1)) {
        return false;
    }
    std::lock_guard<std::mutex> hold(signal_lock);
    sdl_running = true;
    return true;
}

}  // namespace

bool window_display_available()
{
    if (!is_set("DISPLAY") && !wayland_socket_there()) {
        return false;
    }
    // A display that answers stays open for window_open. Closing it and opening
    // it again costs a second connection, and an X server with no other client
    // (Xvfb) resets as the first one leaves and may turn the second away.
    prepare_sdl();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && is_real_video_driver(SDL_GetCurrentVideoDriver())) {
        return true;
    }
    SDL_Quit();
    unblock_quit_signals();
    return false;
}

void window_release()
{
    close_sdl();
    unblock_quit_signals();
}

const platform_backend* window_open(const window_settings& settings)
{
    pc.settings = settings;
    if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "tumbleton: cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
        return nullptr;
    }
    if (!is_set("DISPLAY") && !wayland_socket_there()) {
        std::fprintf(stderr, "tumbleton: cannot open a window on %s: no such socket\n", display_name().c_str());
        return nullptr;
    }
    prepare_sdl();
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !on_a_display() || !create_window() || !start_signal_watch()) {
        std::fprintf(stderr, "tumbleton: cannot open a window on %s: %s\n", display_name().c_str(), SDL_GetError());
        close_sdl();
        unblock_quit_signals();
        return nullptr;
    }
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        pc.colours[i] = texture_pixel(vga_colour(static_cast<uint8_t>(i)));
    }
    text_clear(pc.screen.text);
    pc.screen.stale = true;
    pc.pointer_shown = true;
    pointer_moved();
    check_window_size();
    SDL_StartTextInput();
    return &WINDOW_BACKEND;
}
