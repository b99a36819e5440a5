/*
 * Writes new contents under a temporary name next to the target, then renames that file over it.
 * After replacement_open succeeds, the caller writes to the stream and ends with either
 * replacement_commit or replacement_abandon; a failed commit has already cleaned up after itself.
 */
#include "platform/replace_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int NAME_ATTEMPTS = 100;
}  // namespace

bool replacement_open(const char* path, replacement_file& file, std::string& error)
{
    // O_EXCL: never write into a file someone else made under the same name. The
    // mode 0666 goes through the umask, as for any newly created file.
    file.stream = nullptr;
    file.target = path;
    int fd = -1;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && fd < 0; ++attempt) {
        // For "out.gif" in process 1234 the first try is "out.gif.tmp1234-0", the next
        // "out.gif.tmp1234-1". Sharing the target's directory lets rename swap the name without
        // copying data.
        file.temp_path = file.target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = open(file.temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another try; other errors end the loop with errno intact for
        // the message.
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        error = file.target + ": " + std::strerror(errno);
        return false;
    }
    file.stream = fdopen(fd, "wb");
    if (file.stream == nullptr) {
        error = file.target + ": " + std::strerror(errno);
        // No stream owns the descriptor yet, so it is closed directly.
        close(fd);
        unlink(file.temp_path.c_str());
        return false;
    }
    return true;
}

bool replacement_commit(replacement_file& file, std::string& error)
{
    // fclose reports a write that failed while flushing (a full disk, say).
    const bool written = std::ferror(file.stream) == 0;
    // Closes even after a failed write, so the stream is always released.
    const bool closed = std::fclose(file.stream) == 0;
    const int close_errno = errno;
    file.stream = nullptr;
    if (!written || !closed) {
        // If only an earlier write failed, its errno is no longer known, so EIO stands in.
        error = file.target + ": " + std::strerror(closed ? EIO : close_errno);
        unlink(file.temp_path.c_str());
        return false;
    }
    if (std::rename(file.temp_path.c_str(), file.target.c_str()) != 0) {
        error = file.target + ": " + std::strerror(errno);
        unlink(file.temp_path.c_str());
        return false;
    }
    return true;
}

void replacement_abandon(replacement_file& file)
{
    if (file.stream != nullptr) {
        std::fclose(file.stream);
        file.stream = nullptr;
    }
    unlink(file.temp_path.c_str());
}

bool replace_file_contents(const char* path, const void* bytes, size_t length, std::string& error)
{
    replacement_file file;
    if (!replacement_open(path, file, error)) {
        return false;
    }
    if (std::fwrite(bytes, 1, length, file.stream) != length) {
        // The message is built first, because the calls in replacement_abandon may change errno.
        error = file.target + ": " + std::strerror(errno);
        replacement_abandon(file);
        return false;
    }
    return replacement_commit(file, error);
}
