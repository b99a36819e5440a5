// What each backend folder provides behind platform.h. Common parts (the frame
// memory, the heap, formatted output) live in platform.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

struct platform_backend {
    void (*console_write)(const char* text, size_t length);
    uint8_t (*read_key)();
    bool (*key_waiting)();
    // Called after the frame memory has been cleared for mode 13h.
    void (*set_video_mode)(uint8_t mode);
    void (*wait_retrace)();
    void (*scan_out)(const uint8_t* frame_memory);
    // Normal end of the program: give back whatever the backend changed.
    void (*close)();
};

// Installs the backend that serves platform.h from now on.
void platform_install(const platform_backend* backend);

// Refuses far-heap requests larger than this many bytes.
void far_heap_set_limit(uint64_t bytes);

// The frame memory itself, for the backends that show it.
const uint8_t* vga_frame_memory_contents();

// Each backend's entry. The arguments are the options left after --platform;
// a backend that cannot start prints one message and returns nullptr.
const platform_backend* headless_open(int argc, char** argv);
const platform_backend* window_open(int argc, char** argv);
const platform_backend* terminal_open(int argc, char** argv);

// Whether a window can be opened here (a display is reachable).
bool window_display_available();
// Whether standard input and output are both terminals.
bool terminal_available();
