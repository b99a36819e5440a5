/*
 * Turns text into window settings and back: the settings file and the command line are both read
 * into a window_settings, and settings_text writes one out as a commented file. Both readers hand
 * each key and value to apply_setting, so the spellings, ranges and reasons for refusal are the
 * same for both. Each reader overwrites what it finds set, so the command line wins only if the
 * file is read first. A file takes effect as a whole or not at all, while options are stored one
 * by one as they are met.
 */
#include "platform/window/window_settings.h"

#include <ini.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Indexed by renderer_choice both when reading and when writing, so the order must match the enum,
// and the loop bound in apply_setting must match the length.
const char* const RENDERER_NAMES[] = {"auto", "gpu", "cpu"};

// A variable set to an empty string counts as unset, so an empty XDG_CONFIG_HOME falls through to
// HOME.
bool is_set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// The match is exact and case matters: "Yes" is refused. A refused value leaves flag as it was.
bool read_flag(const std::string& value, bool& flag)
{
    for (const char* yes : {"yes", "true", "on", "1"}) {
        if (value == yes) {
            flag = true;
            return true;
        }
    }
    for (const char* no : {"no", "false", "off", "0"}) {
        if (value == no) {
            flag = false;
            return true;
        }
    }
    return false;
}

// "WxH", each a plain decimal number within the window's limits.
bool read_size(const std::string& value, int32_t& width, int32_t& height)
{
    size_t x = value.find('x');
    // Each side needs 1 to 5 characters, which keeps the sums below at 99999 or less, far from
    // overflowing 32 bits. "1067x800" has x at 4 and 3 characters after it. A second 'x' lands in
    // the second part and fails the digit test.
    if (x == std::string::npos || x == 0 || x + 1 == value.size() || x > 5 || value.size() - x - 1 > 5) {
        return false;
    }
    int32_t sides[2] = {0, 0};
    const std::string parts[2] = {value.substr(0, x), value.substr(x + 1)};
    for (int32_t i = 0; i < 2; ++i) {
        for (char c : parts[i]) {
            if (c < '0' || c > '9') {
                return false;
            }
            sides[i] = sides[i] * 10 + (c - '0');
        }
    }
    if (sides[0] < MINIMUM_WIDTH || sides[1] < MINIMUM_HEIGHT || sides[0] > MAXIMUM_SIDE || sides[1] > MAXIMUM_SIDE) {
        return false;
    }
    // Stored only once both sides have passed, so a refused size never leaves a new width beside
    // an old height.
    width = sides[0];
    height = sides[1];
    return true;
}

// Built from the constants, so the messages follow the limits: "320x240 to 8192x8192".
std::string size_limits()
{
    return std::to_string(MINIMUM_WIDTH) + "x" + std::to_string(MINIMUM_HEIGHT) + " to " +
           std::to_string(MAXIMUM_SIDE) + "x" + std::to_string(MAXIMUM_SIDE);
}

// What inih hands over, and the line its reader has reached.
struct file_reading {
    std::FILE* file;
    int32_t line;
    window_settings* settings;
    int32_t error_line;   // of the first bad setting, 0 when none
    std::string error;
};

// Stands in for fgets as inih's reader. It counts lines because take_setting is not told which
// line its key came from.
char* read_line(char* buffer, int size, void* stream)
{
    file_reading* reading = static_cast<file_reading*>(stream);
    char* got = std::fgets(buffer, size, reading->file);
    if (got != nullptr) {
        ++reading->line;
    }
    return got;
}

int take_setting(void* user, const char* section, const char* key, const char* value)
{
    file_reading* reading = static_cast<file_reading*>(user);
    // inih may go on parsing after a refusal; this keeps the first error from being replaced by a
    // later one.
    if (reading->error_line != 0) {
        return 0;
    }
    std::string why;
    bool unknown = false;
    if (section[0] != '\0') {
        why = std::string("not in a section: the file has no [") + section + "]";
    } else if (!apply_setting(key, value, *reading->settings, why, unknown)) {
        if (unknown) {
            why = "unknown key (the keys: fullscreen, size, scale, renderer, screenshot_dir)";
        }
    }
    // An empty reason means success, so apply_setting must give a reason for every bad value; for
    // an unknown key it gives none, and the text is filled in above.
    if (why.empty()) {
        return 1;
    }
    reading->error_line = reading->line;
    reading->error = std::string(key) + ": " + why;
    return 0;
}

}  // namespace

bool apply_setting(const std::string& key, const std::string& value, window_settings& settings, std::string& error,
                   bool& unknown)
{
    unknown = false;
    if (key == "fullscreen") {
        if (!read_flag(value, settings.fullscreen)) {
            error = "'" + value + "' is not yes or no";
            return false;
        }
    } else if (key == "size") {
        if (!read_size(value, settings.width, settings.height)) {
            error = "'" + value + "' is not a size WxH from " + size_limits();
            return false;
        }
    } else if (key == "scale") {
        if (!scale_mode_named(value.c_str(), settings.scale)) {
            error = "'" + value + "' is not pixel, sharp, square or stretch";
            return false;
        }
    } else if (key == "renderer") {
        bool found = false;
        // The index found becomes the enum value: "cpu" matches at 2, which is
        // renderer_choice::cpu.
        for (uint8_t i = 0; i < 3 && !found; ++i) {
            if (value == RENDERER_NAMES[i]) {
                settings.renderer = static_cast<renderer_choice>(i);
                found = true;
            }
        }
        if (!found) {
            error = "'" + value + "' is not auto, gpu or cpu";
            return false;
        }
    } else if (key == "screenshot_dir") {
        // Empty already stands for the working directory in window_settings, so it cannot be given
        // as a value.
        if (value.empty()) {
            error = "no folder given";
            return false;
        }
        settings.screenshot_dir = value;
    } else {
        unknown = true;
        return false;
    }
    return true;
}

