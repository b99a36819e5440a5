// The window's settings file and options, read without a display: every line as
// written, every kind of file in the settings file's place, what --print-config
// writes read back, and where the file is looked for.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "settings/options.h"
#include "settings/settings_file.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed with it.
class SettingsFolder : public ::testing::Test {
protected:
    // The process id keeps test programs that run at the same time out of each other's folders.
    // Tests of one process share the name and run one after another, so the folder is emptied
    // first: files left by an ended run that had the same id would otherwise stand among this
    // test's.
    void SetUp() override
    {
        folder_ = fs::path(::testing::TempDir()) / ("tumbleton-settings-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Gives back the full path as the reader takes it. A second write under the same name replaces
    // the first, which the loops over cases rely on.
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path path = folder_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to a reader. Binary mode and the string's own length let CR
        // and NUL bytes reach the file unchanged.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path folder_;
};

// Compares field by field; a setting added to window_settings goes unnoticed by the tests that
// call this until it is compared here too.
bool same(const window_settings& a, const window_settings& b)
{
    return a.fullscreen == b.fullscreen && a.width == b.width && a.height == b.height && a.scale == b.scale &&
           a.renderer == b.renderer && a.screenshot_dir == b.screenshot_dir;
}

// The message names no byte outside printable ASCII as it is.
bool printable(const std::string& message)
{
    for (char c : message) {
        // The cast makes both bounds apply to byte values 0 to 255 whether or not plain char is
        // signed: 0xC3 is caught by the upper bound. A newline fails as well, so a message that
        // passes is a single line.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            return false;
        }
    }
    return true;
}

// The other fields keep their defaults, which is what a file naming only the scale must leave
// behind.
window_settings with_scale(scale_mode scale)
{
    window_settings settings;
    settings.scale = scale;
    return settings;
}

// The default argument has to be the scale of a fresh window_settings: the case with zeros before
// the size names no scale, yet is compared with with_size(640, 480).
window_settings with_size(int32_t width, int32_t height, scale_mode scale = scale_mode::sharp)
{
    window_settings settings = with_scale(scale);
    settings.width = width;
    settings.height = height;
    return settings;
}

window_settings with_folder(const std::string& folder)
{
    window_settings settings;
    settings.screenshot_dir = folder;
    return settings;
}

// The window's options with this one alone.
bool read_option(std::string option, program_settings& request, std::string& error)
{
    // Arrays and a string taken by value, because argv holds pointers to writable characters. With
    // the program's name first and a null pointer last, the list has the shape main gets, and the
    // count of 2 leaves the null out.
    char program[] = "tumbleton";
    char* argv[] = {program, option.data(), nullptr};
    return read_platform_options(2, argv, platform_id::window, request, error);
}

// When a read is expected, message stays empty and is not looked at. When a refusal is expected,
// message need only be how the text after the path begins.
struct file_case {
    const char* what;
    std::string text;
    std::optional<window_settings> read;   // none: refused
    std::string message;                   // the refusal, after "FILE:"
};

class SettingsFile : public SettingsFolder {};

TEST_F(SettingsFile, ReadsKeyValueLinesAndComments)
{
    const std::string path = write("plain.conf", "# mine\n\n; also a comment\n  scale   =   square  \nfullscreen=yes\n"
                                                 "size = 700x560\nrenderer = gpu\nscreenshot_dir = /tmp/shots\n"
                                                 "\tscale\t= stretch\t\n");
    window_settings settings;
    std::string error;
    ASSERT_TRUE(read_settings_file(path, settings, error)) << error;
    EXPECT_EQ(settings.scale, scale_mode::stretch);   // the last one
    EXPECT_TRUE(settings.fullscreen);
    EXPECT_EQ(settings.width, 700);
    EXPECT_EQ(settings.height, 560);
    EXPECT_EQ(settings.renderer, renderer_choice::gpu);
    EXPECT_EQ(settings.screenshot_dir, "/tmp/shots");

    // A fresh object, since settings already holds the values read above and could not show that a
    // missing file leaves the defaults alone.
    window_settings untouched;
    EXPECT_TRUE(read_settings_file((folder_ / "none.conf").string(), untouched, error)) << "a missing file is no error";
    EXPECT_TRUE(same(untouched, window_settings{}));
}

// Each line stands alone, however long, however indented; a refusal names the
// line as it is written and what is wrong with it, its bytes shown escaped.
TEST_F(SettingsFile, ReadsEachLineAsItIsWritten)
{
    // 301 bytes, so with 'screenshot_dir = ' before it the line is 318 bytes long, and a reader
    // working in 256-byte pieces would cut the value.
    const std::string long_folder = std::string("/").append(300, 'd');
    // In the first case '# ' and 197 x make 199 bytes: fgets with a 200-byte buffer would return
    // 'scale = stretch' as a piece of its own, and it would be taken for a setting. The NUL case
    // passes its length, 15, because the string would otherwise end at 'pix'. In expected messages
    // a backslash from the file appears as \x5C, so it cannot be mistaken for the start of an
    // escape such as \x1B.
    const file_case cases[] = {
        {"a long comment's tail", "# " + std::string(197, 'x') + "scale = stretch\n", window_settings{}, ""},
        {"a line after a long comment", "# " + std::string(300, 'x') + "\nsize 1067x800\n", std::nullopt,
         ":2: 'size 1067x800' is not a 'key = value' line"},
        {"a long value", "screenshot_dir = " + long_folder + "\n", with_folder(long_folder), ""},
        {"an indented word", "scale = pixel\n  stretch\n", std::nullopt, ":2: 'stretch' is not a 'key = value' line"},
        {"an indented setting", "scale = pixel\n  size = 640x480\n", with_size(640, 480, scale_mode::pixel), ""},
        {"a section line", "[window]\nscale = pixel\n", std::nullopt, ":1: '[window]' is a section; the file has none"},
        {"no key", "= pixel\n", std::nullopt, ":1: '= pixel' has no key before '='"},
        {"a byte-order mark and CRLF", "\xEF\xBB\xBFscale = pixel\r\nsize = 640x480\r\n",
         with_size(640, 480, scale_mode::pixel), ""},
        {"';' in a value", "screenshot_dir = pics/a ;b\n", with_folder("pics/a ;b"), ""},
        {"'#' in a value", "screenshot_dir = #1\n", with_folder("#1"), ""},
        {"'=' in a value", "screenshot_dir = a=b\n", with_folder("a=b"), ""},
        {"a quoted value", "screenshot_dir = \" lead\"\n", with_folder(" lead"), ""},
        {"quotes and backslashes", "screenshot_dir = \"a \\\"q\\\" \\\\ b\"\n", with_folder("a \"q\" \\ b"), ""},
        {"a backslash unquoted", "screenshot_dir = a\\b\n", with_folder("a\\b"), ""},
        {"a quoted word", "scale = \"pixel\"\n", with_scale(scale_mode::pixel), ""},
        {"no closing quote", "screenshot_dir = \"open\n", std::nullopt, ":1: screenshot_dir: '\"open' has no closing quote"},
        {"after the closing quote", "scale = \"pixel\" x\n", std::nullopt,
         ":1: scale: '\"pixel\" x' goes on after its closing quote"},
        {"an unknown escape", "screenshot_dir = \"a\\qb\"\n", std::nullopt,
         ":1: screenshot_dir: '\"a\\x5Cqb\"' has '\\' before 'q': only \\\" and \\\\ are escapes"},
        {"a screen-clearing value", "scale = \x1B[2J\n", std::nullopt, ":1: scale: '\\x1B[2J' holds a control character"},
        {"a title-setting key", "\x1B]0;owned\x07 = 1\n", std::nullopt, ":1: \\x1B]0;owned\\x07: unknown key"},
        {"a tab in a value", "screenshot_dir = a\tb\n", std::nullopt,
         ":1: screenshot_dir: 'a\\x09b' holds a control character"},
        {"a NUL in a value", std::string("scale = pix\0el\n", 15), std::nullopt,
         ":1: scale: 'pix\\x00el' holds a control character"},
        {"a quoted newline", "screenshot_dir = \"a\nsize = 640x480\"\n", std::nullopt,
         ":1: screenshot_dir: '\"a' has no closing quote"},
        {"zeros before the size", "size = 00640x00480\nsize = 000640x480\nsize = 00000000000000000000640x0480\n",
         with_size(640, 480), ""},
        {"a size past any integer", "size = 99999999999999999999x480\n", std::nullopt,
         ":1: size: '99999999999999999999x480' is not a size WxH"},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("case.conf", c.text);
        window_settings settings;
        std::string error;
        const bool read = read_settings_file(path, settings, error);
        if (c.read) {
            // A failed ASSERT returns from the test, so the cases after it are not run; a failed
            // EXPECT lets the loop go on.
            ASSERT_TRUE(read) << error;
            EXPECT_TRUE(same(settings, *c.read)) << settings_text(settings);
        } else {
            ASSERT_FALSE(read) << settings_text(settings);
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the error begins with the path and message; more text may follow.
            EXPECT_EQ(error.rfind(path + c.message, 0), 0u) << error;
            EXPECT_TRUE(same(settings, window_settings{})) << "a bad file sets nothing";
            // The error includes the path, so the temporary folder's own name has to be printable
            // ASCII too.
            EXPECT_TRUE(printable(error)) << error;
        }
    }
}

// Only a regular file is read, and only up to the size limit: whatever else is
// in its place (a FIFO, a device, a directory, a socket) is refused at once,
// without waiting for it or reading it.
TEST_F(SettingsFile, ReadsOnlyARegularFileWithinTheLimit)
{
    const std::string fifo = (folder_ / "fifo.conf").string();
    // Nobody opens the FIFO for writing, so a plain blocking open for reading would hang the test
    // here instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = (folder_ / "zero.conf").string();
    fs::create_symlink("/dev/zero", zero);
    const std::string urandom = (folder_ / "urandom.conf").string();
    fs::create_symlink("/dev/urandom", urandom);
    const std::string null = (folder_ / "null.conf").string();
    // Reading this device gives end of file at once, so without a check of the file's type it
    // would pass for an empty settings file.
    fs::create_symlink("/dev/null", null);
    const std::string directory = (folder_ / "directory.conf").string();
    fs::create_directory(directory);
    const std::string socket_path = (folder_ / "socket.conf").string();
    // On Linux, opening a socket's file fails with ENXIO; the message expected below names the
    // kind of file, not that error.
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, to leave room for the terminating NUL that strcpy writes. A temporary folder
    // with a very long name stops the test here.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // One byte over the limit and nothing but a comment, so size is the only ground for refusing
    // it.
    const std::string large = write("large.conf", std::string(SETTINGS_FILE_MAX + 1, '#'));
    const std::string loop = (folder_ / "loop.conf").string();
    // A relative target is resolved in the link's own folder, so this link points at itself and
    // following it ends in ELOOP.
    fs::create_symlink("loop.conf", loop);

    struct refusal {
        std::string path;
        std::string message;
    };
    const refusal refusals[] = {
        {fifo, fifo + ": not a regular file"},
        {zero, zero + ": not a regular file"},
        {urandom, urandom + ": not a regular file"},
        {null, null + ": not a regular file"},
        {directory, directory + ": not a regular file"},
        {socket_path, socket_path + ": not a regular file"},
        {large, large + ": larger than " + std::to_string(SETTINGS_FILE_MAX) + " bytes"},
        {loop, loop + ": " + std::strerror(ELOOP)},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.path);
        window_settings settings;
        std::string error;
        EXPECT_FALSE(read_settings_file(r.path, settings, error));
        EXPECT_EQ(error.rfind(r.message, 0), 0u) << error;
    }
    close(listener);

