#include "files/file_identity.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int LINKS_FOLLOWED_MAX = 40;   // as the kernel's own limit on a path

file_identity identity_of(const struct stat& info)
{
    return {true, info.st_dev, info.st_ino, info.st_mode};
}

// The folder a name is in, every link on the way followed; empty when it cannot
// be found.
std::string real_folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char real[PATH_MAX];
    return realpath(folder.c_str(), real) != nullptr ? std::string(real) : std::string();
}

// The number a name ends in, or -1 when its last part is not all digits.
int trailing_number(const std::string& path)
{
    const std::string last = path.substr(path.rfind('/') + 1);
    if (last.empty() || last.size() > 9 || last.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::atoi(last.c_str());
}

}  // namespace

file_identity identity_of_path(const char* path)
{
    struct stat info {};
    return stat(path, &info) == 0 ? identity_of(info) : file_identity{};
}

file_identity identity_of_descriptor(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 ? identity_of(info) : file_identity{};
}

bool identities_clash(const file_identity& a, const file_identity& b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode && !S_ISCHR(a.mode);
}

// Each link on the way is looked at where it lies: one that lies in this
// process's descriptor folder (/proc/self/fd, also reached as /dev/fd, or the
// thread's own) stands for the descriptor its name is the number of. Its text is
// not followed: it names a pipe as "pipe:[N]", and a file by the name it had
// when it was opened.
bool follow_links(const std::string& path, std::string& resolved, int& descriptor)
{
    const std::string own_folders[] = {real_folder("/proc/self/fd/0"), real_folder("/proc/thread-self/fd/0")};
    resolved = path;
    descriptor = -1;
    for (int hops = 0; hops <= LINKS_FOLLOWED_MAX; ++hops) {
        struct stat info {};
        if (lstat(resolved.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        const std::string folder = real_folder(resolved);
        for (const std::string& own : own_folders) {
            if (!own.empty() && folder == own && trailing_number(resolved) >= 0) {
                descriptor = trailing_number(resolved);
                return true;
            }
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(resolved.c_str(), link, sizeof link - 1);
        if (length < 0) {
            return false;
        }
        std::string next(link, static_cast<size_t>(length));
        const size_t slash = resolved.rfind('/');
        if (!next.empty() && next[0] != '/' && slash != std::string::npos) {
            next = resolved.substr(0, slash + 1) + next;   // relative to the link's folder
        }
        resolved = next;
    }
    errno = ELOOP;
    return false;
}

int descriptor_named(const char* path)
{
    std::string resolved;
    int descriptor = -1;
    return follow_links(path, resolved, descriptor) ? descriptor : -1;
}
