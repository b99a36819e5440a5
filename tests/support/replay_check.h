// What the tests of --save-keys share: a saved file replayed on the headless
// platform, and its frames compared with a live run's --trace one for one.
#pragma once

#include <string>
#include <vector>

// The "frame N checksum X" lines of a --trace, in order.
std::vector<std::string> traced_frames(const std::string& trace);

// The file's text; empty when it cannot be read.
std::string file_text(const std::string& path);

// The frames `tumbleton --platform headless --keys saved --trace` presents.
std::vector<std::string> replayed_frames(const std::string& program, const std::string& saved);
