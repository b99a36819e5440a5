// Arbitrary bytes as the window's settings file, read as the program reads it.
//
// The file is either
// - refused, in one line of printable text that names the file and one of its
//   lines, with the settings left as they were; each line before that one is
//   taken on its own, and that line on its own is refused for the same reason;
//   or
// - taken, with the settings its lines give read one at a time (no line reaches
//   into another); what --print-config writes for them reads back as the same
//   settings and the same text, and the command line takes those values too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "settings/options.h"
#include "settings/settings_file.h"

namespace {

const std::string NAME = "tumbleton.conf";
constexpr size_t MESSAGE_MAX = 1024;   // outside bytes are cut short in messages

bool same(const window_settings& a, const window_settings& b)
{
    return a.fullscreen == b.fullscreen && a.width == b.width && a.height == b.height && a.scale == b.scale &&
           a.renderer == b.renderer && a.screenshot_dir == b.screenshot_dir;
}

void check_message(const std::string& error)
{
    fuzz_require(error.rfind(NAME + ":", 0) == 0, "a refusal does not name the file");
    fuzz_require(!error.empty() && error.size() <= MESSAGE_MAX, "a refusal is not one short message");
    for (char c : error) {
        fuzz_require(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F,
                     "a refusal holds raw control or non-ASCII bytes");
    }
}

// The reason after "NAME:LINE: ", and the line it names.
std::string reason_of(const std::string& error, int32_t& line)
{
    size_t colon = error.find(':', NAME.size() + 1);
    fuzz_require(colon != std::string::npos && colon > NAME.size() + 1, "a refusal names no line");
    line = 0;
    for (size_t i = NAME.size() + 1; i < colon; ++i) {
        fuzz_require(error[i] >= '0' && error[i] <= '9', "a refusal's line is not a number");
        line = line * 10 + (error[i] - '0');
    }
    return error.substr(colon + 1);
}

// The file's lines, each with its '\n'.
std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// One line read on its own, where it stands: the first as the file's start (a
// byte-order mark counts only there), any other after a blank line.
bool read_alone(std::string_view line, bool first, window_settings& settings, std::string& reason)
{
    std::string text(first ? 0 : 1, '\n');
    text += line;
    std::string error;
    if (read_settings_text(text, NAME, settings, error)) {
        return true;
    }
    check_message(error);
    int32_t number = 0;
    reason = reason_of(error, number);
    fuzz_require(number == (first ? 1 : 2), "a line read alone is refused as another line");
    return false;
}

// The settings as the command line would give them, by the options' own forms.
void check_command_line(const window_settings& settings)
{
    const char* const renderers[] = {"auto", "gpu", "cpu"};
    std::vector<std::string> options = {"tumbleton", "--scale", scale_mode_name(settings.scale), "--renderer",
                                        renderers[static_cast<uint8_t>(settings.renderer)]};
    if (settings.fullscreen) {
        options.push_back("--fullscreen");
    }
    if (settings.width != 0) {
        options.push_back("--size=" + std::to_string(settings.width) + "x" + std::to_string(settings.height));
    }
    if (!settings.screenshot_dir.empty()) {
        options.push_back("--screenshot-dir");
        options.push_back(settings.screenshot_dir);
    }
    std::vector<char*> argv;
    for (std::string& option : options) {
        argv.push_back(option.data());
    }
    argv.push_back(nullptr);
    program_settings request;
    std::string error;
    fuzz_require(read_platform_options(static_cast<int>(options.size()), argv.data(), platform_id::window, request, error),
                 "the command line refuses a value the file took");
    fuzz_require(same(request.window, settings), "the command line gives other settings than the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    window_settings settings;
    std::string error;
    const bool taken = read_settings_text(text, NAME, settings, error);

    const std::vector<std::string_view> lines = lines_of(text);
    window_settings by_lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string reason;
        if (read_alone(lines[i], i == 0, by_lines, reason)) {
            continue;
        }
        fuzz_require(!taken, "a line refused on its own was taken in the file");
        int32_t number = 0;
        fuzz_require(reason_of(error, number) == reason, "a line is refused in the file for another reason");
        fuzz_require(number == static_cast<int32_t>(i + 1), "the file is refused at another line");
        fuzz_require(same(settings, window_settings{}), "a refused file changed the settings");
        return 0;
    }
    fuzz_require(taken, "a file whose every line is taken alone was refused");
    fuzz_require(same(settings, by_lines), "the file gives other settings than its lines one at a time");

    const std::string printed = settings_text(settings);
    window_settings again;
    fuzz_require(read_settings_text(printed, NAME, again, error), "what --print-config writes is refused");
    fuzz_require(same(again, settings), "what --print-config writes reads back as other settings");
    fuzz_require(settings_text(again) == printed, "what --print-config writes changes when read back");
    check_command_line(settings);
    return 0;
}
