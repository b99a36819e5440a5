// The window: the frame (or the 80 x 25 text screen) scaled into its box by
// pc/scaler, by the --scale modes as the SDL window does, and sent to the window
// with StretchDIBits at one to one; black bars around it. Frames wait on a
// high-resolution waitable timer (Sleep is about 15.6 ms coarse), messages
// are handled while waiting. Closing the window, Esc, or the session ending
// end the program; Ctrl+C in its console ends it by pc/ending_signals.
#include "backends/win32/win32_backend.h"

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/win32/win32_keys.h"
#include "files/png_file.h"
#include "files/replace_file.h"
#include "pc/key_queue.h"
#include "pc/pc.h"
#include "pc/platform.h"
#include "pc/retrace_clock.h"
#include "pc/scaler.h"
#include "pc/shown_screen.h"
#include "pc/text_screen.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"

// mingw-w64 10's headers lack it (Windows 10 1803 and later).
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x2
#endif

namespace {

constexpr wchar_t CLASS_NAME[] = L"Tumbleton";
// The largest number that four digits hold, as save_screen numbers its files with %04d.
constexpr int32_t SCREENSHOTS_MAX = 9999;

// The window procedure gets no pointer of ours, so it and the backend table's functions share this
// one object. Windows calls the procedure on the thread that made the window, inside
// DispatchMessageW or calls such as ShowWindow, so nothing here is locked.
struct win32_pc {
    window_settings settings;
    HWND window = nullptr;
    HANDLE timer = nullptr;
    key_queue keys;
    shown_screen screen;
    // One 0x00RRGGBB value for each palette index, filled once in win32_open before the first
    // show_screen.
    uint32_t colours[VGA_COLOURS];
    uint32_t text_pixels[TEXT_PIXEL_WIDTH * TEXT_PIXEL_HEIGHT];
    // Set by the first retrace wait and not cleared after it. It decides how a request to quit is
    // met and whether win32_key_waiting draws.
    bool in_frame_loop = false;
    // Once set, keys and characters are no longer queued, so nothing follows the Esc that
    // quit_requested pushes.
    bool quitting = false;
    bool fullscreen = false;
    WINDOWPLACEMENT placement{};
    // WM_CHAR brings UTF-16 units, so a character above U+FFFF comes as two messages and its first
    // half has to outlive one call.
    uint32_t high_surrogate = 0;
    // The scaled picture and its taps, made again when the box changes.
    picture_box box{0, 0, 0, 0};
    // fit_box tells the graphics picture from the text picture by this width alone, so the two
    // have to differ in width.
    int32_t source_width = 0;
    std::vector<scale_tap> columns, rows;
    std::vector<uint32_t> scaled, scratch;
};

win32_pc pc;

// Red 255, green 128, blue 0 gives 0xFF8000. On a little-endian machine the bytes lie as blue,
// green, red, zero, which is the order a 32-bit BI_RGB bitmap wants.
uint32_t pixel_of(rgb_colour colour)
{
    return static_cast<uint32_t>(colour.r) << 16 | static_cast<uint32_t>(colour.g) << 8 | colour.b;
}

// GetKeyState tells the keys as they were when the message now handled was sent, and a negative
// value means held. The right Alt is not reported as KEY_ALT, and while it is down Ctrl is not
// reported either, so AltGr alone gives 0.
uint32_t held_modifiers()
{
    uint32_t modifiers = 0;
    const bool alt_gr = GetKeyState(VK_RMENU) < 0;
    if (GetKeyState(VK_SHIFT) < 0) {
        modifiers |= KEY_SHIFT;
    }
    if (GetKeyState(VK_CONTROL) < 0 && !alt_gr) {   // AltGr sends a left Ctrl too
        modifiers |= KEY_CTRL;
    }
    if (GetKeyState(VK_LMENU) < 0) {
        modifiers |= KEY_ALT;
    }
    return modifiers;
}

// The box in the client area and the taps for a picture this wide and high.
void fit_box(int32_t width, int32_t height)
{
    RECT client;
    GetClientRect(pc.window, &client);
    const picture_box box = place_picture(pc.settings.scale, client.right, client.bottom);
    // This runs for every picture shown, so the taps and buffers are kept while neither the box
    // nor the source changes.
    if (box.width == pc.box.width && box.height == pc.box.height && box.x == pc.box.x && box.y == pc.box.y &&
        width == pc.source_width) {
        return;
    }
    pc.box = box;
    pc.source_width = width;
    pc.columns.assign(static_cast<size_t>(box.width), {});
    pc.rows.assign(static_cast<size_t>(box.height), {});
    const bool sharp = pc.settings.scale == scale_mode::sharp;
    (sharp ? sharp_taps : nearest_taps)(width, box.width, pc.columns.data());
    (sharp ? sharp_taps : nearest_taps)(height, box.height, pc.rows.data());
    pc.scaled.assign(static_cast<size_t>(box.width) * static_cast<size_t>(box.height), 0);
    // Room for two rows of the box and two of the source: a box 960 wide and a picture 320 wide
    // give 2 * 1280 = 2560 values.
    pc.scratch.assign(2 * static_cast<size_t>(box.width + width), 0);
    InvalidateRect(pc.window, nullptr, FALSE);   // the bars too
}

// Source and target have the same size, so GDI does no scaling. It needs pc.scaled to hold
// box.width * box.height pixels; at 32 bits a pixel the rows need no padding.
void send_picture(HDC device)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pc.box.width;
    info.bmiHeader.biHeight = -pc.box.height;   // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(device, pc.box.x, pc.box.y, pc.box.width, pc.box.height, 0, 0, pc.box.width, pc.box.height,
                  pc.scaled.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void draw_bars(HDC device)
{
    RECT client;
    GetClientRect(pc.window, &client);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The top and bottom bars take the full width and the side bars only the height between them,
    // so none overlap. With a client area of 1000 x 600 and a box of 800 x 600 at (100, 0), the
    // first two are empty and the sides cover 0 to 100 and 900 to 1000.
    const RECT bars[] = {
        {0, 0, client.right, pc.box.y},
        {0, pc.box.y + pc.box.height, client.right, client.bottom},
        {0, pc.box.y, pc.box.x, pc.box.y + pc.box.height},
        {pc.box.x + pc.box.width, pc.box.y, client.right, pc.box.y + pc.box.height},
    };
    for (const RECT& bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top) {
            FillRect(device, &bar, black);
        }
    }
}

