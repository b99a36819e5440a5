#include "app/present.h"

#include <cstring>

#include "pc/platform.h"
#include "raster/surface.h"

uint8_t* screen = nullptr;
uint8_t* back_buffer = nullptr;

void set_video_mode(uint8_t mode)
{
    bios_set_video_mode(mode);
    screen = vga_frame_memory();
}

void wait_retrace()
{
    // On the VGA this polls input status 1 (port 3DAh, bit 3): first out of any
    // retrace already under way, then into the next one, so the copy that follows
    // starts at the top of a retrace. The platform sleeps until that moment instead.
    vga_wait_retrace_start();
}

void present_frame(uint8_t back_colour)
{
    std::memcpy(screen, back_buffer, FRAME_BYTES);
    vga_scan_out();   // the monitor shows the new frame memory from this retrace on
    std::memset(back_buffer, back_colour, FRAME_BYTES);
}
