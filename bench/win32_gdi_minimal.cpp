// The floor for the Windows window: a bare Win32 program that shows recorded
// frames (raw, 64,000 palette indices each, in the VGA palette) one after
// another at 70.086 Hz, and does nothing else. Each frame is scaled into a
// 32-bit picture of the box's size (nearest columns, a source row drawn once
// and copied for the rows it covers) and sent with StretchDIBits at one to
// one, as the window backend sends its picture; frames wait on a
// high-resolution waitable timer with the window's messages handled meanwhile.
// bench/win32-window.sh builds it with the mingw-w64 toolchain and compares
// tumbleton.exe's window with it under Wine.
//
//   win32_gdi_minimal FRAMES WIDTH HEIGHT [whole|full]
//
// WIDTH x HEIGHT is the client area. BOX "whole" (the default) is the pixel
// mode's box (the largest 200k rows, 4:3); "full" the largest 4:3 box, which
// the sharp mode fills.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/pc.h"
#include "pc/vga_palette.h"

// mingw-w64 10's headers lack it (Windows 10 1803 and later).
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x2
#endif

namespace {

constexpr int32_t WIDTH = 320;
constexpr int32_t HEIGHT = 200;
constexpr size_t FRAME_SIZE = static_cast<size_t>(WIDTH) * HEIGHT;
constexpr std::chrono::nanoseconds PERIOD(RETRACE_SPAN_SECONDS * 1000000000 / RETRACES_PER_SPAN);

struct box_rect {
    int32_t x, y, width, height;
};

box_rect box;
std::vector<uint32_t> picture;
bool closing = false;

int32_t width_for(int32_t height)
{
    return (height * 4 * 2 + 3) / (3 * 2);
}

// The pixel mode's 200k-row box, or (full, or when no such box fits) the
// largest 4:3 one, centred.
box_rect place_box(int32_t width, int32_t height, bool full)
{
    int32_t k = full ? 0 : height / HEIGHT;
    while (k > 0 && width_for(k * HEIGHT) > width) {
        --k;
    }
    box_rect placed{0, 0, width_for(k * HEIGHT), k * HEIGHT};
    if (k == 0) {
        placed.height = height;
        placed.width = width_for(height);
        if (placed.width > width) {
            placed.width = width;
            placed.height = (width * 3 * 2 + 4) / (4 * 2);
        }
    }
    placed.x = (width - placed.width) / 2;
    placed.y = (height - placed.height) / 2;
    return placed;
}

void send_picture(HDC device)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = box.width;
    info.bmiHeader.biHeight = -box.height;   // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(device, box.x, box.y, box.width, box.height, 0, 0, box.width, box.height, picture.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_CLOSE:
        closing = true;
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC device = BeginPaint(window, &paint);
        FillRect(device, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        send_picture(device);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

void handle_messages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The whole frames in the file; the file is closed.
std::vector<uint8_t> read_frames(std::FILE* file)
{
    std::vector<uint8_t> frames;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        frames.insert(frames.end(), block, block + got);
    }
    std::fclose(file);
    frames.resize(frames.size() / FRAME_SIZE * FRAME_SIZE);
    return frames;
}

HWND open_window(int32_t width, int32_t height)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = on_message;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.lpszClassName = L"win32_gdi_minimal";
    if (RegisterClassExW(&window_class) == 0) {
        return nullptr;
    }
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    // At the screen's right edge: tumbleton's window, at the default place, may
    // be measured beside it, and neither covers the other.
    const int32_t outer_width = outer.right - outer.left;
    HWND window = CreateWindowExW(0, L"win32_gdi_minimal", L"win32_gdi_minimal", WS_OVERLAPPEDWINDOW,
                                  GetSystemMetrics(SM_CXSCREEN) - outer_width, 0, outer_width,
                                  outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOW);
    }
    return window;
}

// Until the timer fires at due, handling messages meanwhile.
void wait_until(HANDLE timer, std::chrono::steady_clock::time_point due)
{
    const auto wait =
        std::chrono::duration_cast<std::chrono::nanoseconds>(due - std::chrono::steady_clock::now()).count();
    LARGE_INTEGER relative;
    relative.QuadPart = -(wait / 100 > 1 ? wait / 100 : 1);   // in 100 ns
    if (!SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE)) {
        return;
    }
    while (MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        handle_messages();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const bool box_named = argc == 5 && (std::strcmp(argv[4], "whole") == 0 || std::strcmp(argv[4], "full") == 0);
    if (argc != 4 && !box_named) {
        std::fprintf(stderr, "usage: win32_gdi_minimal FRAMES WIDTH HEIGHT [whole|full]\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "win32_gdi_minimal: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::vector<uint8_t> frames = read_frames(file);
    const int32_t width = std::atoi(argv[2]);
    const int32_t height = std::atoi(argv[3]);
    if (frames.empty()) {
        std::fprintf(stderr, "win32_gdi_minimal: %s holds no whole frame of 64,000 bytes\n", argv[1]);
        return 2;
    }
    if (width < WIDTH || height < HEIGHT) {
        std::fprintf(stderr, "win32_gdi_minimal: the window must be at least 320 x 200\n");
        return 2;
    }
    SetProcessDPIAware();
    HWND window = open_window(width, height);
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) {   // before Windows 10 1803: the plain timer
        timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    }
    if (window == nullptr || timer == nullptr) {
        std::fprintf(stderr, "win32_gdi_minimal: no window or timer: error %lu\n", GetLastError());
        return 1;
    }
    RECT client;
    GetClientRect(window, &client);
    box = place_box(client.right, client.bottom, box_named && std::strcmp(argv[4], "full") == 0);
    picture.assign(static_cast<size_t>(box.width) * static_cast<size_t>(box.height), 0);
    std::vector<int32_t> column_of(static_cast<size_t>(box.width));
    for (int32_t x = 0; x < box.width; ++x) {
        column_of[static_cast<size_t>(x)] = (2 * x + 1) * WIDTH / (2 * box.width);
    }
    uint32_t colours[VGA_COLOURS];
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        const rgb_colour colour = vga_colour(static_cast<uint8_t>(i));
        colours[i] = static_cast<uint32_t>(colour.r) << 16 | static_cast<uint32_t>(colour.g) << 8 | colour.b;
    }

    const size_t frame_count = frames.size() / FRAME_SIZE;
    auto next = std::chrono::steady_clock::now();
    for (size_t count = 0; !closing; ++count) {
        const uint8_t* frame = frames.data() + count % frame_count * FRAME_SIZE;
        int32_t drawn_from = -1;   // the source row the last output row shows
        for (int32_t y = 0; y < box.height; ++y) {
            uint32_t* row = picture.data() + static_cast<size_t>(y) * static_cast<size_t>(box.width);
            const int32_t from = (2 * y + 1) * HEIGHT / (2 * box.height);
            if (from == drawn_from) {
                std::memcpy(row, row - box.width, static_cast<size_t>(box.width) * 4);
                continue;
            }
            const uint8_t* source = frame + static_cast<size_t>(from) * WIDTH;
            for (int32_t x = 0; x < box.width; ++x) {
                row[x] = colours[source[column_of[static_cast<size_t>(x)]]];
            }
            drawn_from = from;
        }
        HDC device = GetDC(window);
        send_picture(device);
        ReleaseDC(window, device);
        next += PERIOD;
        wait_until(timer, next);
        handle_messages();
    }
    CloseHandle(timer);
    DestroyWindow(window);
    return 0;
}