// Draws straight to the window rather than waiting for WM_PAINT. The scaled pixels stay in
// pc.scaled, from which WM_PAINT sends them again without scaling.
void show_screen()
{
    pc.screen.stale = false;
    if (pc.screen.graphics) {
        fit_box(SCREEN_WIDTH, SCREEN_HEIGHT);
        if (pc.box.width > 0 && pc.box.height > 0) {
            scale_indexed_picture(vga_frame_memory_contents(), pc.colours, SCREEN_WIDTH, pc.columns.data(),
                                  pc.box.width, pc.rows.data(), pc.box.height,
                                  reinterpret_cast<uint8_t*>(pc.scaled.data()), pc.box.width * 4, pc.scratch.data());
        }
    } else {
        // The text is first drawn at its own size into text_pixels, then scaled like any picture.
        text_render(pc.screen.text, 1, 1, pc.colours[TEXT_COLOUR], pc.colours[0], reinterpret_cast<uint8_t*>(pc.text_pixels),
                    TEXT_PIXEL_WIDTH * 4);
        fit_box(TEXT_PIXEL_WIDTH, TEXT_PIXEL_HEIGHT);
        if (pc.box.width > 0 && pc.box.height > 0) {
            scale_picture(pc.text_pixels, TEXT_PIXEL_WIDTH, pc.columns.data(), pc.box.width, pc.rows.data(),
                          pc.box.height, reinterpret_cast<uint8_t*>(pc.scaled.data()), pc.box.width * 4,
                          pc.scratch.data());
        }
    }
    // A minimised window has an empty client area, so there may be nothing to send.
    if (pc.box.width > 0 && pc.box.height > 0) {
        HDC device = GetDC(pc.window);
        send_picture(device);
        ReleaseDC(pc.window, device);
    }
}

