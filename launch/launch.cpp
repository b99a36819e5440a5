#include "launch/launch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "pc/backend.h"
#include "pc/messages.h"
#ifdef __EMSCRIPTEN__
#include "backends/browser/browser_backend.h"
#else
#include "launch/save_keys.h"
#include "backends/headless/headless_backend.h"
#include "backends/terminal/terminal_backend.h"
#include "backends/window/window_backend.h"
#endif

namespace {

// An option a backend takes, passed on to its open as it was typed.
struct backend_option {
    const char* name;
    const char* value;   // what its value is, for messages; nullptr: it takes none
};

// One row a backend: adding or removing one is its folder, this row (and the
// include of its header above) and its name in backends/CMakeLists.txt.
struct backend_row {
    const char* name;   // for --platform
    // Whether plain `tumbleton` may run here; nullptr: only when asked for by name.
    bool (*available)();
    const platform_backend* (*open)(int argc, char** argv);
    std::span<const backend_option> options;
};

#ifdef __EMSCRIPTEN__
// The web page's build has the one PC the browser gives it.
const backend_row BACKENDS[] = {
    {"browser", browser_available, browser_open, {}},
};
#else
const backend_option WINDOW_OPTIONS[] = {
    {"--fullscreen", nullptr},
    {"--size", "a value: WxH"},
    {"--scale", "a value: pixel, sharp, square or stretch"},
    {"--renderer", "a value: auto, gpu or cpu"},
    {"--screenshot-dir", "a value: a folder"},
    {"--print-config", nullptr},
    {"--trace", nullptr},
};

const backend_option TERMINAL_OPTIONS[] = {
    {"--graphics", "a value: auto, kitty, sixel or blocks"},
    {"--trace", nullptr},
};

const backend_option HEADLESS_OPTIONS[] = {
    {"--keys", "a key script file, or - for standard input"},
    {"--record", "a file name (FILE.gif for an animated GIF)"},
    {"--heap-limit", "a number of bytes"},
    {"--trace", nullptr},
};

// In the order plain `tumbleton` tries them.
const backend_row BACKENDS[] = {
    {"window", window_display_available, window_open, WINDOW_OPTIONS},
    {"terminal", terminal_available, terminal_open, TERMINAL_OPTIONS},
    {"headless", nullptr, headless_open, HEADLESS_OPTIONS},
};
#endif

const char USAGE[] =
    "Usage: tumbleton [--platform window|terminal|headless] [OPTIONS]\n"
    "\n"
    "The 3D Tumbleton rotation demo. With no options it runs in a window when a\n"
    "display is available, else in this terminal.\n"
    "\n"
    "  --platform window     an SDL window (Alt+Enter: fullscreen, Print Screen: PNG)\n"
    "      --fullscreen        start in full screen\n"
    "      --size WxH          the window's size in screen pixels\n"
    "      --scale MODE        pixel, sharp, square or stretch\n"
    "      --renderer R        auto, gpu or cpu\n"
    "      --screenshot-dir DIR  where Print Screen saves its PNGs\n"
    "      --print-config      the settings, as tumbleton.conf would give them\n"
    "      --trace             each frame's checksum, on standard error\n"
    "  --platform terminal   the terminal itself (alternate screen, 24-bit colour)\n"
    "      --graphics MODE     auto, kitty, sixel or blocks (half-block cells)\n"
    "      --trace             what the terminal answered, on standard error (and\n"
    "                          each frame's checksum when that is not the terminal)\n"
    "  --platform headless   no display: console text on stdout, keys from a script\n"
    "      --keys SCRIPT       key script file, or - for standard input\n"
    "      --record FILE       every presented frame: FILE.gif animates, else raw bytes\n"
    "      --heap-limit BYTES  refuse larger far-heap requests\n"
    "      --trace             each key read, mode set and frame, on standard error\n"
    "  --save-keys FILE      on every platform: the keys read, as a key script that\n"
    "                        --platform headless --keys FILE replays frame for frame\n"
    "  -h, --help            this text\n"
    "  --version             the version\n";

const platform_backend* opened = nullptr;

// An option as given, and the backend that takes it.
struct given_option {
    const backend_row* row;
    const backend_option* option;
    const char* value = nullptr;   // as typed; nullptr for an option that takes none
};

bool refuse(const std::string& message)
{
    std::fprintf(stderr, "tumbleton: %s\n", message.c_str());
    return false;
}

// --help and --version end the program; a text that cannot be written is a failure.
bool print(const char* text, int* status)
{
    *status = write_standard_output(text) ? 0 : 1;
    return false;
}

const backend_row* find_backend(const std::string& name)
{
    for (const backend_row& row : BACKENDS) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

std::string backend_names()
{
    std::string names;
    size_t count = std::size(BACKENDS);
    for (size_t i = 0; i < count; ++i) {
        names += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(BACKENDS[i].name);
    }
    return names;
}

bool find_option(const std::string& name, given_option& found)
{
    for (const backend_row& row : BACKENDS) {
        for (const backend_option& option : row.options) {
            if (name == option.name) {
                found = {&row, &option};
                return true;
            }
        }
    }
    return false;
}

// What the command line asks for: the backend named by --platform (nullptr: the
// first available), and the options for it, as typed.
struct command_line {
    const backend_row* chosen = nullptr;
    std::vector<given_option> given;
    std::vector<char*> passed;   // argv[0], then the backend's options
    const char* save_keys = nullptr;   // --save-keys, every platform's: kept here
};

// Reads every argument before any backend is looked at, so that a mistake is
// named as it is, whichever backend would have run. False when the program is to
// end at once with *status.
bool read_command_line(int argc, char** argv, command_line& line, int* status)
{
    *status = 2;
    line.passed.push_back(argv[0]);
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--" && !options_ended) {
            options_ended = true;
            continue;
        }
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            return refuse("unexpected argument '" + arg + "': tumbleton takes options only (see tumbleton --help)");
        }
        size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        std::string name = arg.substr(0, equals);
        bool inline_value = equals != std::string::npos;
        if (name == "--help" || name == "-h" || name == "--version") {
            if (inline_value) {
                return refuse(name + " takes no value");
            }
            return print(name == "--version" ? "tumbleton " TUMBLETON_VERSION "\n" : USAGE, status);
        }
        if (name == "--platform") {
            std::string value = inline_value ? arg.substr(equals + 1) : i + 1 < argc ? argv[++i] : "";
            if (line.chosen != nullptr) {
                return refuse("--platform is given twice");
            }
            if (value.empty()) {
                return refuse("--platform needs a value: " + backend_names());
            }
            line.chosen = find_backend(value);
            if (line.chosen == nullptr) {
                return refuse("unknown platform '" + value + "': use " + backend_names());
            }
            continue;
        }
#ifndef __EMSCRIPTEN__
        if (name == "--save-keys") {
            const char* value = inline_value ? argv[i] + equals + 1 : i + 1 < argc ? argv[++i] : nullptr;
            if (line.save_keys != nullptr) {
                return refuse("--save-keys is given twice");
            }
            if (value == nullptr || *value == '\0') {
                return refuse("--save-keys needs a file name for the key script");
            }
            line.save_keys = value;
            continue;
        }
#endif
        given_option found{};
        if (!find_option(name, found)) {
            return refuse("unknown option '" + name + "' (see tumbleton --help)");
        }
        for (const given_option& earlier : line.given) {
            if (earlier.option == found.option) {
                return refuse(name + " is given twice");
            }
        }
        line.given.push_back(found);
        line.passed.push_back(argv[i]);
        if (found.option->value == nullptr) {
            if (inline_value) {
                return refuse(name + " takes no value");
            }
            continue;
        }
        const char* value = inline_value ? argv[i] + equals + 1 : i + 1 < argc ? argv[++i] : nullptr;
        if (value == nullptr || *value == '\0') {
            return refuse(name + " needs " + found.option->value);
        }
        if (!inline_value) {
            line.passed.push_back(argv[i]);
        }
        line.given.back().value = value;
    }
    return true;
}

