// The PC as a web page: the text screen and the mode-13h frame drawn by the
// page's script, the keyboard from its key events. The program's blocking key
// reads and retrace waits suspend it (emscripten's ASYNCIFY) until the page's
// timer or a key wakes it, so the program runs the same code as everywhere.
#include <emscripten.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "files/gif_file.h"
#include "files/png_file.h"
#include "backends/browser/browser_backend.h"
#include "backends/browser/browser_keys.h"
#include "pc/backend.h"
#include "pc/key_log.h"
#include "pc/key_queue.h"
#include "pc/key_script.h"
#include "pc/pc.h"
#include "pc/vga_palette.h"
#include "pc/retrace_clock.h"
#include "pc/text_screen.h"
#include "raster/surface.h"

namespace {

// What the page shows: the text screen (640 x 400) or the frame (320 x 200), as
// RGBA pixels for the canvas (R in the lowest byte of each word, as the
// little-endian memory lays it out), with a serial number that changes with it.
struct shown_screen {
    uint32_t rgba[TEXT_PIXEL_WIDTH * TEXT_PIXEL_HEIGHT];
    int32_t width;
    int32_t height;
    uint32_t serial;
};

struct browser_pc {
    text_screen text;
    bool graphics;
    bool running;   // from the start of the program to its close
    bool waited;    // it waited for a key since the last frame it presented
    key_queue keys;
    retrace_time mode_set_at;
    uint32_t colours[VGA_COLOURS];   // the default palette as RGBA words
    uint8_t last_frame[FRAME_BYTES];
    uint64_t frames_presented;
    uint64_t frames_distinct;   // presented frames that differ from the one before
    gif_recording* gif;
    uint64_t gif_frames;
    char* gif_bytes;
    size_t gif_length;
    std::FILE* gif_stream;
    std::string gif_error;
    std::vector<uint8_t> export_bytes;   // the last PNG, GIF or key script handed to the page
    std::vector<uint32_t> checksums;     // each presented frame's, as --trace gives them
    // A link's key script: played from the start of the next run, at the
    // program's speed, until it is used up; the keyboard is the visitor's after.
    key_script script;
    bool script_armed;
    bool replaying;
    key_feed feed;
    std::vector<char> script_text;
    std::string script_error;
};

shown_screen shown;
browser_pc pc;

// Suspends the program until the page's clock reaches when_ms
// (performance.now()): a timer wakes it.
EM_JS(void, browser_sleep_until, (double when_ms), {
    Asyncify.handleSleep(function(wake_up) {
        setTimeout(function() {
            var started = performance.now();
            wake_up();
            var stats = Module.tumbletonStats;
            if (stats) {
                stats.busyMs += performance.now() - started;
                stats.wakes++;
            }
        }, Math.max(0, when_ms - performance.now()));
    });
});

// Suspends the program until the page hands it a key.
EM_JS(void, browser_wait_for_key, (), {
    Asyncify.handleSleep(function(wake_up) { Module.tumbletonKeyWaiter = wake_up; });
});

EM_JS(void, browser_tell_page, (int what), {
    if (Module.tumbletonEvent) Module.tumbletonEvent(what);
});

constexpr int PAGE_ENDED = 1;
constexpr int PAGE_MODE = 2;
constexpr int PAGE_WAITING = 3;   // for a key, none being queued
constexpr int PAGE_FRAMES = 4;    // the first frame presented after a wait
constexpr int PAGE_HANDED_OVER = 5;   // a link's keys have played: the keyboard is the visitor's

uint32_t rgba_word(rgb_colour colour)
{
    return 0xFF000000u | static_cast<uint32_t>(colour.b) << 16 | static_cast<uint32_t>(colour.g) << 8 | colour.r;
}

void show_text()
{
    text_render(pc.text, 1, 1, pc.colours[TEXT_COLOUR], pc.colours[0], reinterpret_cast<uint8_t*>(shown.rgba),
                TEXT_PIXEL_WIDTH * 4);
    shown.width = TEXT_PIXEL_WIDTH;
    shown.height = TEXT_PIXEL_HEIGHT;
    ++shown.serial;
}

void show_frame(const uint8_t* frame)
{
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        shown.rgba[i] = pc.colours[frame[i]];
    }
    shown.width = SCREEN_WIDTH;
    shown.height = SCREEN_HEIGHT;
    ++shown.serial;
}

void gif_close_stream()
{
    if (pc.gif_stream != nullptr) {
        std::fclose(pc.gif_stream);
        pc.gif_stream = nullptr;
    }
    std::free(pc.gif_bytes);
    pc.gif_bytes = nullptr;
    pc.gif_length = 0;
}

// The backend table.

void browser_console_write(const char* text, size_t length)
{
    text_write(pc.text, text, length);
    if (!pc.graphics) {
        show_text();
    }
}

