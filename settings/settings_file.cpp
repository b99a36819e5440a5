#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/messages.h"
#include "settings/options.h"

// Windows opens every file in binary mode here and has no terminals to become
// the controlling one, no FIFOs to block on and no descriptors for exec to keep.
#ifdef _WIN32
constexpr int OPEN_FLAGS = O_RDONLY | O_BINARY;
#else
constexpr int OPEN_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif

namespace {

const char UTF8_BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

bool is_set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}





// A value as the file writes it: in double quotes, \" and \\ its escapes; else
// as it is. On failure, why.
bool unquoted(std::string_view written, std::string& value, std::string& why)
{
    if (written.empty() || written.front() != '"') {
        value = written;
        return true;
    }
    value.clear();
    for (size_t i = 1; i < written.size(); ++i) {
        char c = written[i];
        if (c == '"') {
            if (i + 1 < written.size()) {
                why = quoted(written) + " goes on after its closing quote";
                return false;
            }
            return true;
        }
        if (c == '\\' && i + 1 < written.size()) {
            char escaped = written[++i];
            if (escaped != '"' && escaped != '\\') {
                why = quoted(written) + " has '\\' before " + quoted(std::string_view(&escaped, 1)) +
                      ": only \\\" and \\\\ are escapes";
                return false;
            }
            c = escaped;
        }
        value += c;
    }
    why = quoted(written) + " has no closing quote";
    return false;
}

// The value as a line of the file gives it back: quoted when its ends are
// blank or it starts with a quote.
std::string written_value(const std::string& value)
{
    if (!value.empty() && !is_blank(value.front()) && !is_blank(value.back()) && value.front() != '"') {
        return value;
    }
    std::string written = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') {
            written += '\\';
        }
        written += c;
    }
    return written + "\"";
}

// One line of the file, on its own. False with why for one that is no setting.
bool read_line(std::string_view line, window_settings& settings, std::string& why)
{
    line = trimmed(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') {
        return true;
    }
    if (line.front() == '[') {
        why = quoted(line) + " is a section; the file has none, only key = value lines";
        return false;
    }
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        why = quoted(line) + " is not a 'key = value' line";
        return false;
    }
    const std::string key(trimmed(line.substr(0, equals)));
    if (key.empty()) {
        why = quoted(line) + " has no key before '='";
        return false;
    }
    std::string value;
    bool unknown = false;
    if (!unquoted(trimmed(line.substr(equals + 1)), value, why) ||
        !apply_setting(key, value, settings, why, unknown)) {
        why = shown_bytes(key) + ": " + (unknown ? "unknown key (the keys: " + setting_key_names() + ")" : why);
        return false;
    }
    return true;
}

bool is_missing(int error_number)
{
    return error_number == ENOENT || error_number == ENOTDIR;
}

// The file's bytes, when it is a regular file within the limit; none when it
// is missing. The name is looked at before it is opened, so that nothing else
// (a FIFO, a device) is ever opened, and the opened file again, in case it was
// swapped in between.
bool read_whole_file(const std::string& path, std::string& text, std::string& error)
{
    text.clear();
    const std::string shown_path = shown_bytes(path, path.size());
    struct stat about;
    if (stat(path.c_str(), &about) == 0 && !S_ISREG(about.st_mode)) {
        error = shown_path + ": not a regular file";
        return false;
    }
    int fd = open(path.c_str(), OPEN_FLAGS);
    if (fd < 0 && is_missing(errno)) {
        return true;
    }
    if (fd < 0) {
        error = shown_path + ": " + (errno == ENXIO ? "not a regular file" : std::strerror(errno));
        return false;
    }
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        close(fd);
        error = shown_path + ": not a regular file";
        return false;
    }
    // One byte past the limit tells a file that is too large.
    text.resize(static_cast<size_t>(SETTINGS_FILE_MAX) + 1);
    size_t filled = 0;
    while (filled < text.size()) {
        ssize_t got = read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = shown_path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    close(fd);
    text.resize(filled);
    if (filled > static_cast<size_t>(SETTINGS_FILE_MAX)) {
        error = shown_path + ": larger than " + std::to_string(SETTINGS_FILE_MAX) +
                " bytes, which no settings file needs";
        return false;
    }
    return true;
}

// A side: a plain decimal number, any number of digits; one past MAXIMUM_SIDE stands
// for every larger one.
}  // namespace


#ifdef _WIN32
// Windows keeps a user's settings under %APPDATA% (the roaming profile), by the
// same rules as the XDG file: an unset or relative folder means no file.
std::string settings_file_path()
{
    if (!is_set("APPDATA")) {
        return "";
    }
    const char* folder = std::getenv("APPDATA");
    const bool absolute = ((std::strlen(folder) >= 3 && folder[1] == ':' &&
                                                 (folder[2] == '\\' || folder[2] == '/')) ||
                                                (folder[0] == '\\' && folder[1] == '\\'));
    return absolute ? std::string(folder) + "\\tumbleton\\tumbleton.conf" : "";
}
#else
std::string settings_file_path()
{
    // A relative XDG_CONFIG_HOME is to be ignored, as if it were not set.
    if (is_set("XDG_CONFIG_HOME") && std::getenv("XDG_CONFIG_HOME")[0] == '/') {
        return std::string(std::getenv("XDG_CONFIG_HOME")) + "/tumbleton/tumbleton.conf";
    }
    if (is_set("HOME")) {
        return std::string(std::getenv("HOME")) + "/.config/tumbleton/tumbleton.conf";
    }
    return "";
}
#endif

bool read_settings_text(std::string_view text, const std::string& name, window_settings& settings,
                        std::string& error)
{
    if (text.starts_with(UTF8_BYTE_ORDER_MARK)) {
        text.remove_prefix(std::strlen(UTF8_BYTE_ORDER_MARK));
    }
    // The file's settings apply only when all of it is good.
    window_settings read = settings;
    int32_t number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        std::string why;
        if (!read_line(line, read, why)) {
            error = shown_bytes(name, name.size()) + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    settings = read;
    return true;
}

bool read_settings_file(const std::string& path, window_settings& settings, std::string& error)
{
    std::string text;
    return read_whole_file(path, text, error) && read_settings_text(text, path, settings, error);
}

std::string settings_text(const window_settings& settings)
{
    std::string text = std::string("# Tumbleton's window settings: ") + settings_file_shown(THIS_SYSTEM) + "\n";
    text += THIS_SYSTEM == host_system::windows
                ? "# Options on the command line win.\n"
                : "# (or $XDG_CONFIG_HOME/tumbleton/tumbleton.conf). Options on the command line win.\n";
    text += "\n# Start in full screen: yes or no (Alt+Enter toggles it).\n";
    text += std::string("fullscreen = ") + (settings.fullscreen ? "yes" : "no") + "\n\n";
    text += "# The window's size in screen pixels, WxH from " + size_limits() +
            "; unset, the largest\n# whole-row size within 9/10 of the screen.\n";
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
    if (settings.screenshot_dir.empty()) {
        text += "# screenshot_dir = .\n";
    } else {
        text += "screenshot_dir = " + written_value(settings.screenshot_dir) + "\n";
    }
    return text;
}

bool read_settings(const command_line& line, platform_id platform, program_settings& settings, std::string& message)
{
    if (platform == platform_id::window) {
        const std::string path = settings_file_path();
        if (!path.empty() && !read_settings_file(path, settings.window, message)) {
            return false;
        }
    }
    return apply_options(line, platform, settings, message);
}