// Whether a backend takes an option of this name (some take the same one).
bool row_takes(const backend_row* row, const char* name)
{
    for (const backend_option& option : row->options) {
        if (std::strcmp(option.name, name) == 0) {
            return true;
        }
    }
    return false;
}

// The backends that take an option, for a refusal: "terminal or headless".
std::string takers(const char* name)
{
    std::string names;
    for (const backend_row& row : BACKENDS) {
        if (row_takes(&row, name)) {
            names += (names.empty() ? "" : " or ") + std::string(row.name);
        }
    }
    return names;
}

// An option names the backend it belongs to when another one would get it.
bool options_fit(const command_line& line, const backend_row* row)
{
    for (const given_option& given : line.given) {
        if (!row_takes(row, given.option->name)) {
            return refuse(std::string(given.option->name) + " needs --platform " + takers(given.option->name));
        }
    }
    return true;
}

// The backend --platform names, else the first that is available here. A backend
// that is only run by name is not looked for when its options are given.
const backend_row* choose_backend(const command_line& line)
{
    if (line.chosen != nullptr) {
        return options_fit(line, line.chosen) ? line.chosen : nullptr;
    }
    for (const given_option& given : line.given) {
        bool some_available_takes = false;
        for (const backend_row& row : BACKENDS) {
            some_available_takes =
                some_available_takes || (row.available != nullptr && row_takes(&row, given.option->name));
        }
        if (!some_available_takes) {
            refuse(std::string(given.option->name) + " needs --platform " + given.row->name);
            return nullptr;
        }
    }
    for (const backend_row& row : BACKENDS) {
        if (row.available != nullptr && row.available()) {
            return options_fit(line, &row) ? &row : nullptr;
        }
    }
    refuse("no display and no terminal to run in; use --platform headless to run without either");
    return nullptr;
}

}  // namespace