    // At the limit, and through a link, a file is read.
    const std::string full = write("full.conf", std::string(SETTINGS_FILE_MAX - 15, '#') + "\nscale = pixel\n");
    // The newline, 'scale = pixel' and the last newline are 1 + 13 + 1 = 15 bytes, which the '#'
    // line leaves free. The setting stands at the very end, so it is found only if the file is
    // read through to the limit.
    ASSERT_EQ(fs::file_size(full), SETTINGS_FILE_MAX);
    const std::string linked = (folder_ / "linked.conf").string();
    fs::create_symlink("full.conf", linked);
    window_settings settings;
    std::string error;
    EXPECT_TRUE(read_settings_file(linked, settings, error)) << error;
    EXPECT_EQ(settings.scale, scale_mode::pixel);
}

// What --print-config writes reads back as the same settings, whatever folder
// the command line names; a folder no line can hold is refused where it is given.
TEST_F(SettingsFile, PrintedSettingsReadBackAsTheSame)
{
    // Written bare, ' lead' and 'trail ' would lose their blank to trimming, and a leading quote
    // would be read as quoting. The literal before 'cran' is split because 'c' is a hexadecimal
    // digit and would be drawn into the \x89 escape.
    const std::string folders[] = {
        "pics/a ;b", " lead", "trail ", "\"quoted\"", "a\\b", "\\", "\"", "x = y", "#1", ";1",
        "\xC3\x89" "cran", std::string(1000, 'l'), "[window]",
    };
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        program_settings request;
        std::string error;
        ASSERT_TRUE(read_option("--screenshot-dir=" + folder, request, error)) << error;
        // A value other than the default, so the comparison also notices if printing or reading
        // drops the scale.
        request.window.scale = scale_mode::square;
        const std::string path = write("printed.conf", settings_text(request.window));
        window_settings read;
        ASSERT_TRUE(read_settings_file(path, read, error)) << error << " in:\n" << settings_text(request.window);
        EXPECT_TRUE(same(read, request.window)) << settings_text(read);
    }

    // Each holds a control byte. The first, printed as it is, would turn into two lines, the
    // second of them a size setting.
    const std::string unwritable[] = {"a\nsize = 640x480", "\ttabbed", "a\rb", "a\x7F", "\x1B[2J"};
    for (const std::string& folder : unwritable) {
        SCOPED_TRACE(folder);
        program_settings request;
        std::string error;
        EXPECT_FALSE(read_option("--screenshot-dir=" + folder, request, error));
        EXPECT_EQ(error.rfind("--screenshot-dir: '", 0), 0u) << error;
        // The escaped folder stands between this text and the beginning checked above; its exact
        // form is not compared here.
        EXPECT_NE(error.find("' holds a control character"), std::string::npos) << error;
        EXPECT_TRUE(printable(error)) << error;
    }
}