// Print Screen: the next free tumbleton-NNNN.png in the settings' folder, never
// over a file that exists (replace_file's keeping mode).
void save_screen()
{
    if (!pc.screen.graphics) {
        std::fprintf(stderr, "tumbleton: Print Screen saves the graphics screen; the text screen is not saved\n");
        return;
    }
    const std::string& folder = pc.settings.screenshot_dir;
    // Made once, before the search for a name, from the frame memory itself: the window's size and
    // scaling do not show in the file.
    const std::vector<uint8_t> png = png_of_frame(vga_frame_memory_contents());
    std::string error;
    // The search starts from 1 each time and so fills gaps: with 0001 and 0003 taken, the next
    // file is 0002.
    for (int32_t number = 1; number <= SCREENSHOTS_MAX; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "tumbleton-%04d.png", static_cast<int>(number));
        const std::string path = folder.empty() ? std::string(name) : folder + "\\" + name;
        if (replace_file_contents(path.c_str(), png.data(), png.size(), error, replace_mode::keep_existing)) {
            std::fprintf(stderr, "tumbleton: screen saved to %s\n", path.c_str());
            return;
        }
        // Only a name already taken moves on to the next number; any other error would meet each
        // number alike. errno is read before another call can change it.
        if (errno != EEXIST) {
            break;
        }
    }
    std::fprintf(stderr, "tumbleton: cannot save the screen: %s\n", error.c_str());
}

