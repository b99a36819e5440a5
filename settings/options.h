// tumbleton's options, declared once: one row each (its name, its value, what
// it sets, its --help line, the platform it belongs to, and its key in the
// settings file when it has one). The launcher reads the command line by this
// table into typed settings, once, and each backend receives its part; --help
// is written from it, and the manual page is held to it by a test.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/recording.h"
#include "settings/window_settings.h"

// The platforms, in the order plain `tumbleton` tries them; launcher: the
// options every platform takes, or none needs.
enum class platform_id : uint8_t { launcher, window, terminal, headless, browser };

enum class graphics_choice : uint8_t { automatic, blocks, sixel, kitty };

struct terminal_settings {
    graphics_choice graphics = graphics_choice::automatic;
    bool trace = false;   // what the terminal answered, on standard error
};

struct headless_settings {
    std::string keys;     // the key script's file, "-" for standard input; empty: no keys
    std::string record;   // empty: no recording
    uint64_t heap_limit = UINT64_MAX;
    bool trace = false;
    recording_options recording;
    bool video_size_given = false;
};

struct program_settings {
    window_settings window;
    bool print_config = false;
    bool window_trace = false;   // each frame's checksum on standard error
    std::string save_keys;       // --save-keys: empty, no file
    terminal_settings terminal;
    headless_settings headless;
};

struct option_row {
    const char* name;
    const char* also;            // a second name (-h), or nullptr
    platform_id platform;
    const char* value_name;      // in --help: "WxH"; nullptr: it takes no value
    const char* needs;           // what "NAME needs ..." asks for
    const char* help;            // its --help line; nullptr: none
    const char* key;             // the settings file's key, which sets it the same way; or nullptr
    const char* const* choices;  // the values it takes by name, nullptr-ended; or nullptr
    // A row with a key sets the window's settings as the file's line does, and
    // says why a value is bad after "NAME: "; any other row takes its value
    // itself and words its whole message. A flag's value is "yes".
    bool (*set)(const std::string& value, window_settings& settings, std::string& why);
    bool (*take)(const std::string& value, program_settings& settings, std::string& message);
};

struct platform_row {
    platform_id id;
    const char* name;           // for --platform
    const char* help;           // --help's line for it
    const char* windows_help;   // its line on Windows, where it is another PC; or nullptr
};

// The system a build is for: whose window and settings file --help names.
enum class host_system : uint8_t { posix, windows };
#ifdef _WIN32
constexpr host_system THIS_SYSTEM = host_system::windows;
#else
constexpr host_system THIS_SYSTEM = host_system::posix;
#endif

std::span<const option_row> tumbleton_options();
std::span<const platform_row> tumbleton_platforms();

// "window, terminal or headless": those of a build's platforms (built), or
// every one in the table when built is empty.
std::string platform_names(std::span<const platform_id> built = {});


// An option as the command line gives it: its first row, its name and value.
struct given_option {
    const option_row* row;
    std::string value;
};

// What the command line asks for, its names checked, its values not yet read.
struct command_line {
    const platform_row* platform = nullptr;   // nullptr: the first available
    std::vector<given_option> given;
    const char* print = nullptr;              // --version's text: print it and end
    bool help = false;                        // --help: print tumbleton_usage and end
};

// Reads every argument by the table. False with the message (the program's
// name in front) for an unknown option, a missing or unexpected value, an
// option given twice, or a bad --platform, which names the platforms built
// (all when built is empty).
bool read_command_line(int argc, char** argv, command_line& line, std::string& message,
                       std::span<const platform_id> built = {});

// Whether a platform takes an option of this name.
bool platform_takes(platform_id platform, const std::string& name);

// The platforms that take an option, for a refusal: "terminal or headless";
// of those built, or of all when built is empty.
std::string platforms_taking(const std::string& name, std::span<const platform_id> built = {});

// Each given option's value into settings, by the platform's rows, in order.
// False with the message at the first bad value.
bool apply_options(const command_line& line, platform_id platform, program_settings& settings, std::string& message);

// Both for one platform, as the launcher reads them once it is chosen.
bool read_platform_options(int argc, char** argv, platform_id platform, program_settings& settings,
                           std::string& message);

// What --help describes of the build it is in.
struct help_build {
    std::span<const platform_id> platforms;   // the launcher's, in the order plain `tumbleton` tries them
    host_system system;
    bool videos;                              // .mp4 and .webm recordings are built in
};

// --help, from the table, for that build: only its platforms and what they
// take, what plain `tumbleton` does there, and where the window's settings are.
std::string tumbleton_usage(const help_build& build);

// The settings file's place as the help and --print-config name it.
const char* settings_file_shown(host_system system);

// One setting by its key, as the file and (after "--") the command line give
// it. False with the reason (no key) for a bad value, one holding a control
// character among them; unknown for an unknown key.
bool apply_setting(const std::string& key, const std::string& value, window_settings& settings, std::string& error,
                   bool& unknown);

// The settings file's keys, as an unknown one's message lists them.
std::string setting_key_names();
