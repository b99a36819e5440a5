/*
 * Turns tumbleton's command line, or one line of its settings file, into typed settings, and
 * writes --help from the same table of options. Reading has two passes: read_command_line checks
 * the names and collects rows with their raw text, then apply_options parses that text for one
 * platform. The passes are apart because a name such as --trace has a row for several platforms,
 * so its meaning is known once the platform is. Parsers here report by returning false with a
 * message filled in. The tables are constant and live as long as the program, so pointers to their
 * rows can be kept.
 */
#include "settings/options.h"

#include <cstring>

#include "settings/option_reader.h"

namespace {

#ifndef __EMSCRIPTEN__
// The position of a name is the number of its enumerator, so a change to either list has to be
// made to both.
const char* const GRAPHICS_NAMES[] = {"auto", "blocks", "sixel", "kitty", nullptr};   // graphics_choice's order
const char* const GRAPHICS_SHOWN[] = {"auto", "kitty", "sixel", "blocks", nullptr};   // as messages list them

// A video's size: the pixel rule's box in it gives every frame row at least one
// row of the picture, and no side is beyond what the window takes.
constexpr int32_t VIDEO_MINIMUM_HEIGHT = PICTURE_ROWS;

// A flag's row calls its setter with the value "yes", which carries nothing more than the option's
// presence, so the parameter stays unnamed here and in the other flag setters.
bool take_print_config(const std::string&, program_settings& settings, std::string&)
{
    settings.print_config = true;
    return true;
}

bool take_graphics(const std::string& value, program_settings& settings, std::string& message)
{
    // The index of the matching name is cast straight to the enumeration: "sixel" is at 2, and
    // graphics_choice::sixel is 2. The comparison is exact, so "Sixel" is refused. The nullptr at
    // the end stops the loop.
    for (uint8_t i = 0; GRAPHICS_NAMES[i] != nullptr; ++i) {
        if (value == GRAPHICS_NAMES[i]) {
            settings.terminal.graphics = static_cast<graphics_choice>(i);
            return true;
        }
    }
    message = "unknown --graphics '" + value + "': use " + choice_list(GRAPHICS_SHOWN);
    return false;
}

// Three setters serve --trace, one for each platform that has it. row_for picks the row, and with
// it which of the three flags is set.
bool take_terminal_trace(const std::string&, program_settings& settings, std::string&)
{
    settings.terminal.trace = true;
    return true;
}

// Stores the text unread, so a file name and "-" both pass here and no file is opened at this
// point.
bool take_keys(const std::string& value, program_settings& settings, std::string&)
{
    settings.headless.keys = value;
    return true;
}

bool take_record(const std::string& value, program_settings& settings, std::string&)
{
    settings.headless.record = value;
    return true;
}

// The smallest video whose picture holds every frame row, by the pixel rule.
video_size smallest_video()
{
    // The height is held at its minimum while the width is given the largest side, so the width of
    // the box that comes back is the narrowest video accepted.
    const picture_box box = place_picture(scale_mode::pixel, MAXIMUM_SIDE, VIDEO_MINIMUM_HEIGHT);
    return {box.width, VIDEO_MINIMUM_HEIGHT};
}

bool take_video_size(const std::string& value, program_settings& settings, std::string& message)
{
    const video_size smallest = smallest_video();
    int32_t width = 0;
    int32_t height = 0;
    // Parsing comes first in the condition, so the limits are compared only with numbers that were
    // read. Each side is checked by itself, and both ends of the range are accepted.
    if (!read_dimensions(value, width, height) || width < smallest.width || height < smallest.height ||
        width > MAXIMUM_SIDE || height > MAXIMUM_SIDE) {
        message = "--video-size: " + quoted(value) + " is not a size WxH from " + std::to_string(smallest.width) +
                  "x" + std::to_string(smallest.height) + " to " + std::to_string(MAXIMUM_SIDE) + "x" +
                  std::to_string(MAXIMUM_SIDE) + " (every frame row needs a row of the picture)";
        return false;
    }
    // Reached only with a size inside the limits, so a refused value leaves the recording's size
    // as it was. The flag beside it tells a size that was asked for from one already in the
    // settings.
    settings.headless.recording.video = video_picture_size(width, height);
    settings.headless.video_size_given = true;
    return true;
}

// Decimal digits, with a + in front if wished, as the other programs' numbers.
bool read_byte_count(const std::string& text, uint64_t& bytes)
{
    // One leading + is skipped. A second one, as in "++5", then fails the digit check in the loop.
    size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
    // True for an empty text (0 == 0) and for a lone "+" (1 == 1), neither of which has a digit.
    if (start == text.size()) {
        return false;
    }
    // From here on the result is built in the caller's variable, so after a false return it may
    // hold the digits read so far. It counts as a value only when the function returns true.
    bytes = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
        // UINT64_MAX is 18446744073709551615: with 1844674407370955161 read so far, a last digit 5
        // gives a limit of 1844674407370955161 and passes, while a 6 gives 1844674407370955160 and
        // is refused.
        if (bytes > (UINT64_MAX - digit) / 10) {
            return false;
        }
        bytes = bytes * 10 + digit;
    }
    return true;
}

