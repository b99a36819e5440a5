// The window's settings: the command line's options and the same keys in the
// user's settings file, $XDG_CONFIG_HOME/tumbleton/tumbleton.conf (or
// ~/.config/tumbleton/tumbleton.conf). Each line of the file stands alone: a
// "key = value", a comment ('#' or ';' first), or blank (a byte-order mark and
// CRLF line ends are taken too). Spaces and tabs around the key and the value do
// not count; a value in double quotes keeps the spaces inside them, with \" and
// \\ for a quote and a backslash. No value holds a control
// character, from the file or the command line, so every setting can be
// written as a line. The command line wins over the file; a missing file is
// no error, and the program never writes it. None of them changes what the
// demo does, only how the window shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/picture_box.h"

enum class renderer_choice : uint8_t { automatic, gpu, cpu };

constexpr int32_t MINIMUM_WIDTH = 320;
constexpr int32_t MINIMUM_HEIGHT = 240;
// The largest drawable the window uses in either direction: a 4K or 5K screen
// fits, and a window made larger is brought back to this.
constexpr int32_t MAXIMUM_SIDE = 8192;

struct window_settings {
    bool fullscreen = false;
    int32_t width = 0;    // 0: the starting size suits the screen
    int32_t height = 0;
    scale_mode scale = scale_mode::sharp;
    renderer_choice renderer = renderer_choice::automatic;
    std::string screenshot_dir;   // empty: the working directory
};

// What the command line asks beyond the settings.
struct window_request {
    window_settings settings;
    bool print_config = false;
    bool trace = false;   // each frame's checksum on standard error
};

// The largest settings file read, in bytes.
constexpr int32_t SETTINGS_FILE_MAX = 64 * 1024;

// The settings file's path by the environment: XDG_CONFIG_HOME when it is an
// absolute path, else HOME's .config; empty when neither will do.
std::string settings_file_path();

// Reads the file into settings. A missing file leaves them as they are. False
// with one message ("FILE:LINE: key: why", the file's bytes shown escaped) for
// anything but a regular file of at most SETTINGS_FILE_MAX bytes, an unreadable
// one, or a bad line; the settings are then as they were.
bool read_settings_file(const std::string& path, window_settings& settings, std::string& error);

// The same for the file's contents, named name in the message.
bool read_settings_text(std::string_view text, const std::string& name, window_settings& settings,
                        std::string& error);

// The window platform's options (argv[0] is the program). False with one
// message for an unknown option or a bad value.
bool read_window_options(int argc, char** argv, window_request& request, std::string& error);

// The settings as a settings file would give them, with a comment per key;
// read back, they are the same settings.
std::string settings_text(const window_settings& settings);

// One setting by its key, as the file and (after "--") the command line give
// it. False with the reason (no key) for a bad value, one holding a control
// character among them; unknown for an unknown key.
bool apply_setting(const std::string& key, const std::string& value, window_settings& settings, std::string& error,
                   bool& unknown);
