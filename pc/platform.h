// The PC under the program: what it asks of the DOS console, the far heap, the
// VGA BIOS and the VGA hardware. Each backend (window, terminal, headless)
// provides these; the program never sees how.
#pragma once

#include <cstddef>
#include <cstdint>

// DOS console output: text on standard output.
void console_write(const char* text, size_t length);
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// DOS console input: one key without echo, blocking. An extended key gives 0,
// then its scan code on the next read.
uint8_t console_read_key();
// Whether a key is waiting to be read; never blocks.
bool console_key_waiting();

// Far heap: one block larger than 64 KiB; nullptr when refused.
uint8_t* far_heap_alloc(uint32_t bytes);
void far_heap_free(uint8_t* block);

// Video BIOS, int 10h function 00h: sets the display mode (13h or 03h). Setting
// mode 13h clears the frame memory to colour 0.
void bios_set_video_mode(uint8_t mode);

// The mode-13h frame memory at A000:0000, 64,000 bytes.
uint8_t* vga_frame_memory();

// Returns at the start of the next vertical retrace (70.086 Hz in mode 13h).
void vga_wait_retrace_start();

// The frame memory has just been rewritten during the retrace: the monitor's
// next sweep shows it. A VGA needs no telling; a backend draws the frame here.
void vga_scan_out();
