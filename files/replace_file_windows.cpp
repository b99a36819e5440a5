// replace_file.h on Windows. The fresh file is moved over the old one with
// MoveFileEx(MOVEFILE_REPLACE_EXISTING): rename() refuses a name that exists
// there. Every file is opened in binary mode, or each byte 10 written would
// become 13 10. There is no SIGXFSZ to hold, and Windows keeps no permission
// bits for a replaced file to keep; a device (NUL, CON) is written in place.
#include "files/replace_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include "files/file_identity.h"

void file_size_signal_hold() {}
void file_size_signal_release() {}

namespace {

constexpr int NAME_ATTEMPTS = 100;

std::string failure(const replacement_file& file, int code)
{
    return file.target + ": " + std::strerror(code);
}

// Windows' own words for why a move failed, without their line break.
std::string system_failure(const replacement_file& file, DWORD code)
{
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text, nullptr);
    std::string reason = text;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return file.target + ": " + (reason.empty() ? "error " + std::to_string(code) : reason);
}

bool open_stream(replacement_file& file, int fd, std::string& error)
{
    file.stream = _fdopen(fd, "wb");
    if (file.stream != nullptr) {
        return true;
    }
    error = failure(file, errno);
    _close(fd);
    if (!file.temp_path.empty()) {
        _unlink(file.temp_path.c_str());
    }
    return false;
}

// A fresh file that may be deleted or renamed while it is still open
// (FILE_SHARE_DELETE): a run ended by Ctrl+C, whose handler runs on a thread of
// its own while the main thread may be writing, deletes it without closing the
// stream under that thread, and the name is gone once the process is.
int open_fresh(const char* path)
{
    HANDLE handle = CreateFileA(path, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        errno = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST
                : code == ERROR_ACCESS_DENIED                             ? EACCES
                : code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                          : EIO;
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
    }
    return fd;
}

}  // namespace

bool replacement_open(const char* path, replacement_file& file, std::string& error, replace_mode mode)
{
    file.stream = nullptr;
    file.mode = mode;
    file.target = path;
    file.temp_path.clear();
    file.replaced = path;
    // What the name is, asked of the file itself: stat() knows no devices, and a
    // device's name with anything after it (NUL.tmp1) is that device again.
    const file_identity identity = identity_of_path(path);
    if (identity.exists && S_ISDIR(identity.mode)) {
        error = failure(file, EISDIR);
        return false;
    }
    if (identity.exists && mode == replace_mode::keep_existing) {
        error = failure(file, EEXIST);
        return false;
    }
    int fd = -1;
    if (identity.exists && !S_ISREG(identity.mode)) {
        fd = _open(path, _O_WRONLY | _O_APPEND | _O_BINARY | _O_NOINHERIT);
    } else {
        for (int attempt = 0; attempt < NAME_ATTEMPTS && fd < 0; ++attempt) {
            file.temp_path = file.target + ".tmp" + std::to_string(_getpid()) + "-" + std::to_string(attempt);
            fd = open_fresh(file.temp_path.c_str());
            if (fd < 0 && errno != EEXIST) {
                break;
            }
        }
    }
    if (fd < 0) {
        error = failure(file, errno);
        file.temp_path.clear();
        return false;
    }
    return open_stream(file, fd, error);
}

bool replacement_commit(replacement_file& file, std::string& error)
{
    const bool written = std::ferror(file.stream) == 0;
    const bool closed = std::fclose(file.stream) == 0;
    const int close_errno = errno;
    file.stream = nullptr;
    bool ok = written && closed;
    if (!ok) {
        error = failure(file, closed ? EIO : close_errno);
    }
    if (file.temp_path.empty()) {
        return ok;
    }
    // Kept, the name is never taken from a file that came meanwhile: without
    // MOVEFILE_REPLACE_EXISTING the move fails instead.
    const DWORD flags = file.mode == replace_mode::keep_existing ? 0 : MOVEFILE_REPLACE_EXISTING;
    if (ok && !MoveFileExA(file.temp_path.c_str(), file.replaced.c_str(), flags)) {
        error = system_failure(file, GetLastError());
        ok = false;
    }
    if (!ok) {
        _unlink(file.temp_path.c_str());
    }
    return ok;
}

void replacement_abandon(replacement_file& file)
{
    if (file.stream != nullptr) {
        std::fclose(file.stream);
        file.stream = nullptr;
    }
    if (!file.temp_path.empty()) {
        _unlink(file.temp_path.c_str());
    }
}

// rename() refuses a name that exists here; the fresh file was opened to be
// renamed while open (FILE_SHARE_DELETE), so it moves with its stream still open.
bool replacement_name_from_handler(const char* temp_path, const char* replaced)
{
    return MoveFileExA(temp_path, replaced, MOVEFILE_REPLACE_EXISTING) != 0;
}
