// Which file a name or an open descriptor is, for the checks every program makes
// before it writes: an output must not be one of its own inputs, and standard
// output under another name (/dev/stdout, /dev/fd/1, /proc/self/fd/1, a link to
// one of them) is standard output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

struct file_identity {
    bool exists = false;
    uint64_t device = 0;   // wide enough for Windows' volume serial and 64-bit file index too
    uint64_t inode = 0;
    mode_t mode = 0;
};

// The file a name gives once every link is followed; exists is false when there
// is none (yet).
file_identity identity_of_path(const char* path);

// The file an open descriptor is; exists is false when the descriptor is closed.
file_identity identity_of_descriptor(int fd);

// Whether writing one would change what reading the other gives: the same file
// (device and inode), unless it is a character device (a terminal, /dev/null),
// which is read and written as streams of its own.
bool identities_clash(const file_identity& a, const file_identity& b);

// The descriptor of this process a name stands for through its links
// (/proc/self/fd/N, /dev/fd/N, /dev/stdout or a link to one of them); -1 when it
// stands for none.
int descriptor_named(const char* path);

// The name a path finally gives, its symlinks followed by their text (a name that
// does not exist, or a link to one, is where a new file would go), stopping at a
// link that stands for a descriptor of this process: descriptor is then its
// number, else -1. False with errno set for a loop of links or a link that
// cannot be read.
bool follow_links(const std::string& path, std::string& resolved, int& descriptor);
