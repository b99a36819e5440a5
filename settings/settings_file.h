// The user's settings file, $XDG_CONFIG_HOME/tumbleton/tumbleton.conf (or
// ~/.config/tumbleton/tumbleton.conf), whose keys are the option table's. Each
// line of the file stands alone: a "key = value", a comment ('#' or ';' first),
// or blank (a byte-order mark and CRLF line ends are taken too). Spaces and tabs
// around the key and the value do not count; a value in double quotes keeps the
// spaces inside them, with \" and \\ for a quote and a backslash. No value holds
// a control character, from the file or the command line, so every setting can be
// written as a line. The command line wins over the file; a missing file is no
// error, and the program never writes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/options.h"
#include "settings/window_settings.h"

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

// The settings as a settings file would give them, with a comment per key;
// read back, they are the same settings.
std::string settings_text(const window_settings& settings);

// The settings a run starts with: for the window, the settings file's; then the
// command line's options for the platform, which win. False with one message.
bool read_settings(const command_line& line, platform_id platform, program_settings& settings, std::string& message);
