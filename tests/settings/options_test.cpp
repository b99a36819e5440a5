// The option tables against what a user reads: every option, each of its
// values by name and each settings-file key are in the program's manual page.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "settings/options.h"
#include "tools/frame_options.h"

namespace {

// The page's text with roff's font changes and escapes taken out: "\-" is "-".
std::string page_text(const char* name)
{
    std::ifstream in(std::string(TUMBLETON_SOURCE_DIR) + "/docs/man/" + name);
    const std::string roff{std::istreambuf_iterator<char>(in), {}};
    // A file that cannot be opened leaves the stream failed and the string empty without throwing,
    // so this check is what reports a missing page. EXPECT does not stop the function: it goes on
    // to return an empty text, in which the word lookups then fail too.
    EXPECT_FALSE(roff.empty()) << name;
    std::string text;
    for (size_t i = 0; i < roff.size(); ++i) {
        // A backslash that ends the page has no partner and is copied as it stands. Testing the
        // length here also makes roff[i + 1] valid in the branches below.
        if (roff[i] != '\\' || i + 1 >= roff.size()) {
            text += roff[i];
        } else if (roff[i + 1] == '-') {
            // Option names are written with escaped hyphens in roff, so "\-\-size" has to become
            // "--size" before it can match a table row.
            text += '-';
            ++i;
        } else if (roff[i + 1] == 'f' && i + 2 < roff.size()) {
            // Steps over the "f" and a one-letter font name, and the loop's own ++i does the rest:
            // "\fBgpu\fR" comes out as "gpu". Without this the font letter would stick to the word
            // and has_word would reject it.
            i += 2;
        } else if (roff[i + 1] == '&') {
            ++i;
        } else {
            // Any other escape keeps its backslash, and the character after it is read as ordinary
            // text on the next turn.
            text += roff[i];
        }
    }
    return text;
}

// The hyphen and underscore count as parts of a word, so "size" is not found on its own inside
// "--video-size". A full stop, comma or space ends a word. The plain ASCII ranges keep the answer
// independent of the locale, and any byte outside them is a boundary.
bool is_word_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Whether the text has the word on its own, not as part of a longer one.
bool has_word(const std::string& text, const std::string& word)
{
    // The search resumes one character after a rejected match, so a longer word early in the text
    // does not hide the whole word further on.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !is_word_character(text[at - 1]);
        const size_t end = at + word.size();
        // Both ends of the text count as boundaries: "cpu" in the text "cpu" starts at 0 and ends
        // at 3, the text's size, so it is whole.
        if (starts && (end == text.size() || !is_word_character(text[end]))) {
            return true;
        }
    }
    return false;
}

// A template because the two programs' tables have different row types. A row type needs name,
// also and choices. The second spelling, also, may be null, and choices may be null or must end
// with a null pointer, which is what stops the loop.
template <typename row_type>
void expect_page_has_rows(const std::string& page, const row_type& row)
{
    EXPECT_TRUE(has_word(page, row.name)) << "the page leaves out " << row.name;
    if (row.also != nullptr) {
        EXPECT_TRUE(has_word(page, row.also)) << "the page leaves out " << row.also;
    }
    for (const char* const* choice = row.choices; choice != nullptr && *choice != nullptr; ++choice) {
        EXPECT_TRUE(has_word(page, *choice)) << "the page leaves out " << row.name << "'s value " << *choice;
    }
}

TEST(ManualPages, HoldEveryOptionAndValueOfTheTables)
{
    const std::string tumbleton = page_text("tumbleton.6");
    for (const option_row& row : tumbleton_options()) {
        expect_page_has_rows(tumbleton, row);
        // A null key marks an option that has no settings-file key, so there is nothing to look
        // up.
        if (row.key != nullptr) {
            EXPECT_TRUE(has_word(tumbleton, row.key)) << "the page leaves out the settings file's key " << row.key;
        }
    }
    for (const platform_row& platform : tumbleton_platforms()) {
        EXPECT_TRUE(has_word(tumbleton, platform.name)) << "the page leaves out --platform " << platform.name;
    }
    const std::string frame = page_text("tumbleton-frame.1");
    // These rows are looked up in the second page alone; a word that stands only in tumbleton.6
    // does not count for them.
    for (const option_spec& row : OPTIONS) {
        expect_page_has_rows(frame, row);
    }
}

// The check itself finds a word only whole, and through roff's escapes.
TEST(ManualPages, ReadAWordOnlyWhole)
{
    EXPECT_TRUE(has_word("see --size WxH.", "--size"));
    EXPECT_FALSE(has_word("see --video-size WxH.", "--size"));
    EXPECT_FALSE(has_word("see --sizes", "--size"));
    EXPECT_TRUE(has_word("cpu", "cpu"));
}

// --help on Linux with every backend and the video encoders, word for word,
// as users and scripts read it.
TEST(Help, OfTheWholeLinuxBuildWordForWord)
{
    const platform_id all[] = {platform_id::window, platform_id::terminal, platform_id::headless};
    // The adjacent literals join into one string, so a changed space, line break or order fails
    // here. A deliberate change to the help text has to be repeated in this copy.
    EXPECT_EQ(tumbleton_usage({all, host_system::posix, true}),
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
        "      --trace             what the terminal answered, on standard error\n"
        "  --platform headless   no display: console text on stdout, keys from a script\n"
        "      --keys SCRIPT       key script file, or - for standard input\n"
        "      --record FILE       every frame: .apng .gif .mp4 .webm animate, else raw\n"
        "      --video-size WxH    a .mp4 or .webm recording's size (default 1600x1200)\n"
        "      --heap-limit BYTES  refuse larger far-heap requests\n"
        "      --trace             each key read, mode set and frame, on standard error\n"
        "  --save-keys FILE      every platform: the keys read, as a key script to replay\n"
        "  -h, --help            this text\n"
        "  --version             the version\n"
        "\n"
        "The window's settings are also read from ~/.config/tumbleton/tumbleton.conf\n"
        "(or $XDG_CONFIG_HOME/tumbleton/tumbleton.conf); the options win over them.\n");
}