std::string settings_file_path()
{
    if (is_set("XDG_CONFIG_HOME")) {
        return std::string(std::getenv("XDG_CONFIG_HOME")) + "/tumbleton/tumbleton.conf";
    }
    if (is_set("HOME")) {
        return std::string(std::getenv("HOME")) + "/.config/tumbleton/tumbleton.conf";
    }
    return "";
}

bool read_settings_file(const std::string& path, window_settings& settings, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        // ENOTDIR means that part of the path is not a folder, so the file is just as missing.
        // Other failures, such as denied permission, are reported.
        if (errno == ENOENT || errno == ENOTDIR) {
            return true;
        }
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // The file's settings apply only when all of it is good.
    window_settings read = settings;
    file_reading reading = {file, 0, &read, 0, ""};
    int failed_line = ini_parse_stream(read_line, &reading, take_setting, &reading);
    // fgets returns null on a read error as well as at the end, so the parser cannot tell them
    // apart. The stream must be asked before it is closed.
    bool broken = std::ferror(file) != 0;
    std::fclose(file);
    if (broken) {
        error = path + ": cannot read it";
        return false;
    }
    if (failed_line > 0 && failed_line == reading.error_line) {
        error = path + ":" + std::to_string(failed_line) + ": " + reading.error;
        return false;
    }
    if (failed_line != 0) {
        error = path + ":" + std::to_string(failed_line) + ": not a 'key = value' line";
        return false;
    }
    settings = read;
    return true;
}

bool read_window_options(int argc, char** argv, window_request& request, std::string& error)
{
    struct option_key {
        const char* option;
        const char* key;
    };
    const option_key valued[] = {
        {"--size", "size"},
        {"--scale", "scale"},
        {"--renderer", "renderer"},
        {"--screenshot-dir", "screenshot_dir"},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes no value, so it can only switch full screen on; "--fullscreen=no" ends as an
        // unknown option.
        if (arg == "--fullscreen") {
            request.settings.fullscreen = true;
            continue;
        }
        if (arg == "--print-config") {
            request.print_config = true;
            continue;
        }
        bool taken = false;
        for (const option_key& option : valued) {
            const std::string name = option.option;
            std::string value;
            if (arg == name) {
                if (i + 1 >= argc) {
                    error = name + " needs a value";
                    return false;
                }
                // The next argument is taken whatever it looks like: "--size --scale" tries
                // "--scale" as a size and is refused.
                value = argv[++i];
            } else if (arg.rfind(name + "=", 0) == 0) {
                // The '=' is part of the prefix, so "--sizes" does not match. For "--size=800x600"
                // the value starts at 6 + 1 = 7.
                value = arg.substr(name.size() + 1);
            } else {
                continue;
            }
            std::string why;
            // Not looked at afterwards, since the table holds only keys that apply_setting knows.
            bool unknown = false;
            if (!apply_setting(option.key, value, request.settings, why, unknown)) {
                error = name + ": " + why;
                return false;
            }
            taken = true;
            break;
        }
        if (!taken) {
            error = "the window platform has no option '" + arg +
                    "' (its options: --fullscreen, --size WxH, --scale MODE, --renderer auto|gpu|cpu, "
                    "--screenshot-dir DIR, --print-config)";
            return false;
        }
    }
    return true;
}

std::string settings_text(const window_settings& settings)
{
    std::string text =
        "# Tumbleton's window settings: ~/.config/tumbleton/tumbleton.conf\n"
        "# (or $XDG_CONFIG_HOME/tumbleton/tumbleton.conf). Options on the command line win.\n"
        "\n"
        "# Start in full screen: yes or no (Alt+Enter toggles it).\n";
    text += std::string("fullscreen = ") + (settings.fullscreen ? "yes" : "no") + "\n\n";
    text += "# The window's size in screen pixels, WxH from " + size_limits() +
            "; unset, the largest\n# whole-row size within 9/10 of the screen.\n";
    // Width alone decides, because read_size stores both sides together and never a width below
    // 320.
    if (settings.width != 0) {
        text += "size = " + std::to_string(settings.width) + "x" + std::to_string(settings.height) + "\n\n";
    } else {
        text += "# size = 1067x800\n\n";
    }
    text += "# How the picture fills the window: pixel, sharp, square or stretch.\n";
    text += std::string("scale = ") + scale_mode_name(settings.scale) + "\n\n";
    text += "# Who draws it: auto (the GPU when it is a real one, else the CPU), gpu or cpu.\n";
    text += std::string("renderer = ") + RENDERER_NAMES[static_cast<uint8_t>(settings.renderer)] + "\n\n";
    text += "# Where Print Screen saves tumbleton-NNNN.png; unset, the working directory.\n";
    // Written as a comment line because apply_setting refuses an empty folder.
    if (settings.screenshot_dir.empty()) {
        text += "# screenshot_dir = .\n";
    } else {
        text += "screenshot_dir = " + settings.screenshot_dir + "\n";
    }
    return text;
}
