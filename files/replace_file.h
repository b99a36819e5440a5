// Writing a file so that a reader never sees it half done, by the same rules for
// every writer (tumbleton-frame -o, recordings, Print Screen, the icons):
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
// In the mode that keeps what exists (Print Screen's), a name that exists in any
// form (a file, a link, a device) is never written: the fresh file is given the
// name only if no file has it by then, even one made meanwhile by another
// process.
//
// While any such file is open, SIGXFSZ is ignored, so that going past a file-size
// limit fails the write (EFBIG) and the failure is reported, instead of ending
// the process with a partial file left behind. It is put back once the last one
// is closed.
#pragma once

#include <cstdio>
#include <string>

enum class replace_mode {
    replace,         // the rules above
    keep_existing,   // never over a name that exists
};

struct replacement_file {
    std::FILE* stream = nullptr;   // where to write; null when not open
    replace_mode mode = replace_mode::replace;
    std::string target;            // the name as given, for messages
    std::string temp_path;         // the fresh file beside the target; empty when in place
    std::string replaced;          // what the fresh file is renamed to: target, links followed
};

// Each call that fails gives a reason in error (naming the target) and leaves
// errno saying why: EEXIST when keep_existing finds the name taken.

// Opens the fresh file, or the target itself when it is written in place.
bool replacement_open(const char* path, replacement_file& file, std::string& error,
                      replace_mode mode = replace_mode::replace);

// Closes the stream and gives the fresh file the target's name. False when any
// write failed or, keeping what exists, the name was taken meanwhile; the target
// is then as it was (unless written in place).
bool replacement_commit(replacement_file& file, std::string& error);

// Closes the stream and removes the fresh file.
void replacement_abandon(replacement_file& file);

// From an ending signal's handler (on Windows, the console's control handler,
// with the stream still open on another thread): gives the fresh file at
// temp_path the name replaced, over any file that has it, as the replace mode's
// commit does. Async-signal-safe; false when it cannot.
bool replacement_name_from_handler(const char* temp_path, const char* replaced);

// Writes bytes to path by the rules above.
bool replace_file_contents(const char* path, const void* bytes, size_t length, std::string& error,
                           replace_mode mode = replace_mode::replace);