// Alt+Enter: the whole monitor without a frame, and back to the window as it was.
void toggle_fullscreen()
{
    const LONG_PTR style = GetWindowLongPtrW(pc.window, GWL_STYLE);
    if (!pc.fullscreen) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        pc.placement.length = sizeof pc.placement;
        // Saved before the style and size change, or the way back would lead to the fullscreen
        // rectangle.
        GetWindowPlacement(pc.window, &pc.placement);
        GetMonitorInfoW(MonitorFromWindow(pc.window, MONITOR_DEFAULTTOPRIMARY), &monitor);
        SetWindowLongPtrW(pc.window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
        SetWindowPos(pc.window, HWND_TOP, monitor.rcMonitor.left, monitor.rcMonitor.top,
                     monitor.rcMonitor.right - monitor.rcMonitor.left, monitor.rcMonitor.bottom - monitor.rcMonitor.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(pc.window, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
        SetWindowPlacement(pc.window, &pc.placement);
        // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE. The call is there for
        // SWP_FRAMECHANGED, which makes Windows work out the frame again after the style change.
        SetWindowPos(pc.window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    pc.fullscreen = !pc.fullscreen;
    pc.screen.stale = true;
}

// In the frame loop the demo is asked to leave by Esc, so that it ends as it
// always does; before it, the program ends here.
void quit_requested()
{
    if (pc.quitting) {
        return;
    }
    pc.quitting = true;
    if (pc.in_frame_loop) {
        // Keys typed ahead are dropped so that Esc is the next one the demo reads.
        key_queue_clear(pc.keys);
        key_queue_push(pc.keys, KEY_ESC);
        return;
    }
    std::fflush(stdout);
    std::exit(0);
}

void key_down(WPARAM key, LPARAM details)
{
    // Bits 16 to 23 of the message's details are the scan code, bit 24 marks an extended key, and
    // bit 30 says the key was already down.
    const uint32_t scan_code = (static_cast<uint32_t>(details) >> 16) & 0xFF;
    const bool extended = (details & (1 << 24)) != 0;
    const uint32_t modifiers = held_modifiers();
    // Checked before quitting, so the switch still works while the demo leaves, and the Enter
    // never reaches the key queue.
    if (key == VK_RETURN && (modifiers & KEY_ALT) != 0) {
        if ((details & (1 << 30)) == 0) {   // not a repeat
            toggle_fullscreen();
        }
        return;
    }
    if (pc.quitting) {
        return;
    }
    const win32_key_codes codes = win32_key_down(scan_code, extended, modifiers, (GetKeyState(VK_NUMLOCK) & 1) != 0);
    if (codes.count > 0) {
        // One key press can stand for several codes; they are handed to the queue in a single
        // call.
        key_queue_push(pc.keys, codes.code, codes.count);
    }
}

// Takes the WM_CHAR messages that TranslateMessage makes from key presses. A code is queued only
// when win32_character returns 1.
void character(WPARAM unit, LPARAM details)
{
    const uint32_t scan_code = (static_cast<uint32_t>(details) >> 16) & 0xFF;
    const bool extended = (details & (1 << 24)) != 0;
    uint8_t code = 0;
    if (!pc.quitting && win32_character(static_cast<uint32_t>(unit), scan_code, extended, held_modifiers(),
                                        pc.high_surrogate, &code) == 1) {
        key_queue_push(pc.keys, code);
    }
}

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    // Handled here because DefWindowProcW would destroy the window at once, with the demo still
    // drawing to it.
    case WM_CLOSE:
        quit_requested();
        return 0;
    case WM_ENDSESSION:
        // Zero means that the session is not ending after all.
        if (w != 0) {
            quit_requested();
            std::exit(0);   // the session does not wait for the frame loop
        }
        return 0;
    case WM_KEYDOWN:
    // Not passed on to DefWindowProcW, so F10 or Alt does not put the window into its menu mode.
    case WM_SYSKEYDOWN:
        key_down(w, l);
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (w == VK_SNAPSHOT) {   // Windows sends Print Screen's key-up alone
            save_screen();
        }
        return 0;
    case WM_CHAR:
        character(w, l);
        return 0;
    case WM_SYSCHAR:
        return 0;   // Alt+key: no menu beep
    case WM_SIZE:
        // Only marked here: the next frame, or the next look for a key outside the frame loop,
        // draws at the new size.
        pc.screen.stale = true;
        return 0;
    case WM_ERASEBKGND:
        return 1;   // the bars are drawn with the picture
    // BeginPaint also marks the window as painted; without it WM_PAINT would keep coming. Before
    // the first picture the box is 0 x 0 at (0, 0), so the bottom bar alone blackens the whole
    // client area.
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC device = BeginPaint(window, &paint);
        draw_bars(device);
        if (pc.box.width > 0 && !pc.scaled.empty()) {
            send_picture(device);
        }
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

// Empties the queue completely. The waits elsewhere rely on this, as WaitMessage and
// MsgWaitForMultipleObjects do not wake for messages that were already seen and left there.
void handle_messages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool create_window()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = on_message;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hIcon = LoadIconW(instance, L"TUMBLETON");
    window_class.lpszClassName = CLASS_NAME;
    if (RegisterClassExW(&window_class) == 0) {
        return false;
    }
    int32_t width = pc.settings.width;
    int32_t height = pc.settings.height;
    // A width of 0 means no size was asked for; the default then comes from the desktop without
    // its taskbar.
    if (width == 0) {
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        default_window_size(work.right - work.left, work.bottom - work.top, width, height);
    }
    // The size meant is that of the client area, so the frame and title bar are added around it.
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    pc.window = CreateWindowExW(0, CLASS_NAME, L"Tumbleton", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (pc.window == nullptr) {
        return false;
    }
    ShowWindow(pc.window, SW_SHOW);
    if (pc.settings.fullscreen) {
        // After ShowWindow, so that the placement saved for the way back is that of a visible
        // window.
        toggle_fullscreen();
    }
    return true;
}

// The backend table.

void win32_console_write(const char* text, size_t length)
{
    shown_screen_write(pc.screen, text, length);
}

// Draws before it sleeps, or text written just before the wait would stay unseen. Each pass
// handles all messages and then looks at the queue again, as most messages bring no key.
uint8_t win32_read_key()
{
    while (key_queue_empty(pc.keys)) {
        if (pc.screen.stale) {
            show_screen();
        }
        WaitMessage();
        handle_messages();
    }
    return key_queue_pop(pc.keys);
}

bool win32_key_waiting()
{
    handle_messages();
    // In the frame loop win32_scan_out draws anyway, so a resize costs no extra picture there.
    if (pc.screen.stale && !pc.in_frame_loop) {
        show_screen();
    }
    return !key_queue_empty(pc.keys);
}

void win32_set_video_mode(uint8_t mode)
{
    shown_screen_set_mode(pc.screen, mode);
    show_screen();
}

// Until the next retrace, handling the window's messages meanwhile.
void win32_wait_retrace()
{
    pc.in_frame_loop = true;
    const auto now = std::chrono::steady_clock::now();
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next_retrace(pc.screen.mode_set_at, now) - now);
    LARGE_INTEGER due;
    // A negative time is relative: 5,000,000 ns become -50,000. At least 1 is kept because a wait
    // under 100 ns would round to 0, which is an absolute time.
    due.QuadPart = -std::max<int64_t>(wait.count() / 100, 1);   // relative, in 100 ns
    // Without a timer, Sleep takes whole milliseconds, rounded down (14.2 ms become 14), and
    // messages wait until it is over.
    if (pc.timer == nullptr || !SetWaitableTimer(pc.timer, &due, 0, nullptr, nullptr, FALSE)) {
        Sleep(static_cast<DWORD>(wait.count() / 1000000));
        handle_messages();
        return;
    }
    // WAIT_OBJECT_0 + 1 means messages came and the timer is still running; the timer, or a failed
    // wait, ends the loop.
    while (MsgWaitForMultipleObjects(1, &pc.timer, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        handle_messages();
    }
    // Takes what arrived together with the timer, so that a key pressed by then is queued before
    // the frame starts.
    handle_messages();
}

// The pointer is not used: show_screen reads the frame memory itself.
void win32_scan_out(const uint8_t*)
{
    show_screen();
}

int win32_close(int status)
{
    if (pc.timer != nullptr) {
        CloseHandle(pc.timer);
    }
    DestroyWindow(pc.window);
    pc.window = nullptr;
    return status;
}

const platform_backend WIN32_BACKEND = {
    win32_console_write, win32_read_key,   win32_key_waiting, win32_set_video_mode,
    win32_wait_retrace,  win32_scan_out,   win32_close,
};

}  // namespace

bool win32_desktop_available()
{
    return GetDesktopWindow() != nullptr;
}

const platform_backend* win32_open(const window_settings& settings)
{
    pc.settings = settings;
    // Has to come before the window is made, as create_window measures the work area and sizes the
    // window in pixels.
    SetProcessDPIAware();   // the picture's pixels are the screen's, not stretched by Windows
    if (!create_window()) {
        std::fprintf(stderr, "tumbleton: cannot open a window: error %lu\n", GetLastError());
        return nullptr;
    }
    pc.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (pc.timer == nullptr) {   // before Windows 10 1803: the plain timer
        // If this fails too, the timer stays null and win32_wait_retrace falls back on Sleep.
        pc.timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    }
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        pc.colours[i] = pixel_of(vga_colour(static_cast<uint8_t>(i)));
    }
    text_clear(pc.screen.text);
    // Makes the first wait for a key draw the screen even if no text was written.
    pc.screen.stale = true;
    return &WIN32_BACKEND;
}
