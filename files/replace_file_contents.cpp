// A whole file at once, by the rules of replace_file.h, on every system.
#include <cerrno>
#include <cstring>

#include "files/replace_file.h"

bool replace_file_contents(const char* path, const void* bytes, size_t length, std::string& error,
                           replace_mode mode)
{
    replacement_file file;
    if (!replacement_open(path, file, error, mode)) {
        return false;
    }
    if (std::fwrite(bytes, 1, length, file.stream) != length) {
        const int code = errno;
        replacement_abandon(file);
        error = file.target + ": " + std::strerror(code);
        return false;
    }
    return replacement_commit(file, error);
}
