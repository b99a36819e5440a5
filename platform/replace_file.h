// Writing a file so that a reader never sees it half done: the bytes go to a
// fresh file beside the target, which is renamed over the target only when
// complete. On any failure the fresh file is removed and the target is untouched.
#pragma once

#include <cstdio>
#include <string>

struct replacement_file {
    std::FILE* stream;       // where to write; null when not open
    std::string temp_path;   // the fresh file beside the target
    std::string target;
};

// Opens the fresh file. False, with a reason in error, when it cannot be made.
bool replacement_open(const char* path, replacement_file& file, std::string& error);

// Closes the stream and renames the fresh file into place.
bool replacement_commit(replacement_file& file, std::string& error);

// Closes the stream and removes the fresh file.
void replacement_abandon(replacement_file& file);

// Writes bytes to path by the route above.
bool replace_file_contents(const char* path, const void* bytes, size_t length, std::string& error);
