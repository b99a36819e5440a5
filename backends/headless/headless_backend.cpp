// The headless PC: console text on stdout, keys from a script, frames into a
// recording. Time is counted in presented frames, never read from a clock, so
// every run with the same script is the same, bit for bit.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/ending_signals.h"
#include "files/file_identity.h"
#include "backends/headless/headless_backend.h"
#include "pc/key_script.h"
#include "files/recording.h"
#include "raster/surface.h"

namespace {

key_script script;
key_feed feed;
recording* record = nullptr;
bool tracing = false;
uint64_t frames_presented = 0;
bool output_failed = false;   // standard output refused a write; said once

bool error_out(const std::string& message)
{
    std::fprintf(stderr, "tumbleton: %s\n", message.c_str());
    return false;
}

// Reads at most one byte more than a script may hold, so that an endless input
// (a device, a pipe) is refused rather than read for ever.
bool read_script_text(const char* name, std::string& text)
{
    bool from_stdin = std::strcmp(name, "-") == 0;
    std::FILE* in = from_stdin ? stdin : std::fopen(name, "rb");
    if (in == nullptr) {
        return error_out(std::string("cannot read key script '") + name + "': " + std::strerror(errno));
    }
    char block[65536];
    bool ok = true;
    while (text.size() <= KEY_SCRIPT_BYTES_MAX) {
        size_t got = std::fread(block, 1, sizeof block, in);
        text.append(block, got);
        if (got < sizeof block) {
            if (std::ferror(in)) {
                ok = error_out(std::string("cannot read key script '") + name + "': " + std::strerror(errno));
            }
            break;
        }
    }
    if (!from_stdin) {
        std::fclose(in);
    }
    return ok;
}

bool load_script(const char* name)
{
    std::string text;
    if (name != nullptr && !read_script_text(name, text)) {
        return false;
    }
    std::string error;
    if (!parse_key_script(text, script, error)) {
        return error_out(std::string("key script '") + (name != nullptr ? name : "") + "': " + error);
    }
    feed = start_key_feed(script);
    return true;
}

// Whether the recording may be written where it is asked to go. Standard output
// carries the console text and standard error the messages, under any of their
// names; and no output may be the key script's own file, by any name or link.
bool files_apart(const headless_settings& options)
{
    const file_identity out = identity_of_descriptor(STDOUT_FILENO);
    file_identity keys;
    if (!options.keys.empty()) {
        keys = options.keys == "-" ? identity_of_descriptor(STDIN_FILENO) : identity_of_path(options.keys.c_str());
    }
    if (identities_clash(keys, out)) {
        return error_out("standard output is the key script's own file: the console text would be written into it");
    }
    if (options.record.empty()) {
        return true;
    }
    const std::string record = options.record;
    const file_identity recorded = identity_of_path(record.c_str());
    const int descriptor = descriptor_named(record.c_str());
    if (record == "-" || descriptor == STDOUT_FILENO || identities_clash(recorded, out)) {
        return error_out("--record needs a file name: standard output carries the console text" +
                         (record == "-" ? std::string() : " ('" + record + "' is standard output)"));
    }
    if (descriptor == STDERR_FILENO || identities_clash(recorded, identity_of_descriptor(STDERR_FILENO))) {
        return error_out("--record needs a file name: standard error carries the messages ('" + record +
                         "' is standard error)");
    }
    if (identities_clash(recorded, keys)) {
        return error_out("--record '" + record + "' is the key script's own file: the recording would overwrite it");
    }
    return true;
}

// A run ended by a signal leaves no half-written recording behind. The handler
// may only unlink, so the fresh file's name waits for it here. (On Windows the
// fresh file is opened to be deleted while open: it goes with the process.)
char temp_for_signal[4096];

// Run from the handler of every signal that ends the program
// (pc/ending_signals.h), which then ends it by that signal.
void remove_temp()
{
    if (temp_for_signal[0] != '\0') {
        unlink(temp_for_signal);
    }
}

bool open_recording(const char* path, const recording_options& options)
{
    if (std::strlen(path) + 32 >= sizeof temp_for_signal) {
        return error_out(std::string("cannot record: ") + path + ": the name is too long");
    }
    ending_signals_catch(remove_temp);   // signals ignored at the start stay ignored
    // Held back while the fresh file is made and its name noted, so that a signal
    // never finds a file whose name the handler does not know yet.
    ending_signals_hold();
    std::string error;
    record = recording_begin(path, options, error);
    if (record != nullptr) {
        std::snprintf(temp_for_signal, sizeof temp_for_signal, "%s", recording_temp_path(record).c_str());
    }
    ending_signals_resume();
    return record != nullptr || error_out("cannot record: " + error);
}

void drop_recording()
{
    ending_signals_hold();
    record = nullptr;
    temp_for_signal[0] = '\0';
    ending_signals_resume();
}

// A recording that cannot be written ends the run: a message, no half file,
// status 1.
[[noreturn]] void recording_failed(const std::string& reason)
{
    recording_abandon(record);
    drop_recording();
    std::fflush(stdout);
    error_out("cannot record: " + reason);
    std::exit(1);
}

void record_frame(const uint8_t* frame_memory)
{
    std::string error;
    if (!recording_add_frame(record, frame_memory, error)) {
        recording_failed(error);
    }
}

// A run that failed keeps the old file; a run that presented no frame has
// nothing to record, so the old file stays too, and the user is told.
int finish_recording(int status)
{
    if (status != 0) {
        recording_abandon(record);
        drop_recording();
        return status;
    }
    std::string error;
    recording_end end = recording_finish(record, error);
    drop_recording();
    if (end == recording_end::empty) {
        error_out("no frame was presented, so nothing is recorded");
    } else if (end == recording_end::failed) {
        error_out("cannot record: " + error);
        return 1;
    }
    return status;
}

// Console text goes out at once, so that it reads in order with the trace. A
// standard output that fails (a closed pipe, a full disk) is reported once; the
// run goes on to its end, so its recording is still finished, and exits 1.
void headless_console_write(const char* text, size_t length)
{
    if (output_failed) {
        return;
    }
    if (std::fwrite(text, 1, length, stdout) != length || std::fflush(stdout) != 0) {
        output_failed = true;
        error_out(std::string("cannot write standard output: ") + std::strerror(errno));
    }
}

uint8_t headless_read_key()
{
    uint8_t code = feed_read_key(feed);
    if (tracing) {
        std::fprintf(stderr, "key %u at %llu\n", code, static_cast<unsigned long long>(feed.now));
    }
    return code;
}

bool headless_key_waiting()
{
    return feed_key_waiting(feed);
}

void headless_set_video_mode(uint8_t mode)
{
    if (tracing) {
        std::fprintf(stderr, "mode %02Xh\n", mode);
    }
}

// No sleeping: the next retrace is simply the next frame.
void headless_wait_retrace() {}

void headless_scan_out(const uint8_t* frame_memory)
{
    ++frames_presented;
    feed_frame_presented(feed);
    if (record != nullptr) {
        record_frame(frame_memory);
    }
    if (tracing) {
        std::fprintf(stderr, "frame %llu checksum %08X\n", static_cast<unsigned long long>(frames_presented),
                     frame_checksum(frame_memory));
    }
}

int headless_close(int status)
{
    if (record != nullptr) {
        status = finish_recording(status);
    }
    if (!output_failed && std::fflush(stdout) != 0) {
        output_failed = true;
        error_out(std::string("cannot write standard output: ") + std::strerror(errno));
    }
    return output_failed && status == 0 ? 1 : status;
}

const platform_backend HEADLESS = {
    headless_console_write, headless_read_key,   headless_key_waiting, headless_set_video_mode,
    headless_wait_retrace,  headless_scan_out,   headless_close,
};

}  // namespace

const platform_backend* headless_open(const headless_settings& options)
{
    if (options.video_size_given && !recording_is_video(options.record.c_str())) {
        error_out("--video-size needs --record FILE.mp4 or FILE.webm");
        return nullptr;
    }
    if (!files_apart(options)) {
        return nullptr;
    }
    // Everything that can be refused is checked before the recording is created.
    const char* keys = options.keys.empty() ? nullptr : options.keys.c_str();
    if (!load_script(keys) || (!options.record.empty() && !open_recording(options.record.c_str(), options.recording))) {
        return nullptr;
    }
    // A closed pipe on standard output or a recording's FIFO is a failed write to
    // report, not the end of the run.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    far_heap_set_limit(options.heap_limit);
    tracing = options.trace;
    return &HEADLESS;
}
