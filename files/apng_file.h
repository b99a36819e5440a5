// Recordings of the frame memory as an animated PNG: lossless, every frame's
// indices exact in the default VGA palette, looping, with delays in thousandths
// of a second that add up to one retrace period a frame (1796 / 125,875 s) with no
// drift. As in the GIF, a frame is stored as the rectangle that changed and a
// frame that repeats lengthens the one before. Browsers clamp only delays of
// 10 ms or less, so an APNG plays at the program's 70.086 frames a second.
//
// The frame count comes before the frames (acTL), so the file must be one the
// writer can go back in: a pipe or a terminal is refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct apng_recording;

// Starts an APNG on an open stream, which stays the caller's to close. nullptr,
// with a reason in error, when it cannot be written.
apng_recording* apng_begin(std::FILE* out, std::string& error);

// Adds one 64,000-byte frame, shown for one retrace period.
bool apng_add_frame(apng_recording* apng, const uint8_t* frame, std::string& error);

// Writes what is left, the frame count and the end, and frees the recording.
bool apng_end(apng_recording* apng, std::string& error);

// Frees the recording without finishing the file.
void apng_abandon(apng_recording* apng);
