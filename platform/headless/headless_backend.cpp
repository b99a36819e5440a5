// The headless PC: console text on stdout, keys from a script, frames into a
// recording. Time is counted in presented frames, never read from a clock, so
// every run with the same script is the same, bit for bit.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/gif_file.h"
#include "platform/headless/key_script.h"
#include "platform/replace_file.h"
#include "raster/surface.h"

namespace {

struct headless_options {
    const char* keys = nullptr;     // script file, "-" for stdin, none: no keys
    const char* record = nullptr;
    const char* heap_limit = nullptr;
    bool trace = false;
};

// A regular file (or a new one) is written beside itself and renamed into place
// once complete; a device or pipe is written directly.
struct recording {
    replacement_file file{};        // file.stream is where the frames go
    bool direct = false;            // file.stream is the target itself
    gif_recording* gif = nullptr;   // when the name ends in .gif, else raw frames
};

key_script script;
key_feed feed;
recording record;
bool tracing = false;
uint64_t frames_presented = 0;

// For the signal handler, which may only unlink: the fresh file's name.
char temp_for_signal[4096];

bool error_out(const std::string& message)
{
    std::fprintf(stderr, "tumbleton: %s\n", message.c_str());
    return false;
}

// --name VALUE or --name=VALUE. Returns whether argv[*i] is that option; *value
// is nullptr when it is given no value.
bool take_option(int argc, char** argv, int* i, const char* name, const char** value)
{
    size_t length = std::strlen(name);
    const char* arg = argv[*i];
    if (std::strncmp(arg, name, length) != 0) {
        return false;
    }
    if (arg[length] == '=') {
        *value = arg + length + 1;
        return true;
    }
    if (arg[length] != '\0') {
        return false;
    }
    *value = (*i + 1 < argc) ? argv[++*i] : nullptr;
    return true;
}

bool parse_options(int argc, char** argv, headless_options& options)
{
    struct valued {
        const char* name;
        const char** target;
        const char* needs;
    };
    const valued VALUED[] = {
        {"--keys", &options.keys, "a key script file, or - for standard input"},
        {"--record", &options.record, "a file name (FILE.gif for an animated GIF)"},
        {"--heap-limit", &options.heap_limit, "a number of bytes"},
    };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            options.trace = true;
            continue;
        }
        bool known = false;
        for (const valued& option : VALUED) {
            const char* value = nullptr;
            if (!take_option(argc, argv, &i, option.name, &value)) {
                continue;
            }
            if (value == nullptr || *value == '\0') {
                return error_out(std::string(option.name) + " needs " + option.needs);
            }
            if (*option.target != nullptr) {
                return error_out(std::string(option.name) + " is given twice");
            }
            *option.target = value;
            known = true;
            break;
        }
        if (!known) {
            return error_out(std::string("unknown option '") + argv[i] +
                             "' for --platform headless (see tumbleton --help)");
        }
    }
    return true;
}

bool parse_byte_count(const char* text, uint64_t& bytes)
{
    bytes = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        uint64_t digit = static_cast<uint64_t>(*c - '0');
        if (bytes > (UINT64_MAX - digit) / 10) {
            return false;
        }
        bytes = bytes * 10 + digit;
    }
    return true;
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
        return error_out(std::string("key script '") + (name != nullptr ? name : "") + "', " + error);
    }
    feed = start_key_feed(script);
    return true;
}

bool ends_with_gif(const std::string& path)
{
    if (path.size() < 4) {
        return false;
    }
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return tail == ".gif";
}

