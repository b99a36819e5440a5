#include "files/replace_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_identity.h"

namespace {

// How many files are being written, and SIGXFSZ's disposition before the first.
int open_count = 0;
struct sigaction xfsz_before {};

// Past a file-size limit a write fails (EFBIG) while any file is open.
void file_size_signal_hold()
{
    if (open_count++ > 0) {
        return;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &xfsz_before);
}

void file_size_signal_release()
{
    if (--open_count == 0) {
        sigaction(SIGXFSZ, &xfsz_before, nullptr);
    }
}

constexpr int NAME_ATTEMPTS = 100;

// The message for a failure; errno is left as its code.
std::string failure(const replacement_file& file, int code)
{
    errno = code;
    return file.target + ": " + std::strerror(code);
}

bool open_stream(replacement_file& file, int fd, std::string& error)
{
    file.stream = fdopen(fd, "wb");
    if (file.stream != nullptr) {
        file_size_signal_hold();
        return true;
    }
    const int code = errno;
    close(fd);
    if (!file.temp_path.empty()) {
        unlink(file.temp_path.c_str());
    }
    error = failure(file, code);
    return false;
}

// A device, a FIFO, an open descriptor's file and the like: opened as it is,
// never created or truncated, and written after what it holds.
bool open_in_place(const std::string& resolved, replacement_file& file, std::string& error)
{
    file.temp_path.clear();
    int fd = open(resolved.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = failure(file, errno);
        return false;
    }
    return open_stream(file, fd, error);
}

// O_EXCL: never write into a file someone else made under the same name. A new
// file's mode 0666 goes through the umask; a replaced one keeps what it had.
bool open_beside(const std::string& resolved, const struct stat* old, replacement_file& file,
                 std::string& error)
{
    int fd = -1;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && fd < 0; ++attempt) {
        file.temp_path = resolved + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = open(file.temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        file.temp_path.clear();
        error = failure(file, errno);
        return false;
    }
    if (old != nullptr) {
        // The owner first, as changing it clears the set-id bits. Only the
        // superuser may give a file away; otherwise it stays the writer's, and
        // set-id bits meant for another owner are not given to it.
        const bool given_back = fchown(fd, old->st_uid, old->st_gid) == 0;
        fchmod(fd, old->st_mode & (given_back ? 07777 : 0777));
    }
    file.replaced = resolved;
    return open_stream(file, fd, error);
}

// Gives the finished fresh file the name, unless a file has it (EEXIST). Where
// the filesystem has no hard links (FAT, some network shares), the name is
// first taken by an empty file made for it alone, which the fresh one replaces.
bool claim_name(const std::string& temp_path, const std::string& name)
{
    if (link(temp_path.c_str(), name.c_str()) == 0) {
        unlink(temp_path.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) {
        return false;
    }
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    close(fd);
    if (std::rename(temp_path.c_str(), name.c_str()) != 0) {
        const int code = errno;
        unlink(name.c_str());
        errno = code;
        return false;
    }
    return true;
}

}  // namespace

bool replacement_open(const char* path, replacement_file& file, std::string& error, replace_mode mode)
{
    file.stream = nullptr;
    file.mode = mode;
    file.target = path;
    file.temp_path.clear();
    file.replaced.clear();
    if (mode == replace_mode::keep_existing) {
        struct stat info {};
        if (lstat(path, &info) == 0) {
            error = failure(file, EEXIST);
            return false;
        }
        return open_beside(file.target, nullptr, file, error);
    }
    std::string resolved;
    int descriptor = -1;
    if (!follow_links(file.target, resolved, descriptor)) {
        error = failure(file, errno);
        return false;
    }
    struct stat info {};
    const bool exists = stat(resolved.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        error = failure(file, EISDIR);
        return false;
    }
    if (descriptor >= 0) {
        // A file that is already open: replacing it would take it away from under
        // whoever has it open (a shell's >> among them), and truncating it would
        // lose what it holds.
        return open_in_place(resolved, file, error);
    }
    if (!exists) {
        return open_beside(resolved, nullptr, file, error);
    }
    if (!S_ISREG(info.st_mode)) {
        return open_in_place(resolved, file, error);
    }
    return open_beside(resolved, &info, file, error);
}

bool replacement_commit(replacement_file& file, std::string& error)
{
    // fclose reports a write that failed while flushing (a full disk, say); a
    // stream that already failed keeps its errno in the message as EIO.
    const bool written = std::ferror(file.stream) == 0;
    const bool closed = std::fclose(file.stream) == 0;
    const int close_errno = errno;
    file.stream = nullptr;
    file_size_signal_release();
    bool ok = written && closed;
    if (!ok) {
        error = failure(file, closed ? EIO : close_errno);
    }
    if (file.temp_path.empty()) {
        return ok;
    }
    if (ok) {
        const bool named = file.mode == replace_mode::keep_existing
                               ? claim_name(file.temp_path, file.replaced)
                               : std::rename(file.temp_path.c_str(), file.replaced.c_str()) == 0;
        if (!named) {
            error = failure(file, errno);
            ok = false;
        }
    }
    if (!ok) {
        const int code = errno;
        unlink(file.temp_path.c_str());
        errno = code;
    }
    return ok;
}

void replacement_abandon(replacement_file& file)
{
    if (file.stream != nullptr) {
        std::fclose(file.stream);
        file.stream = nullptr;
        file_size_signal_release();
    }
    if (!file.temp_path.empty()) {
        unlink(file.temp_path.c_str());
    }
}

// rename(2) is async-signal-safe, and replaces what has the name.
bool replacement_name_from_handler(const char* temp_path, const char* replaced)
{
    return rename(temp_path, replaced) == 0;
}
