#include "launch/launch.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/video_file.h"
#include "pc/backend.h"
#include "launch/save_keys.h"
#include "launch/standard_streams.h"
#include "pc/messages.h"
#include "settings/options.h"
#include "settings/settings_file.h"
#ifdef __EMSCRIPTEN__
#include "backends/browser/browser_backend.h"
#else
// The backends this build has (TUMBLETON_PLATFORMS in CMake).
#ifdef TUMBLETON_WITH_HEADLESS
#include "backends/headless/headless_backend.h"
#endif
#ifdef TUMBLETON_WITH_TERMINAL
#include "backends/terminal/terminal_backend.h"
#endif
#ifdef TUMBLETON_WITH_WINDOW
#include "backends/window/window_backend.h"
#endif
#ifdef TUMBLETON_WITH_WIN32
#include "backends/win32/win32_backend.h"
#endif
#endif

namespace {

// One row a backend: adding or removing one is its folder, this row (and the
// include of its header above), its row in settings/options.cpp's platforms
// and its name in backends/CMakeLists.txt.
struct backend_row {
    platform_id platform;
    // Whether plain `tumbleton` may run here; nullptr: only when asked for by name.
    bool (*available)();
    const platform_backend* (*open)(const program_settings& settings);
    // Gives back what the availability check took, when the backend is not
    // opened after all; or nullptr.
    void (*release)();
};

#ifdef __EMSCRIPTEN__
const platform_backend* open_browser(const program_settings&)
{
    return browser_open();
}

const backend_row BACKENDS[] = {
    {platform_id::browser, browser_available, open_browser, nullptr},
};
#else
#if defined(TUMBLETON_WITH_WINDOW) || defined(TUMBLETON_WITH_WIN32)
// The SDL window, or on Windows its own: the window's settings either way.
const platform_backend* open_window(const program_settings& settings)
{
    if (settings.window_trace) {
        platform_trace_frames(STDERR_FILENO);
    }
#ifdef TUMBLETON_WITH_WINDOW
    return window_open(settings.window);
#else
    return win32_open(settings.window);
#endif
}
#endif

#ifdef TUMBLETON_WITH_TERMINAL
const platform_backend* open_terminal(const program_settings& settings)
{
    return terminal_open(settings.terminal);
}
#endif

#ifdef TUMBLETON_WITH_HEADLESS
const platform_backend* open_headless(const program_settings& settings)
{
    return headless_open(settings.headless);
}
#endif

// In the order plain `tumbleton` tries them.
const backend_row BACKENDS[] = {
#ifdef TUMBLETON_WITH_WINDOW
    {platform_id::window, window_display_available, open_window, window_release},
#endif
#ifdef TUMBLETON_WITH_WIN32
    {platform_id::window, win32_desktop_available, open_window, nullptr},
#endif
#ifdef TUMBLETON_WITH_TERMINAL
    {platform_id::terminal, terminal_available, open_terminal, nullptr},
#endif
#ifdef TUMBLETON_WITH_HEADLESS
    {platform_id::headless, nullptr, open_headless, nullptr},
#endif
};
#endif

const platform_backend* opened = nullptr;

bool refuse(const std::string& message)
{
    std::fprintf(stderr, "tumbleton: %s\n", message.c_str());
    return false;
}

const char* platform_name(platform_id platform)
{
    for (const platform_row& row : tumbleton_platforms()) {
        if (row.id == platform) {
            return row.name;
        }
    }
    return "";
}

// The platforms built in, as --help and the refusals name them.
std::vector<platform_id> built_platforms()
{
    std::vector<platform_id> built;
    for (const backend_row& row : BACKENDS) {
        built.push_back(row.platform);
    }
    return built;
}

#ifdef __EMSCRIPTEN__
// The page starts the program with no options: there is no --help to print.
std::string usage()
{
    return {};
}
#else
// --help for this build: its platforms, its system, whether it records videos.
std::string usage()
{
    const std::vector<platform_id> built = built_platforms();
#ifdef TUMBLETON_WITH_HEADLESS
    const bool videos = video_built();
#else
    const bool videos = false;
#endif
    return tumbleton_usage({built, THIS_SYSTEM, videos});
}
#endif

const backend_row* backend_for(platform_id platform)
{
    for (const backend_row& row : BACKENDS) {
        if (row.platform == platform) {
            return &row;
        }
    }
    return nullptr;
}

// "NAME needs --platform P": the option's own platform when asked for and
// built, else the built platforms that take it, else those that would, which
// this build has not.
bool refuse_needing(const given_option& given, bool own_platform)
{
    const std::string name = given.row->name;
    if (own_platform && backend_for(given.row->platform) != nullptr) {
        return refuse(name + " needs --platform " + platform_name(given.row->platform));
    }
    const std::string built = platforms_taking(name, built_platforms());
    if (!built.empty()) {
        return refuse(name + " needs --platform " + built);
    }
    return refuse(name + " needs --platform " + platforms_taking(name) + ", which is not built into this program");
}

// An option names the backend it belongs to when another one would get it.
bool options_fit(const command_line& line, const backend_row* row)
{
    for (const given_option& given : line.given) {
        if (given.row->platform != platform_id::launcher && !platform_takes(row->platform, given.row->name)) {
            return refuse_needing(given, false);
        }
    }
    return true;
}

// The backend --platform names, else the first that is available here. A backend
// that is only run by name is not looked for when its options are given.
const backend_row* choose_backend(const command_line& line)
{
    if (line.platform != nullptr) {
        const backend_row* row = backend_for(line.platform->id);
        if (row == nullptr) {
            refuse(std::string("--platform ") + line.platform->name + " is not built into this program");
            return nullptr;
        }
        return options_fit(line, row) ? row : nullptr;
    }
    for (const given_option& given : line.given) {
        bool some_available_takes = given.row->platform == platform_id::launcher;
        for (const backend_row& row : BACKENDS) {
            some_available_takes =
                some_available_takes || (row.available != nullptr && platform_takes(row.platform, given.row->name));
        }
        if (!some_available_takes) {
            refuse_needing(given, true);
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

// The chosen backend's settings; false with *status when the program is to end
// (a bad value, or --print-config, which is all it is asked for).
bool settle(const command_line& line, const backend_row* row, program_settings& settings, [[maybe_unused]] int* status)
{
    std::string message;
#ifdef __EMSCRIPTEN__
    const bool read = apply_options(line, row->platform, settings, message);   // no settings file
#else
    const bool read = read_settings(line, row->platform, settings, message);
#endif
    if (!read) {
        refuse(message);
#ifndef __EMSCRIPTEN__
    } else if (settings.print_config) {
        *status = write_standard_output(settings_text(settings.window)) ? 0 : 1;
#endif
    } else {
        return true;
    }
    if (row->release != nullptr) {
        row->release();
    }
    return false;
}

}  // namespace

bool platform_open(int argc, char** argv, int* status)
{
    standard_streams_ready();
    *status = 2;
    command_line line;
    std::string message;
    if (!read_command_line(argc, argv, line, message, built_platforms())) {
        return refuse(message);
    }
    if (line.help || line.print != nullptr) {
        // --help and --version end the program; a text that cannot be written is a failure.
        const std::string text = line.help ? usage() : line.print;
        *status = write_standard_output(text) ? 0 : 1;
        return false;
    }
    const backend_row* row = choose_backend(line);
    program_settings settings;
    if (row == nullptr || !settle(line, row, settings, status)) {
        return false;
    }
#ifndef __EMSCRIPTEN__
    // The keys' file is none of the run's other files, and is made before the
    // backend opens, so that a run that ends by any means leaves its keys.
    if (!settings.save_keys.empty()) {
        std::vector<const char*> other_files;
        for (const std::string* file : {&settings.headless.keys, &settings.headless.record}) {
            if (!file->empty()) {
                other_files.push_back(file->c_str());
            }
        }
        if (!save_keys_begin(settings.save_keys.c_str(), other_files)) {
            return false;
        }
    }
#endif
    opened = row->open(settings);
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