// A run ended by a signal leaves no half-written recording behind.
void remove_temp_and_die(int sig)
{
    if (temp_for_signal[0] != '\0') {
        unlink(temp_for_signal);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

const int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void remove_temp_on_signals()
{
    for (int sig : FATAL_SIGNALS) {
        struct sigaction action {};
        action.sa_handler = remove_temp_and_die;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

// Held back while the fresh file is made and its name noted, so that a signal
// never finds a file whose name the handler does not know yet.
void hold_signals(bool hold)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : FATAL_SIGNALS) {
        sigaddset(&set, sig);
    }
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

bool open_record_stream(const char* path, std::string& error)
{
    struct stat info {};
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        record.direct = true;
        record.file.target = path;
        record.file.stream = std::fopen(path, "wb");
        if (record.file.stream == nullptr) {
            error = record.file.target + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (std::strlen(path) + 32 >= sizeof temp_for_signal) {
        error = std::string(path) + ": the name is too long";
        return false;
    }
    remove_temp_on_signals();
    hold_signals(true);
    bool opened = replacement_open(path, record.file, error);
    if (opened) {
        std::snprintf(temp_for_signal, sizeof temp_for_signal, "%s", record.file.temp_path.c_str());
    }
    hold_signals(false);
    return opened;
}

void abandon_record_stream()
{
    if (record.direct) {
        std::fclose(record.file.stream);
        record.file.stream = nullptr;
    } else {
        replacement_abandon(record.file);
        temp_for_signal[0] = '\0';
    }
}

bool open_recording(const char* path)
{
    std::string error;
    if (!open_record_stream(path, error)) {
        return error_out("cannot record: " + error);
    }
    if (ends_with_gif(path)) {
        record.gif = gif_begin(record.file.stream, error);
        if (record.gif == nullptr) {
            abandon_record_stream();
            return error_out(std::string("cannot record: ") + path + ": " + error);
        }
    }
    return true;
}

// A recording that cannot be written ends the run: a message, no half file,
// status 1.
[[noreturn]] void recording_failed(const std::string& reason)
{
    if (record.gif != nullptr) {
        gif_abandon(record.gif);
        record.gif = nullptr;
    }
    if (record.file.stream != nullptr) {
        abandon_record_stream();
    }
    std::fflush(stdout);
    error_out("cannot record: " + reason);
    std::exit(1);
}

void record_frame(const uint8_t* frame_memory)
{
    std::string error;
    if (record.gif != nullptr) {
        if (!gif_add_frame(record.gif, frame_memory, error)) {
            recording_failed(record.file.target + ": " + error);
        }
    } else if (std::fwrite(frame_memory, 1, FRAME_BYTES, record.file.stream) != FRAME_BYTES) {
        recording_failed(record.file.target + ": " + std::strerror(errno));
    }
}

void finish_recording()
{
    std::string error;
    if (record.gif != nullptr) {
        gif_recording* gif = record.gif;
        record.gif = nullptr;
        if (!gif_end(gif, error)) {
            recording_failed(record.file.target + ": " + error);
        }
    }
    if (record.direct) {
        bool written = std::ferror(record.file.stream) == 0;
        bool closed = std::fclose(record.file.stream) == 0;
        record.file.stream = nullptr;
        if (!written || !closed) {
            recording_failed(record.file.target + ": " + std::strerror(closed ? EIO : errno));
        }
        return;
    }
    bool committed = replacement_commit(record.file, error);
    temp_for_signal[0] = '\0';
    if (!committed) {
        recording_failed(error);
    }
}

// FNV-1a over the frame memory: enough to tell frames apart in a trace.
uint32_t frame_checksum(const uint8_t* frame_memory)
{
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        hash = (hash ^ frame_memory[i]) * 16777619u;
    }
    return hash;
}

// Console text goes out at once, so that it reads in order with the trace.
void headless_console_write(const char* text, size_t length)
{
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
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
    if (record.file.stream != nullptr) {
        record_frame(frame_memory);
    }
    if (tracing) {
        std::fprintf(stderr, "frame %llu checksum %08X\n", static_cast<unsigned long long>(frames_presented),
                     frame_checksum(frame_memory));
    }
}

void headless_close()
{
    if (record.file.stream != nullptr) {
        finish_recording();
    }
    std::fflush(stdout);
}

const platform_backend HEADLESS = {
    headless_console_write, headless_read_key,   headless_key_waiting, headless_set_video_mode,
    headless_wait_retrace,  headless_scan_out,   headless_close,
};

}  // namespace

const platform_backend* headless_open(int argc, char** argv)
{
    headless_options options;
    if (!parse_options(argc, argv, options)) {
        return nullptr;
    }
    uint64_t heap_limit = UINT64_MAX;
    if (options.heap_limit != nullptr && !parse_byte_count(options.heap_limit, heap_limit)) {
        error_out(std::string("--heap-limit needs a number of bytes, not '") + options.heap_limit + "'");
        return nullptr;
    }
    // Everything that can be refused is checked before the recording is created.
    if (!load_script(options.keys) || (options.record != nullptr && !open_recording(options.record))) {
        return nullptr;
    }
    far_heap_set_limit(heap_limit);
    tracing = options.trace;
    return &HEADLESS;
}
