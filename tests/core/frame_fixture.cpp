/*
 * Turns a frame into horizontal runs of non-background pixels, and those runs into text with one
 * line per run for failure messages.
 */
#include "tests/core/frame_fixture.h"

#include <sstream>

std::vector<pixel_run> runs_of(const uint8_t* frame, uint8_t background)
{
    std::vector<pixel_run> runs;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t* row = frame + y * SCREEN_WIDTH;
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            if (row[x] == background) {
                continue;
            }
            int32_t end = x;
            while (end + 1 < SCREEN_WIDTH && row[end + 1] != background) {
                ++end;
            }
            runs.push_back({y, x, end});
            // The loop's ++x then steps past the run: pixels 3 to 5 give {y, 3, 5} and the scan
            // resumes at 6.
            x = end;
        }
    }
    return runs;
}

std::string to_string(const std::vector<pixel_run>& runs)
{
    std::ostringstream out;
    for (const pixel_run& r : runs) {
        out << "row " << r.y << ": " << r.x_from << ".." << r.x_to << "\n";
    }
    return out.str();
}
