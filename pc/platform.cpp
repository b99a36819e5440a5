/*
 * Answers the program's console, heap and video calls. Console, mode, retrace and scan-out calls
 * go on to the backend in active, which platform_install must set before the first of them. The
 * frame memory is one static buffer: the program draws into it, and vga_scan_out logs the frame,
 * traces it if asked and hands the buffer to the backend.
 */
#include "pc/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "pc/backend.h"
#include "pc/key_log.h"
#include "pc/pc.h"
#include "raster/surface.h"

namespace {
const platform_backend* active = nullptr;
uint64_t heap_limit = UINT64_MAX;   // no limit beyond the machine's
uint8_t frame_memory[FRAME_BYTES];
// Negative means no trace.
int trace_fd = -1;
uint64_t frames_traced = 0;

void trace_frame()
{
    char line[64];
    // The count goes up before printing, so a trace starts at frame 1.
    int length = std::snprintf(line, sizeof line, "frame %llu checksum %08X\n",
                               static_cast<unsigned long long>(++frames_traced), frame_checksum(frame_memory));
    if (write(trace_fd, line, static_cast<size_t>(length)) < 0) {
        trace_fd = -1;   // nowhere to trace to: the run goes on
    }
}
}  // namespace

uint32_t frame_checksum(const uint8_t* frame_memory)
{
    // 32-bit FNV-1a: xor, then multiply with unsigned wraparound, so the order of the bytes counts
    // too.
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        hash = (hash ^ frame_memory[i]) * 16777619u;
    }
    return hash;
}

void platform_trace_frames(int fd)
{
    trace_fd = fd;
    frames_traced = 0;
}

void platform_install(const platform_backend* backend)
{
    active = backend;
}

void far_heap_set_limit(uint64_t bytes)
{
    heap_limit = bytes;
}

const uint8_t* vga_frame_memory_contents()
{
    return frame_memory;
}

void console_write(const char* text, size_t length)
{
    active->console_write(text, length);
}

void console_print(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs: 2000 characters are cut to 1023, and an
    // error, being negative, prints nothing.
    if (length > 0) {
        console_write(text, static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length)
                                                                        : sizeof text - 1);
    }
}

uint8_t console_read_key()
{
    uint8_t code = active->read_key();
    // Logged only once the backend has returned it; an extended key takes two reads, so both its
    // codes pass here.
    key_log_code_read(code);
    return code;
}

bool console_key_waiting()
{
    return active->key_waiting();
}

uint8_t* far_heap_alloc(uint32_t bytes)
{
    // The limit is for one request, not a running total; a block of exactly the limit is still
    // tried.
    if (bytes > heap_limit) {
        return nullptr;
    }
    return static_cast<uint8_t*>(std::malloc(bytes));
}

void far_heap_free(uint8_t* block)
{
    std::free(block);
}

void bios_set_video_mode(uint8_t mode)
{
    if (mode == VIDEO_MODE_GRAPHICS) {
        std::memset(frame_memory, 0, sizeof frame_memory);
    }
    active->set_video_mode(mode);
}

uint8_t* vga_frame_memory()
{
    return frame_memory;
}

void vga_wait_retrace_start()
{
    active->wait_retrace();
}

// Counted and traced before the backend shows it, together: a run ended while it
// is being shown (a terminal takes a while) has it in its trace, and its saved
// keys replay to it.
void vga_scan_out()
{
    key_log_frame_presented();
    if (trace_fd >= 0) {
        trace_frame();
    }
    active->scan_out(frame_memory);
}