// The added newline in front lets the first line match like the others, and the one behind makes
// the match run to the line's end. So "display is available." is not found in a help text whose
// line reads "display is available, else in this terminal."
bool has_line(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Each build's help names its own platforms, options and window, and where
// its window's settings are, within 80 columns.
TEST(Help, DescribesTheBuildItIsIn)
{
    const platform_id windows_build[] = {platform_id::window, platform_id::headless};
    // The same platforms as windows_build, so what differs between the first two cases comes from
    // the host system, such as the Win32 or SDL wording and the settings path.
    const platform_id sdl_and_headless[] = {platform_id::window, platform_id::headless};
    const platform_id terminal_only[] = {platform_id::terminal};
    const platform_id headless_only[] = {platform_id::headless};
    struct help_case {
        const char* name;
        help_build build;
        std::vector<std::string> lines;     // each a whole line of the help
        std::vector<std::string> absent;    // found nowhere in it
    };
    const help_case cases[] = {
        {"Windows",
         {windows_build, host_system::windows, false},
         {"Usage: tumbleton [--platform window|headless] [OPTIONS]",
          "The 3D Tumbleton rotation demo. With no options it runs in its own window.",
          "  --platform window     its own Win32 window (Alt+Enter: fullscreen, PrtSc: PNG)",
          "      --record FILE       every frame: .apng .gif animate, else raw",
          "The window's settings are also read from %APPDATA%\\tumbleton\\tumbleton.conf;"},
         {"SDL", "terminal", "--graphics", "--renderer", "--video-size", ".mp4", "~/.config", "XDG"}},
        {"SDL window and headless, no videos",
         {sdl_and_headless, host_system::posix, false},
         {"Usage: tumbleton [--platform window|headless] [OPTIONS]",
          "  --platform window     an SDL window (Alt+Enter: fullscreen, Print Screen: PNG)",
          "      --renderer R        auto, gpu or cpu",
          "display is available.",
          "The window's settings are also read from ~/.config/tumbleton/tumbleton.conf"},
         {"terminal", "--video-size", ".webm", "APPDATA", "Win32"}},
        {"terminal only",
         {terminal_only, host_system::posix, true},
         {"Usage: tumbleton [--platform terminal] [OPTIONS]",
          "The 3D Tumbleton rotation demo. With no options it runs in this terminal.",
          "  --save-keys FILE      every platform: the keys read, as a key script to replay"},
         {"window", "headless", "--size", "--record", "settings"}},
        {"headless only",
         {headless_only, host_system::posix, true},
         {"Usage: tumbleton [--platform headless] [OPTIONS]",
          "run it with --platform headless.",
          "      --video-size WxH    a .mp4 or .webm recording's size (default 1600x1200)"},
         {"--platform window", "--platform terminal", "--graphics", "settings"}},
    };
    for (const help_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = tumbleton_usage(c.build);
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(has_line(text, line)) << "no line '" << line << "' in:\n" << text;
        }
        // A plain substring search, stricter than has_line: "window" in the terminal-only case
        // also rules out "The window's settings" and "--platform window".
        for (const std::string& word : c.absent) {
            EXPECT_EQ(text.find(word), std::string::npos) << "'" << word << "' in:\n" << text;
        }
        // The newline at end is not counted, so a line of exactly 80 characters passes and one of
        // 81 fails. The next line starts one past it.
        for (size_t start = 0, end = 0; start < text.size(); start = end + 1) {
            end = text.find('\n', start);
            EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        }
    }
}

// A bad --platform is answered with the platforms the build has.
TEST(CommandLine, NamesTheBuildsPlatformsForABadPlatform)
{
    const platform_id windows_build[] = {platform_id::window, platform_id::headless};
    struct platform_case {
        std::vector<const char*> args;
        // A view of the array, not a copy, so windows_build must outlive the cases. The empty span
        // in the first case gets a message that lists all three platforms.
        std::span<const platform_id> built;
        std::string message;
    };
    const platform_case cases[] = {
        {{"--platform", "dos"}, {}, "unknown platform 'dos': use window, terminal or headless"},
        {{"--platform", "dos"}, windows_build, "unknown platform 'dos': use window or headless"},
        {{"--platform="}, windows_build, "--platform needs a value: window or headless"},
    };
    for (const platform_case& c : cases) {
        SCOPED_TRACE(c.message);
        // The arguments are laid out as main receives them, program name first, since parsing
        // takes char**. The casts drop const from string literals, so the parser must not write
        // through these pointers.
        std::vector<char*> argv{const_cast<char*>("tumbleton")};
        for (const char* arg : c.args) {
            argv.push_back(const_cast<char*>(arg));
        }
        // Both results are made anew for each case, so a message left by the case before cannot
        // satisfy the comparison.
        command_line line;
        std::string message;
        EXPECT_FALSE(read_command_line(static_cast<int>(argv.size()), argv.data(), line, message, c.built));
        EXPECT_EQ(message, c.message);
    }
    // An option that none of the given platforms takes yields an empty string. Without a list, the
    // terminal platform is among those considered.
    EXPECT_EQ(platforms_taking("--graphics", windows_build), "");
    EXPECT_EQ(platforms_taking("--graphics"), "terminal");
}

}  // namespace