// Whether the link's keys are still playing; the first look that finds them
// used up hands the keyboard over, with nothing the visitor typed meanwhile.
bool still_replaying()
{
    if (pc.replaying && feed_used_up(pc.feed)) {
        pc.replaying = false;
        key_queue_clear(pc.keys);
        browser_tell_page(PAGE_HANDED_OVER);
    }
    return pc.replaying;
}

uint8_t browser_read_key()
{
    if (still_replaying()) {
        return feed_read_key(pc.feed);
    }
    while (key_queue_empty(pc.keys)) {
        pc.waited = true;
        browser_tell_page(PAGE_WAITING);
        browser_wait_for_key();
    }
    return key_queue_pop(pc.keys);
}

bool browser_key_waiting()
{
    if (still_replaying()) {
        return feed_key_waiting(pc.feed);
    }
    return !key_queue_empty(pc.keys);
}

// Text mode comes back with the text screen as the program left it, the help
// still on it, as the terminal's main screen does.
void browser_set_video_mode(uint8_t mode)
{
    pc.graphics = mode == VIDEO_MODE_GRAPHICS;
    pc.mode_set_at = std::chrono::steady_clock::now();
    if (pc.graphics) {
        show_frame(vga_frame_memory_contents());
    } else {
        show_text();
    }
    browser_tell_page(PAGE_MODE);
}

// steady_clock is the page's performance.now(). A timer may fire a little
// early by that clock; the wait goes on until the retrace has really begun.
void browser_wait_retrace()
{
    retrace_time now = std::chrono::steady_clock::now();
    const retrace_time at = next_retrace(pc.mode_set_at, now);
    while (now < at) {
        const double wait_ms = std::chrono::duration<double, std::milli>(at - now).count();
        browser_sleep_until(emscripten_get_now() + wait_ms);
        now = std::chrono::steady_clock::now();
    }
}

void browser_scan_out(const uint8_t* frame_memory)
{
    ++pc.frames_presented;
    pc.checksums.push_back(frame_checksum(frame_memory));
    if (pc.replaying) {
        feed_frame_presented(pc.feed);
    }
    if (pc.waited || pc.frames_presented == 1) {
        pc.waited = false;
        browser_tell_page(PAGE_FRAMES);
    }
    if (std::memcmp(frame_memory, pc.last_frame, FRAME_BYTES) != 0 || pc.frames_presented == 1) {
        ++pc.frames_distinct;
        std::memcpy(pc.last_frame, frame_memory, FRAME_BYTES);
    }
    show_frame(frame_memory);
    if (pc.gif != nullptr) {
        ++pc.gif_frames;
        if (!gif_add_frame(pc.gif, frame_memory, pc.gif_error)) {
            gif_abandon(pc.gif);
            pc.gif = nullptr;
            gif_close_stream();
        }
    }
}

int browser_close(int status)
{
    pc.running = false;
    browser_tell_page(PAGE_ENDED);
    return status;
}

const platform_backend BROWSER_BACKEND = {
    browser_console_write, browser_read_key,  browser_key_waiting, browser_set_video_mode,
    browser_wait_retrace,  browser_scan_out, browser_close,
};

}  // namespace

const platform_backend* browser_open()
{
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        pc.colours[i] = rgba_word(vga_colour(static_cast<uint8_t>(i)));
    }
    text_clear(pc.text);
    pc.graphics = false;
    key_queue_clear(pc.keys);
    pc.frames_presented = 0;
    pc.frames_distinct = 0;
    pc.running = true;
    pc.waited = false;
    pc.checksums.clear();
    pc.replaying = pc.script_armed;
    pc.script_armed = false;
    pc.feed = start_key_feed(pc.script);
    key_log_start(-1);
    show_text();
    return &BROWSER_BACKEND;
}

bool browser_available()
{
    return true;
}

