/*
 * Chooses one of three backends from the command line, opens it and installs it for the rest of
 * the program. platform_open takes out the options it handles itself and passes the remainder to
 * the chosen backend's open function. The backend that opened is kept in a file-wide pointer, so
 * that platform_close later shuts down that same one.
 */
#include "platform/launch.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace {

// Null until a backend has opened and again after platform_close, so closing without a successful
// open, or twice, does nothing.
const platform_backend* opened = nullptr;

const char USAGE[] =
    "Usage: tumbleton [--platform window|terminal|headless] [OPTIONS]\n"
    "\n"
    "The 3D Tumbleton rotation demo. With no options it runs in a window when a\n"
    "display is available, else in this terminal.\n"
    "\n"
    "  --platform window     an SDL window (Alt+Enter: fullscreen, Print Screen: PNG)\n"
    "  --platform terminal   the terminal itself (alternate screen, 24-bit colour)\n"
    "  --platform headless   no display: console text on stdout, keys from a script\n"
    "      --keys SCRIPT       key script file, or - for standard input\n"
    "      --record FILE       every presented frame: FILE.gif animates, else raw bytes\n"
    "      --heap-limit BYTES  refuse larger far-heap requests\n"
    "      --trace             each key read, mode set and frame, on standard error\n"
    "  --help                this text\n"
    "  --version             the version\n";

enum class backend_choice { automatic, window, terminal, headless };

}  // namespace

bool platform_open(int argc, char** argv, int* status)
{
    backend_choice choice = backend_choice::automatic;
    // The backend's own argv, with argv[0] kept so that its options start at index 1. "--platform
    // headless --trace" leaves argv[0] and "--trace", a count of 2.
    std::vector<char*> rest;
    rest.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(USAGE, stdout);
            *status = 0;
            return false;
        }
        if (arg == "--version") {
            std::printf("tumbleton %s\n", TUMBLETON_VERSION);
            *status = 0;
            return false;
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (arg == "--platform" || arg.rfind("--platform=", 0) == 0) {
            std::string name;
            if (arg == "--platform") {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "tumbleton: --platform needs a value: window, terminal or headless\n");
                    *status = 2;
                    return false;
                }
                // Steps past the value, so that it is not handed on as an option of the backend.
                name = argv[++i];
            } else {
                name = arg.substr(std::strlen("--platform="));
            }
            if (name == "window") {
                choice = backend_choice::window;
            } else if (name == "terminal") {
                choice = backend_choice::terminal;
            } else if (name == "headless") {
                choice = backend_choice::headless;
            } else {
                std::fprintf(stderr, "tumbleton: unknown platform '%s': use window, terminal or headless\n",
                             name.c_str());
                *status = 2;
                return false;
            }
            // The loop goes on, so a later --platform overrides an earlier one.
            continue;
        }
        rest.push_back(argv[i]);
    }
    // Ends the list with a null pointer as in main's argv; the count below leaves it out.
    rest.push_back(nullptr);
    int rest_count = static_cast<int>(rest.size()) - 1;

    // A window is preferred to a terminal, and headless has to be asked for by name.
    if (choice == backend_choice::automatic) {
        if (window_display_available()) {
            choice = backend_choice::window;
        } else if (terminal_available()) {
            choice = backend_choice::terminal;
        } else {
            std::fprintf(stderr,
                         "tumbleton: no display and no terminal to run in; "
                         "use --platform headless to run without either\n");
            *status = 2;
            return false;
        }
    }

    switch (choice) {
    case backend_choice::window:
        opened = window_open(rest_count, rest.data());
        break;
    case backend_choice::terminal:
        opened = terminal_open(rest_count, rest.data());
        break;
    case backend_choice::headless:
    // Already resolved above; the label only completes the switch.
    case backend_choice::automatic:
        opened = headless_open(rest_count, rest.data());
        break;
    }
    if (opened == nullptr) {
        *status = 2;
        return false;
    }
    platform_install(opened);
    return true;
}

void platform_close()
{
    if (opened != nullptr) {
        // With the headless backend this finishes the recording, and a failure there exits with
        // status 1 without returning here.
        opened->close();
        opened = nullptr;
    }
}