// The command line takes each value in the forms the file takes.
TEST(WindowOptions, TakeTheFormsTheFileTakes)
{
    // The limit is on the number's value, not on its count of digits, so any of these spellings
    // gives 640 and 480.
    for (const char* size : {"640x480", "00640x00480", "000640x480", "0000000000000000640x000000000480"}) {
        SCOPED_TRACE(size);
        program_settings request;
        std::string error;
        ASSERT_TRUE(read_option(std::string("--size=") + size, request, error)) << error;
        EXPECT_EQ(request.window.width, 640);
        EXPECT_EQ(request.window.height, 480);
    }
}

// XDG_CONFIG_HOME counts only as an absolute path; HOME is the fall-back.
TEST(SettingsFilePath, FollowsTheXdgBaseDirectoryRules)
{
    struct path_case {
        const char* xdg_config_home;   // nullptr: unset
        const char* home;
        const char* path;
    };
    // An empty or relative XDG_CONFIG_HOME is treated like an unset one: 'config' with HOME '/h'
    // gives the path under '/h/.config'. With no HOME to fall back on, the result is an empty
    // path.
    const path_case cases[] = {
        {"/c", "/h", "/c/tumbleton/tumbleton.conf"},
        {nullptr, "/h", "/h/.config/tumbleton/tumbleton.conf"},
        {"", "/h", "/h/.config/tumbleton/tumbleton.conf"},
        {"config", "/h", "/h/.config/tumbleton/tumbleton.conf"},
        {"./config", "/h", "/h/.config/tumbleton/tumbleton.conf"},
        {"config", nullptr, ""},
        {nullptr, nullptr, ""},
    };
    const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* saved_home = std::getenv("HOME");
    // The values are copied before the loop because setenv and unsetenv may invalidate what getenv
    // returned. Afterwards the old pointers serve only to tell unset from set.
    const std::string xdg_before = saved_xdg != nullptr ? saved_xdg : "";
    const std::string home_before = saved_home != nullptr ? saved_home : "";
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.xdg_config_home != nullptr ? c.xdg_config_home : "(unset)");
        c.xdg_config_home != nullptr ? setenv("XDG_CONFIG_HOME", c.xdg_config_home, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home != nullptr ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        // EXPECT, not ASSERT: returning from here would skip the lines that put the environment
        // back for later tests in this process.
        EXPECT_EQ(settings_file_path(), c.path);
    }
    // A variable that was unset is unset again, not left as an empty string.
    saved_xdg != nullptr ? setenv("XDG_CONFIG_HOME", xdg_before.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    saved_home != nullptr ? setenv("HOME", home_before.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
