#include "launch/save_keys.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_identity.h"
#include "files/replace_file.h"
#include "pc/ending_signals.h"
#include "pc/key_log.h"

namespace {

replacement_file keys_file;
bool saving = false;
volatile sig_atomic_t run_started = 0;

// Where the fresh file goes and what it is renamed to, for a signal's handler,
// which may only write and rename: the names wait for it here.
char temp_for_signal[4096];
char name_for_signal[4096];

bool refuse(const std::string& message)
{
    std::fprintf(stderr, "tumbleton: --save-keys %s\n", message.c_str());
    return false;
}

// The file a name will be once written: its identity, or where a new one goes.
bool same_file(const char* a, const char* b)
{
    if (identities_clash(identity_of_path(a), identity_of_path(b))) {
        return true;
    }
    std::string resolved_a;
    std::string resolved_b;
    int descriptor_a = -1;
    int descriptor_b = -1;
    return follow_links(a, resolved_a, descriptor_a) && follow_links(b, resolved_b, descriptor_b) &&
           resolved_a == resolved_b;
}

bool files_apart(const char* path, const std::vector<const char*>& other_files)
{
    const file_identity saved = identity_of_path(path);
    const int descriptor = descriptor_named(path);
    const char* STREAMS[] = {"standard input", "standard output", "standard error"};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        const bool dash = fd == STDOUT_FILENO && std::strcmp(path, "-") == 0;
        if (dash || descriptor == fd || identities_clash(saved, identity_of_descriptor(fd))) {
            return refuse(std::string("'") + path + "' is " + STREAMS[fd] + ": it needs a file of its own");
        }
    }
    for (const char* other : other_files) {
        if (std::strcmp(other, "-") != 0 && same_file(path, other)) {
            return refuse(std::string("'") + path + "' is also '" + other + "', another file of the run");
        }
    }
    return true;
}

// From an ending signal's handler, or on the way out by exit(): the keys read so
// far, ended as the run ended, under the file's name.
void save_on_the_way_out()
{
    key_log_end();
    if (temp_for_signal[0] == '\0') {
        return;
    }
    if (run_started == 0 || key_log_write_error() != 0 ||
        !replacement_name_from_handler(temp_for_signal, name_for_signal)) {
        unlink(temp_for_signal);
    }
    temp_for_signal[0] = '\0';
}

void forget_file()
{
    ending_signals_hold();
    ending_signals_also(nullptr);
    key_log_stop();
    temp_for_signal[0] = '\0';
    saving = false;
    run_started = 0;
    ending_signals_resume();
}

}  // namespace

bool save_keys_begin(const char* path, const std::vector<const char*>& other_files)
{
    if (!files_apart(path, other_files)) {
        return false;
    }
    if (std::strlen(path) + 32 >= sizeof temp_for_signal) {
        return refuse(std::string("'") + path + "': the name is too long");
    }
    // Held while the fresh file is made and its name noted, so that a signal
    // never finds a file whose name the handler does not know yet.
    ending_signals_hold();
    std::string error;
    if (!replacement_open(path, keys_file, error)) {
        ending_signals_resume();
        return refuse(error);
    }
    std::snprintf(temp_for_signal, sizeof temp_for_signal, "%s", keys_file.temp_path.c_str());
    std::snprintf(name_for_signal, sizeof name_for_signal, "%s", keys_file.replaced.c_str());
    key_log_start(fileno(keys_file.stream));   // unbuffered: write(2) for each key
    ending_signals_also(save_on_the_way_out);
    saving = true;
    ending_signals_resume();
    // A backend that ends the program by exit() (a window closed before the
    // frame loop) still leaves the keys read under the file's name.
    static bool exit_registered = false;
    if (!exit_registered) {
        exit_registered = std::atexit(save_on_the_way_out) == 0;
    }
    return true;
}

void save_keys_run_started()
{
    run_started = 1;
}

int save_keys_end(int status)
{
    if (!saving) {
        return status;
    }
    key_log_end();
    std::string error;
    bool written = key_log_write_error() == 0;
    if (!written) {
        error = keys_file.target + ": " + std::strerror(key_log_write_error());
        replacement_abandon(keys_file);
    } else {
        written = replacement_commit(keys_file, error);
    }
    forget_file();
    if (!written) {
        refuse("cannot be written: " + error);
        return 1;
    }
    return status;
}

void save_keys_abandon()
{
    if (saving) {
        replacement_abandon(keys_file);
        forget_file();
    }
}
