// Writing a file so that a reader never sees it half done, by the same rules for
// every writer (tumbleton-frame -o, recordings, Print Screen):
//
// - A regular file, or a name that does not exist yet, gets its bytes in a fresh
//   file beside it, renamed over it only when complete. On any failure the fresh
//   file is removed and the old file is untouched. A replaced file keeps its
//   permission bits (and its owner and group, where the process may set them).
// - A symlink is followed to what it names, and that is what gets written: the
//   link stays a link.
// - A name that stands for a descriptor the process has open (/dev/stdout,
//   /dev/fd/N, /proc/self/fd/N, or a link to one) is that open file, written in
//   place after what it holds, as a shell's `>>` would: it is neither replaced
//   nor truncated.
// - Anything else that exists (a device, a FIFO, a terminal) is written in place,
//   as a shell's `>` would: nothing is made beside it, and nothing can be taken
//   back once written. A directory is refused.
//
// While any such file is open, SIGXFSZ is ignored, so that going past a file-size
// limit fails the write (EFBIG) and the failure is reported, instead of ending
// the process with a partial file left behind. It is put back once the last one
// is closed.
#pragma once

#include <cstdio>
#include <string>

struct replacement_file {
    std::FILE* stream = nullptr;   // where to write; null when not open
    std::string target;            // the name as given, for messages
    std::string temp_path;         // the fresh file beside the target; empty when in place
    std::string replaced;          // what the fresh file is renamed to: target, links followed
};

// Opens the fresh file, or the target itself when it is written in place. False,
// with a reason in error (naming the target), when it cannot be opened.
bool replacement_open(const char* path, replacement_file& file, std::string& error);

// Closes the stream and renames the fresh file into place. False, with a reason,
// when any write failed; the target is then as it was (unless written in place).
bool replacement_commit(replacement_file& file, std::string& error);

// Closes the stream and removes the fresh file.
void replacement_abandon(replacement_file& file);

// Writes bytes to path by the rules above.
bool replace_file_contents(const char* path, const void* bytes, size_t length, std::string& error);

// The same hold on SIGXFSZ for a writer that makes its file another way (Print
// Screen never replaces a file: it writes a new one and links it to a free
// name). Each hold is released once the file is closed.
void file_size_signal_hold();
void file_size_signal_release();
