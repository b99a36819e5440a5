// file_identity.h on Windows: a file is its volume's serial number and its index
// on that volume (stat() gives every file the inode 0 there). Windows has no
// names for open descriptors and the programs follow no links of their own: a
// name is the file it opens.
#include "files/file_identity.h"

#include <sys/stat.h>

#include <io.h>
#include <windows.h>

namespace {

file_identity identity_of_handle(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        return {};
    }
    switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:   // the console, NUL, a serial port
        return {true, 0, reinterpret_cast<uintptr_t>(handle), S_IFCHR};
    case FILE_TYPE_PIPE:   // a pipe's ends are different handles: they never clash
        return {true, 0, reinterpret_cast<uintptr_t>(handle), S_IFIFO};
    default:
        break;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        return {};
    }
    const mode_t mode = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? S_IFDIR : S_IFREG;
    return {true, info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, mode};
}

}  // namespace

file_identity identity_of_path(const char* path)
{
    // No access asked for: only what the file is. FILE_FLAG_BACKUP_SEMANTICS opens
    // a folder too.
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    const file_identity identity = identity_of_handle(handle);
    CloseHandle(handle);
    return identity;
}

file_identity identity_of_descriptor(int fd)
{
    return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

bool identities_clash(const file_identity& a, const file_identity& b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode && !S_ISCHR(a.mode);
}

bool follow_links(const std::string& path, std::string& resolved, int& descriptor)
{
    resolved = path;
    descriptor = -1;
    return true;
}

int descriptor_named(const char*)
{
    return -1;
}