// What the page calls.
extern "C" {

// The page writes a keydown's KeyboardEvent.code and .key here, in UTF-8, each
// ending in a 0: it cannot use the program's stack while the program is suspended.
constexpr int32_t KEY_TEXT_BYTES = 64;
char key_text[2][KEY_TEXT_BYTES];

// The command line the page runs the program with: its name alone.
EMSCRIPTEN_KEEPALIVE char** browser_argv()
{
    static char name[] = "tumbleton";
    static char* argv[] = {name, nullptr};
    return argv;
}

EMSCRIPTEN_KEEPALIVE char* browser_key_text()
{
    return key_text[0];
}

// A keydown: 0 when the browser keeps it, 1 when the program takes it, 2 for
// Print Screen (the page then asks for the PNG), 3 for Alt+Enter (full screen).
EMSCRIPTEN_KEEPALIVE int browser_key(uint32_t modifiers)
{
    key_text[0][KEY_TEXT_BYTES - 1] = 0;
    key_text[1][KEY_TEXT_BYTES - 1] = 0;
    browser_key_result result = translate_browser_key(key_text[0], key_text[1], modifiers);
    switch (result.action) {
    case browser_key_action::codes:
        if (!pc.running) {
            return 0;   // no program to read it: the browser's again (F5, Ctrl+R...)
        }
        key_queue_push(pc.keys, result.code, result.count);
        return 1;
    case browser_key_action::save_screen:
        return 2;
    case browser_key_action::toggle_fullscreen:
        return 3;
    case browser_key_action::browser:
        break;
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE const uint32_t* browser_screen_pixels()
{
    return shown.rgba;
}

EMSCRIPTEN_KEEPALIVE int browser_screen_width()
{
    return shown.width;
}

EMSCRIPTEN_KEEPALIVE int browser_screen_height()
{
    return shown.height;
}

EMSCRIPTEN_KEEPALIVE uint32_t browser_screen_serial()
{
    return shown.serial;
}

// The text screen's 80 x 25 cells, row by row, as code page 437 codes (also
// while the graphics screen is shown: the text screen keeps them).
EMSCRIPTEN_KEEPALIVE const uint8_t* browser_text_cells()
{
    return &pc.text.cells[0][0];
}

EMSCRIPTEN_KEEPALIVE int browser_in_graphics()
{
    return pc.graphics ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double browser_frames_presented()
{
    return static_cast<double>(pc.frames_presented);
}

EMSCRIPTEN_KEEPALIVE double browser_frames_distinct()
{
    return static_cast<double>(pc.frames_distinct);
}

// The graphics screen as a PNG; its bytes at browser_export_data. 0 in text mode.
EMSCRIPTEN_KEEPALIVE int browser_make_png()
{
    if (!pc.graphics) {
        return 0;
    }
    pc.export_bytes = png_of_frame(vga_frame_memory_contents());
    return static_cast<int>(pc.export_bytes.size());
}

EMSCRIPTEN_KEEPALIVE const uint8_t* browser_export_data()
{
    return pc.export_bytes.data();
}

// Starts recording the presented frames as a GIF. False when it cannot.
EMSCRIPTEN_KEEPALIVE int browser_gif_start()
{
    if (pc.gif != nullptr) {
        return 1;
    }
    pc.gif_stream = open_memstream(&pc.gif_bytes, &pc.gif_length);
    if (pc.gif_stream == nullptr) {
        return 0;
    }
    pc.gif = gif_begin(pc.gif_stream, pc.gif_error);
    pc.gif_frames = 0;
    if (pc.gif == nullptr) {
        gif_close_stream();
        return 0;
    }
    return 1;
}

// Ends the recording; its bytes at browser_export_data. 0 when it failed, -1
// when no frame was presented while it ran.
EMSCRIPTEN_KEEPALIVE int browser_gif_stop()
{
    if (pc.gif == nullptr) {
        return 0;
    }
    if (pc.gif_frames == 0) {
        gif_abandon(pc.gif);
        pc.gif = nullptr;
        gif_close_stream();
        return -1;
    }
    bool ok = gif_end(pc.gif, pc.gif_error);
    pc.gif = nullptr;
    std::fflush(pc.gif_stream);
    if (ok) {
        pc.export_bytes.assign(pc.gif_bytes, pc.gif_bytes + pc.gif_length);
    }
    gif_close_stream();
    return ok ? static_cast<int>(pc.export_bytes.size()) : 0;
}

// The keys read so far as a key script (pc/key_log.h); its bytes at
// browser_export_data.
EMSCRIPTEN_KEEPALIVE int browser_saved_keys()
{
    std::string text = key_log_text();
    pc.export_bytes.assign(text.begin(), text.end());
    return static_cast<int>(pc.export_bytes.size());
}

// Room for a link's script of length bytes, which the page writes there.
EMSCRIPTEN_KEEPALIVE char* browser_script_buffer(int length)
{
    pc.script_text.assign(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    return pc.script_text.data();
}

// Parses the script in browser_script_buffer by the command line's rules; the
// next run plays it. 0 when it is malformed: browser_script_error says why.
EMSCRIPTEN_KEEPALIVE int browser_load_script(int length)
{
    std::string_view text(pc.script_text.data(), static_cast<size_t>(length));
    pc.script_armed = parse_key_script(text, pc.script, pc.script_error);
    return pc.script_armed ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* browser_script_error()
{
    return pc.script_error.c_str();
}

// Each presented frame's checksum, in order (frame_checksum, as --trace prints it).
EMSCRIPTEN_KEEPALIVE const uint32_t* browser_checksums()
{
    return pc.checksums.data();
}

}  // extern "C"
