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
    // Normal end of the program, the demo having returned status: gives back
    // whatever the backend changed and returns the program's exit status (status,
    // or 1 when the backend could not finish its output).
    int (*close)(int status);
};

// Installs the backend that serves platform.h from now on.
void platform_install(const platform_backend* backend);

// Refuses far-heap requests larger than this many bytes.
void far_heap_set_limit(uint64_t bytes);

// FNV-1a over the frame memory: enough to tell frames apart in a trace.
uint32_t frame_checksum(const uint8_t* frame_memory);

// From now on each presented frame is a line on fd, "frame N checksum XXXXXXXX"
// (N from 1, frame_checksum in hex), as every platform's --trace gives them, so
// that a run and its replay can be compared frame by frame. -1: none.
void platform_trace_frames(int fd);

// The frame memory itself, for the backends that show it.
const uint8_t* vga_frame_memory_contents();

// Each backend folder's header declares its entry points: an open taking the
// options the launcher passes on (argv[0] first), which prints one message and
// returns nullptr when the backend cannot start, and, for a backend plain
// `tumbleton` may choose by itself, a test of whether it can run here.