bool take_heap_limit(const std::string& value, program_settings& settings, std::string& message)
{
    if (!read_byte_count(value, settings.headless.heap_limit)) {
        message = "--heap-limit needs a number of bytes, not '" + value + "'";
        return false;
    }
    return true;
}

bool take_headless_trace(const std::string&, program_settings& settings, std::string&)
{
    settings.headless.trace = true;
    return true;
}

bool take_window_trace(const std::string&, program_settings& settings, std::string&)
{
    settings.window_trace = true;
    return true;
}

bool take_save_keys(const std::string& value, program_settings& settings, std::string&)
{
    settings.save_keys = value;
    return true;
}

#endif

using platform_id::headless;
using platform_id::launcher;
using platform_id::terminal;
using platform_id::window;

// Every option, each platform's in the order --help lists them. An option two
// platforms take (--trace) is a row of each; the reader finds the first. The web
// page's build has only the launcher's.
const option_row OPTIONS[] = {
    {"--platform", nullptr, launcher, "NAME", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
#ifndef __EMSCRIPTEN__
    {"--save-keys", nullptr, launcher, "FILE", "a file name",
     "every platform: the keys read, as a key script to replay",
     nullptr, nullptr, nullptr, take_save_keys},
#endif
    {"--help", "-h", launcher, nullptr, nullptr, "this text", nullptr, nullptr, nullptr, nullptr},
    {"--version", nullptr, launcher, nullptr, nullptr, "the version", nullptr, nullptr, nullptr, nullptr},
#ifndef __EMSCRIPTEN__

    {"--fullscreen", nullptr, window, nullptr, nullptr, "start in full screen", "fullscreen", nullptr,
     take_fullscreen, nullptr},
    {"--size", nullptr, window, "WxH", "a value: WxH", "the window's size in screen pixels", "size", nullptr,
     take_size, nullptr},
    {"--scale", nullptr, window, "MODE", nullptr, "pixel, sharp, square or stretch", "scale", SCALE_NAMES,
     take_scale, nullptr},
    {"--renderer", nullptr, window, "R", nullptr, "auto, gpu or cpu", "renderer", RENDERER_NAMES, take_renderer,
     nullptr},
    {"--screenshot-dir", nullptr, window, "DIR", "a value: a folder", "where Print Screen saves its PNGs",
     "screenshot_dir", nullptr, take_screenshot_dir, nullptr},
    {"--print-config", nullptr, window, nullptr, nullptr, "the settings, as tumbleton.conf would give them",
     nullptr, nullptr, nullptr, take_print_config},
    {"--trace", nullptr, window, nullptr, nullptr, "each frame's checksum, on standard error", nullptr, nullptr,
     nullptr, take_window_trace},

    {"--graphics", nullptr, terminal, "MODE", nullptr, "auto, kitty, sixel or blocks (half-block cells)", nullptr,
     GRAPHICS_SHOWN, nullptr, take_graphics},
    {"--trace", nullptr, terminal, nullptr, nullptr, "what the terminal answered, on standard error", nullptr,
     nullptr, nullptr, take_terminal_trace},

    {"--keys", nullptr, headless, "SCRIPT", "a key script file, or - for standard input",
     "key script file, or - for standard input", nullptr, nullptr, nullptr, take_keys},
    {"--record", nullptr, headless, "FILE", "a file name (FILE.apng, .gif, .mp4 or .webm to animate)",
     "every frame: .apng .gif .mp4 .webm animate, else raw", nullptr, nullptr, nullptr, take_record},
    {"--video-size", nullptr, headless, "WxH", "a value: WxH",
     "a .mp4 or .webm recording's size (default 1600x1200)", nullptr, nullptr, nullptr, take_video_size},
    {"--heap-limit", nullptr, headless, "BYTES", "a number of bytes", "refuse larger far-heap requests", nullptr,
     nullptr, nullptr, take_heap_limit},
    {"--trace", nullptr, headless, nullptr, nullptr, "each key read, mode set and frame, on standard error",
     nullptr, nullptr, nullptr, take_headless_trace},
#endif
};

#ifdef __EMSCRIPTEN__
// The web page's build has the one PC the browser gives it.
const platform_row PLATFORMS[] = {
    {platform_id::browser, "browser", "the web page", nullptr},
};
#else
// This order is the one seen by the user: platform_names, platforms_taking and tumbleton_usage all
// walk the table from the top.
const platform_row PLATFORMS[] = {
    {window, "window", "an SDL window (Alt+Enter: fullscreen, Print Screen: PNG)",
     "its own Win32 window (Alt+Enter: fullscreen, PrtSc: PNG)"},
    {terminal, "terminal", "the terminal itself (alternate screen, 24-bit colour)", nullptr},
    {headless, "headless", "no display: console text on stdout, keys from a script", nullptr},
};
#endif

// Looks through the whole table for an exact name, whether or not the platform is in a given
// build. The nullptr for an unknown name is what read_command_line turns into its message.
const platform_row* platform_named(const std::string& name)
{
    for (const platform_row& row : PLATFORMS) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

// The row of an option for a platform: its own, else the launcher's.
const option_row* row_for(platform_id platform, const std::string& name)
{
    for (const option_row& row : OPTIONS) {
        // The reader hands over the first row of a name, which for --trace is the window's.
        // Searching again by platform gets the terminal's or headless's own row, with its own
        // setter.
        if ((row.platform == platform || row.platform == launcher) && names_row(row, name)) {
            return &row;
        }
    }
    return nullptr;
}

// What "NAME needs" says: the row's words, else its choices.
std::string needs(const option_row& row)
{
    // A row that takes a value needs either words or a list of choices, because the list is used
    // whenever the words are nullptr. --platform has neither and is answered in read_command_line
    // before this is called.
    return row.needs != nullptr ? row.needs : "a value: " + choice_list(row.choices);
}

// --help's line: the option and its value's name, its words from the column
// after, or two spaces after when it is longer.
std::string help_line(const std::string& option, size_t column, const char* help)
{
    std::string line = option;
    // Keeps at least two spaces before the words. With column 26, "      --size WxH" is 16 long
    // and gets 10 spaces, "      --heap-limit BYTES" is 24 long and gets exactly 2, and "
    // --screenshot-dir DIR" is 26 long, so its words start two spaces later at 28.
    line.append(line.size() + 2 <= column ? column - line.size() : 2, ' ');
    return line + help + "\n";
}

// Option lines are indented further than platform lines, hence the wider column for them. The
// launcher's options share the platforms' column.
constexpr size_t PLATFORM_COLUMN = 24;
constexpr size_t OPTION_COLUMN = 26;

// Sets the message and gives back false, so a caller can refuse in a single return statement.
bool refuse(const std::string& why, std::string& message)
{
    message = why;
    return false;
}

}  // namespace

std::span<const option_row> tumbleton_options()
{
    return OPTIONS;
}

std::span<const platform_row> tumbleton_platforms()
{
    return PLATFORMS;
}


namespace {

// An empty list means no platform here, while in_build takes it to mean every platform. The help
// text uses this one, so a build described with no platforms lists none.
bool is_built(std::span<const platform_id> built, platform_id platform)
{
    for (platform_id id : built) {
        if (id == platform) {
            return true;
        }
    }
    return false;
}

// Whether a platform is among those built; every one is when none are named.
bool in_build(std::span<const platform_id> built, platform_id platform)
{
    return built.empty() || is_built(built, platform);
}

}  // namespace

std::string platform_names(std::span<const platform_id> built)
{
    // choice_list takes a nullptr-ended array, so the names are gathered in a vector and the end
    // marker is added after the loop.
    std::vector<const char*> names;
    for (const platform_row& row : PLATFORMS) {
        if (in_build(built, row.id)) {
            names.push_back(row.name);
        }
    }
    names.push_back(nullptr);
    return choice_list(names.data());
}

bool read_command_line(int argc, char** argv, command_line& line, std::string& message,
                       std::span<const platform_id> built)
{
    // The walk starts at argument 1, past the program's name, and carries the position and the
    // "--" state from call to call.
    argument_walk walk{argc, argv};
    for (argument arg = next_argument<option_row>(walk, OPTIONS); arg.kind != argument_kind::end;
         arg = next_argument<option_row>(walk, OPTIONS)) {
        const std::string name = arg.name;
        // A lone "-" comes back as unknown because it starts with a dash, so the length test sends
        // it here with the operands. Everything after "--" lands here too. A "-" that follows an
        // option taking a value was already consumed as that value, which is how "--keys -" works.
        if (arg.kind == argument_kind::not_an_option || std::strlen(arg.text) < 2) {
            return refuse("unexpected argument '" + std::string(arg.text) +
                              "': tumbleton takes options only (see tumbleton --help)",
                          message);
        }
        if (arg.kind == argument_kind::unknown) {
            return refuse("unknown option '" + name + "' (see tumbleton --help)", message);
        }
        const option_row& row = OPTIONS[arg.row];
        // Compares the row's own name, not the typed one, so -h arrives here as --help.
        if (std::strcmp(row.name, "--help") == 0 || std::strcmp(row.name, "--version") == 0) {
            if (arg.inline_value) {
                return refuse(name + " takes no value", message);
            }
            // The third character tells the two apart: 'v' for --version, 'h' for --help. The text
            // is a joined string literal, so the pointer stays valid after the return.
            line.print = row.name[2] == 'v' ? "tumbleton " TUMBLETON_VERSION "\n" : nullptr;
            line.help = line.print == nullptr;
            // Ends the reading at once, so what follows is not checked: "--help --bogus" succeeds,
            // while "--bogus --help" is refused at the first argument.
            return true;
        }
        // A missing value becomes an empty string, so "--size" at the end of the line and
        // "--size=" get the same answer further down.
        const std::string value = arg.value != nullptr ? arg.value : "";
        if (std::strcmp(row.name, "--platform") == 0) {
            if (line.platform != nullptr) {
                return refuse("--platform is given twice", message);
            }
            if (value.empty()) {
                return refuse("--platform needs a value: " + platform_names(built), message);
            }
            // The platform is kept in its own field and not among the given options, so
            // apply_options does not meet it. A name from the table is accepted even when it is
            // not in built.
            line.platform = platform_named(value);
            if (line.platform == nullptr) {
                return refuse("unknown platform '" + value + "': use " + platform_names(built), message);
            }
            continue;
        }
        // Checks by name against each earlier row, so a repeat is refused even when both values
        // agree. The first --trace row stands for all of them here, which makes a second --trace a
        // repeat on any platform.
        for (const given_option& earlier : line.given) {
            if (names_row(*earlier.row, name)) {
                return refuse(name + " is given twice", message);
            }
        }
        if (row.value_name == nullptr) {
            if (arg.inline_value) {
                return refuse(name + " takes no value", message);
            }
            line.given.push_back({&row, "yes"});
            continue;
        }
        // The reader takes the next argument as the value whatever it looks like, so "--keys
        // --trace" names a script called "--trace" and is not refused here.
        if (value.empty()) {
            return refuse(name + " needs " + needs(row), message);
        }
        line.given.push_back({&row, value});
    }
    return true;
}

// Counts a platform's own rows alone. An option of the launcher, such as --save-keys, gives false
// for every platform, although row_for would find it.
bool platform_takes(platform_id platform, const std::string& name)
{
    for (const option_row& row : OPTIONS) {
        if (row.platform == platform && names_row(row, name)) {
            return true;
        }
    }
    return false;
}

std::string platforms_taking(const std::string& name, std::span<const platform_id> built)
{
    std::string names;
    for (const platform_row& row : PLATFORMS) {
        if (in_build(built, row.id) && platform_takes(row.id, name)) {
            // The separator goes in front of each name but the first: for --trace with an empty
            // built this gives "window or terminal or headless".
            names += (names.empty() ? "" : " or ") + std::string(row.name);
        }
    }
    return names;
}

// The settings file's keys (the web page has none).
#ifndef __EMSCRIPTEN__
// The keys, as an unknown one's message lists them.
std::string setting_key_names()
{
    std::string names;
    for (const option_row& row : tumbleton_options()) {
        // Rows without a key are options of the command line alone. The others are listed in table
        // order, starting "fullscreen, size, scale".
        if (row.key != nullptr) {
            names += (names.empty() ? "" : ", ") + std::string(row.key);
        }
    }
    return names;
}

bool apply_setting(const std::string& key, const std::string& value, window_settings& settings, std::string& error,
                   bool& unknown)
{
    // Cleared first, so that a false return can be told apart: with unknown still false the error
    // holds the reason, and with unknown true the error has not been touched.
    unknown = false;
    for (const option_row& row : tumbleton_options()) {
        if (row.key == nullptr || key != row.key) {
            continue;
        }
        // Checked before the row's setter runs, so no setter has to look for control characters
        // itself. The rule covers the command line as well, since apply_options sends options with
        // a key through here.
        if (has_control_character(value)) {
            error = quoted(value) + " holds a control character";
            return false;
        }
        // A row with a key must have a set function, as it is called without a test.
        return row.set(value, settings, error);
    }
    unknown = true;
    return false;
}
#endif

bool apply_options(const command_line& line, platform_id platform, program_settings& settings, std::string& message)
{
    // Options are applied one by one, so when one is refused those before it are already in
    // settings. A caller has to treat settings as incomplete after false.
    for (const given_option& given : line.given) {
        const option_row* row = row_for(platform, given.row->name);
        // The option exists but not for this platform: --size with the terminal gives "--size
        // needs --platform window".
        if (row == nullptr) {
            return refuse(std::string(given.row->name) + " needs --platform " + platforms_taking(given.row->name),
                          message);
        }
#ifndef __EMSCRIPTEN__
        // The setter behind a key gives just the reason, so the option's name is put in front
        // here. A row without a key words its whole message and goes to take below.
        if (row->key != nullptr) {
            std::string why;
            bool unknown = false;
            if (!apply_setting(row->key, given.value, settings.window, why, unknown)) {
                return refuse(std::string(row->name) + ": " + why, message);
            }
            continue;
        }
#endif
        // Rows with neither set nor take are --platform, --help and --version. read_command_line
        // deals with those itself and does not add them to the given options, so take is there to
        // call.
        if (!row->take(given.value, settings, message)) {
            return false;
        }
    }
    return true;
}

bool read_platform_options(int argc, char** argv, platform_id platform, program_settings& settings,
                           std::string& message)
{
    command_line line;
    // Values are applied only after the whole line has been read without a refusal. The platform
    // parameter decides the rows; a --platform on the line is checked but not used to choose, and
    // a request for help or the version is not passed on.
    return read_command_line(argc, argv, line, message) && apply_options(line, platform, settings, message);
}


namespace {

// What plain `tumbleton` does in such a build: the launcher tries the window
// (Windows' own, which has the desktop, or the SDL one, which needs a display),
// then the terminal; headless is only ever run by name.
const char* default_run(const help_build& build)
{
    // The tests below run from the most specific to the least, so their order matters: a Windows
    // build with a window gets the first answer even if it has a terminal too.
    const bool has_window = is_built(build.platforms, window);
    const bool has_terminal = is_built(build.platforms, terminal);
    if (has_window && build.system == host_system::windows) {
        return " With no options it runs in its own window.\n";
    }
    if (has_window && has_terminal) {
        return " With no options it runs in a window when a\ndisplay is available, else in this terminal.\n";
    }
    if (has_window) {
        return " With no options it runs in a window when a\ndisplay is available.\n";
    }
    if (has_terminal) {
        return " With no options it runs in this terminal.\n";
    }
    if (is_built(build.platforms, headless)) {
        return " This build has no window and no terminal:\nrun it with --platform headless.\n";
    }
    return "\n";
}

// A row's --help line in this build, nullptr to leave it out: Windows' own
// window draws with GDI alone and takes --renderer without effect, and a build
// without the video encoders refuses every video.
const char* help_in(const option_row& row, const help_build& build)
{
    // Made a string so that the comparisons below are of text and not of pointers.
    const std::string name = row.name;
    if (row.platform == window && name == "--renderer" && build.system == host_system::windows) {
        return nullptr;
    }
    if (row.platform == headless && name == "--video-size" && !build.videos) {
        return nullptr;
    }
    // Animated PNG and GIF remain without the encoders, so the option keeps its line with the
    // video endings left out.
    if (row.platform == headless && name == "--record" && !build.videos) {
        return "every frame: .apng .gif animate, else raw";
    }
    return row.help;
}

// The window's settings file, which only the window platform reads.
std::string settings_file_note(host_system system)
{
    const char* rest = system == host_system::windows
                           ? ";\nthe options win over them.\n"
                           : "\n(or $XDG_CONFIG_HOME/tumbleton/tumbleton.conf); the options win over them.\n";
    return std::string("\nThe window's settings are also read from ") + settings_file_shown(system) + rest;
}

}  // namespace

const char* settings_file_shown(host_system system)
{
    return system == host_system::windows ? "%APPDATA%\\tumbleton\\tumbleton.conf"
                                          : "~/.config/tumbleton/tumbleton.conf";
}

std::string tumbleton_usage(const help_build& build)
{
    std::vector<const platform_row*> platforms;
    // Walking the table and not build.platforms fixes the order of the help, and a platform the
    // table lacks is left out.
    for (const platform_row& platform : PLATFORMS) {
        if (is_built(build.platforms, platform.id)) {
            platforms.push_back(&platform);
        }
    }
    std::string text = "Usage: tumbleton [--platform ";
    for (const platform_row* platform : platforms) {
        // The pointers are to table rows, so comparing with the first one is enough to leave out
        // the separator there.
        text += std::string(platform == platforms.front() ? "" : "|") + platform->name;
    }
    text += "] [OPTIONS]\n\nThe 3D Tumbleton rotation demo.";
    text += default_run(build);
    text += "\n";
    for (const platform_row* platform : platforms) {
        // The separate wording needs both a Windows build and a row that has one; otherwise the
        // general line is used.
        const bool own_line = build.system == host_system::windows && platform->windows_help != nullptr;
        text += help_line(std::string("  --platform ") + platform->name, PLATFORM_COLUMN,
                          own_line ? platform->windows_help : platform->help);
        for (const option_row& row : OPTIONS) {
            const char* help = help_in(row, build);
            if (row.platform == platform->id && help != nullptr) {
                std::string shown = std::string("      ") + row.name;
                if (row.value_name != nullptr) {
                    shown += std::string(" ") + row.value_name;
                }
                text += help_line(shown, OPTION_COLUMN, help);
            }
        }
    }
    for (const option_row& row : OPTIONS) {
        // The launcher's options come once, after the platforms. --platform has no help text and
        // is skipped, as the usage line and the platform lines already show it.
        if (row.platform == launcher && row.help != nullptr) {
            // The short name goes first, as in "-h, --help".
            std::string shown = row.also != nullptr ? std::string(row.also) + ", " + row.name : row.name;
            if (row.value_name != nullptr) {
                shown += std::string(" ") + row.value_name;
            }
            text += help_line("  " + shown, PLATFORM_COLUMN, row.help);
        }
    }
    if (is_built(build.platforms, window)) {
        text += settings_file_note(build.system);
    }
    return text;
}
