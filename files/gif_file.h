// Recordings of the frame memory as an animated GIF: 320 x 200 in the default VGA
// palette, looping, with frame delays that keep the VGA's 70.086 Hz on average.
// The frames stay exact, index for index: a frame may be stored as the rectangle
// that changed, and a frame that repeats lengthens the one before. The encoder is
// the program's own (files/gif_lzw.h), so the same frames give the same bytes
// on every target.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct gif_recording;

// Starts a GIF on an open stream, which stays the caller's to close. nullptr, with
// a reason in error, when it cannot be written.
gif_recording* gif_begin(std::FILE* out, std::string& error);

// Adds one 64,000-byte frame, shown for 1/70.086 s. False, with a reason in
// error, when writing fails; the recording must then be abandoned.
bool gif_add_frame(gif_recording* gif, const uint8_t* frame, std::string& error);

// Writes what is left and the trailer, and frees the recording.
bool gif_end(gif_recording* gif, std::string& error);

// Frees the recording without finishing the file.
void gif_abandon(gif_recording* gif);