namespace {

// A program started with standard input, output or error closed would give
// that number to the first file it opens, and a recording would then receive
// the console text. Each closed one is held by /dev/null, opened the other way
// round, so that writing to it (or reading) still fails as on a closed stream.
void hold_closed_standard_streams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held > fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

}  // namespace

bool platform_open(int argc, char** argv, int* status)
{
    hold_closed_standard_streams();
    command_line line;
    if (!read_command_line(argc, argv, line, status)) {
        return false;
    }
    const backend_row* row = choose_backend(line);
    if (row == nullptr) {
        return false;
    }
#ifndef __EMSCRIPTEN__
    if (line.save_keys != nullptr) {
        std::vector<const char*> other_files;
        for (const given_option& given : line.given) {
            if (given.value != nullptr && (std::strcmp(given.option->name, "--keys") == 0 ||
                                           std::strcmp(given.option->name, "--record") == 0)) {
                other_files.push_back(given.value);
            }
        }
        if (!save_keys_begin(line.save_keys, other_files)) {
            return false;
        }
    }
#endif
    int passed_count = static_cast<int>(line.passed.size());
    line.passed.push_back(nullptr);
    opened = row->open(passed_count, line.passed.data());
    if (opened == nullptr) {
#ifndef __EMSCRIPTEN__
        save_keys_abandon();
#endif
        return false;
    }
#ifndef __EMSCRIPTEN__
    save_keys_run_started();
#endif
    platform_install(opened);
    return true;
}

int platform_close(int status)
{
    if (opened != nullptr) {
        status = opened->close(status);
        opened = nullptr;
#ifndef __EMSCRIPTEN__
        status = save_keys_end(status);
#endif
    }
    return status;
}
