// Arbitrary bytes as the key script of the whole headless program, run in this
// process: `tumbleton --platform headless --keys FILE` without the process.
//
// The script is either
// - refused: the headless platform does not open, and says why in exactly one
//   line of printable text on stderr (the bytes of a bad token are never echoed
//   raw to a terminal); or
// - played to its end: the demo returns 0 after at most (sum of the waits) +
//   (codes typed) + 2 frames, and, when the script types no Esc, only after
//   reading every code it types and then the Esc the used-up script gives.
// Scripts that would run longer than FRAME_LIMIT frames are played for that many
// frames, then given Esc: the run is cut, not judged.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/demo.h"
#include "fuzz/fuzz_support.h"
#include "backends/headless/headless_backend.h"
#include "pc/key_script.h"
#include "pc/pc.h"

namespace {

constexpr uint64_t FRAME_LIMIT = 300;
constexpr size_t MESSAGE_MAX = 1024;   // bad tokens are cut short in messages

// An in-memory file that the headless platform opens by name.
struct memory_file {
    int fd = -1;
    std::string path;

    void open(const char* name)
    {
        fd = memfd_create(name, 0);
        fuzz_require(fd >= 0, "memfd_create failed");
        path = "/proc/self/fd/" + std::to_string(fd);
    }

    void replace(const uint8_t* data, size_t size)
    {
        fuzz_require(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0, "cannot rewind a memory file");
        while (size > 0) {
            ssize_t put = write(fd, data, size);
            fuzz_require(put > 0, "cannot write a memory file");
            data += put;
            size -= static_cast<size_t>(put);
        }
    }

    std::string contents() const
    {
        std::string text;
        char block[4096];
        ssize_t got;
        off_t at = 0;
        while ((got = pread(fd, block, sizeof block, at)) > 0) {
            text.append(block, static_cast<size_t>(got));
            at += got;
        }
        return text;
    }
};

// Points a standard stream (1 or 2) somewhere else until restored.
struct redirected_stream {
    int stream;
    int saved;

    redirected_stream(int which, int to) : stream(which), saved(dup(which))
    {
        std::fflush(nullptr);
        dup2(to, stream);
    }
    ~redirected_stream()
    {
        std::fflush(nullptr);
        dup2(saved, stream);
        close(saved);
    }
};

memory_file script_file;
memory_file error_file;
int null_fd = -1;

// The headless platform, seen through a frame counter and a frame limit.
const platform_backend* headless = nullptr;
uint64_t frames = 0;
uint64_t codes_read = 0;

uint8_t limited_read_key()
{
    ++codes_read;
    return frames >= FRAME_LIMIT ? KEY_ESC : headless->read_key();
}

bool limited_key_waiting()
{
    return frames >= FRAME_LIMIT || headless->key_waiting();
}

void counted_scan_out(const uint8_t* frame_memory)
{
    ++frames;
    headless->scan_out(frame_memory);
}

void pass_console_write(const char* text, size_t length) { headless->console_write(text, length); }
void pass_set_video_mode(uint8_t mode) { headless->set_video_mode(mode); }
void pass_wait_retrace() { headless->wait_retrace(); }
int pass_close(int status) { return headless->close(status); }

const platform_backend LIMITED = {
    pass_console_write, limited_read_key, limited_key_waiting, pass_set_video_mode,
    pass_wait_retrace,  counted_scan_out, pass_close,
};

// What the script types: how many codes, whether an Esc is among them.
struct script_summary {
    uint64_t codes = 0;
    bool types_esc = false;
};

script_summary summarise(const key_script& script)
{
    script_summary summary;
    for (const script_key& key : script.keys) {
        summary.codes += static_cast<uint64_t>(key.repeat) * key.length;
        for (uint8_t i = 0; i < key.length; ++i) {
            summary.types_esc = summary.types_esc || key.codes[i] == KEY_ESC;
        }
    }
    return summary;
}

const platform_backend* open_headless()
{
    headless_settings settings;
    settings.keys = script_file.path;
    error_file.replace(nullptr, 0);
    redirected_stream err(2, error_file.fd);
    return headless_open(settings);
}

void check_refusal(const std::string& parse_error)
{
    std::string message = error_file.contents();
    fuzz_require(!parse_error.empty(), "a refused script came with no reason");
    fuzz_require(!message.empty() && message.size() <= MESSAGE_MAX && message.back() == '\n',
                 "a refused script was not one short line on stderr");
    for (size_t i = 0; i + 1 < message.size(); ++i) {
        fuzz_require(message[i] >= 0x20 && message[i] < 0x7F,
                     "the message for a refused script holds raw control or non-ASCII bytes");
    }
    fuzz_require(message.find(parse_error) != std::string::npos, "the message does not give the parser's reason");
}

void check_run(const key_script& script, int status)
{
    script_summary summary = summarise(script);
    uint64_t bound = script.end + summary.codes + 2;
    if (bound > FRAME_LIMIT) {
        return;   // cut at the frame limit: nothing to judge but the sanitizers
    }
    fuzz_require(status == 0, "the demo did not end with status 0");
    fuzz_require(frames <= bound, "the demo ran longer than its script");
    if (!summary.types_esc) {
        // Every scripted code, then the Esc of the used-up script (two when it
        // lands as the scan code after a scripted 0).
        fuzz_require(codes_read == summary.codes + 1 || codes_read == summary.codes + 2,
                     "the demo ended before its script was used up, or read past its end");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (script_file.fd < 0) {
        script_file.open("key-script");
        error_file.open("stderr");
        null_fd = ::open("/dev/null", O_WRONLY);
        fuzz_require(null_fd >= 0, "cannot open /dev/null");
    }
    script_file.replace(data, size);

    key_script script;
    std::string parse_error;
    bool parsed = parse_key_script(
        std::string_view(reinterpret_cast<const char*>(data), size), script, parse_error);

    headless = open_headless();
    fuzz_require((headless != nullptr) == parsed, "the headless platform and the parser disagree on a script");
    if (headless == nullptr) {
        check_refusal(parse_error);
        return 0;
    }
    fuzz_require(error_file.contents().empty(), "an accepted script printed to stderr");

    frames = 0;
    codes_read = 0;
    int status;
    {
        redirected_stream out(1, null_fd);   // the help screen, thousands of times over
        platform_install(&LIMITED);
        status = LIMITED.close(run_demo());
        platform_install(nullptr);
    }
    check_run(script, status);
    return 0;
}
