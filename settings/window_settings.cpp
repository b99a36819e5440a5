/*
 * Turns the text of each window setting, from the settings file or the command line, into its
 * field of window_settings, and words the complaint when the text will not do. The take_ functions
 * share one contract: true once the value is stored, false with why filled in. Sizes pass through
 * two stages, first the digits and then the window's limits.
 */
#include "settings/window_settings.h"

#include "pc/messages.h"

// The order must match renderer_choice: take_renderer casts the index it finds to the enum, so
// "cpu" at index 2 becomes renderer_choice::cpu. The nullptr ends the loops over the names.
const char* const RENDERER_NAMES[] = {"auto", "gpu", "cpu", nullptr};
const char* const SCALE_NAMES[] = {"pixel", "sharp", "square", "stretch", nullptr};

std::string quoted(std::string_view value)
{
    std::string text(1, '\'');
    text += shown_bytes(value);
    text += '\'';
    return text;
}

namespace {

// Matches whole words in lower case only, so "Yes" is refused; flag is then left as it was.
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

// "WxH" within the window's limits.
bool read_size(std::string_view value, int32_t& width, int32_t& height)
{
    // Local sides keep the caller's size whole on failure: "640x" has its width read before the
    // height fails.
    int32_t sides[2] = {0, 0};
    if (!read_dimensions(value, sides[0], sides[1])) {
        return false;
    }
    if (sides[0] < MINIMUM_WIDTH || sides[1] < MINIMUM_HEIGHT || sides[0] > MAXIMUM_SIDE || sides[1] > MAXIMUM_SIDE) {
        return false;
    }
    width = sides[0];
    height = sides[1];
    return true;
}

}  // namespace

std::string size_limits()
{
    return std::to_string(MINIMUM_WIDTH) + "x" + std::to_string(MINIMUM_HEIGHT) + " to " +
           std::to_string(MAXIMUM_SIDE) + "x" + std::to_string(MAXIMUM_SIDE);
}

bool take_fullscreen(const std::string& value, window_settings& settings, std::string& why)
{
    if (!read_flag(value, settings.fullscreen)) {
        why = quoted(value) + " is not yes or no";
        return false;
    }
    return true;
}

bool take_size(const std::string& value, window_settings& settings, std::string& why)
{
    if (!read_size(value, settings.width, settings.height)) {
        why = quoted(value) + " is not a size WxH from " + size_limits();
        return false;
    }
    return true;
}

bool take_scale(const std::string& value, window_settings& settings, std::string& why)
{
    if (!scale_mode_named(value.c_str(), settings.scale)) {
        why = quoted(value) + " is not " + choice_list(SCALE_NAMES);
        return false;
    }
    return true;
}

bool take_renderer(const std::string& value, window_settings& settings, std::string& why)
{
    for (uint8_t i = 0; RENDERER_NAMES[i] != nullptr; ++i) {
        if (value == RENDERER_NAMES[i]) {
            settings.renderer = static_cast<renderer_choice>(i);
            return true;
        }
    }
    why = quoted(value) + " is not " + choice_list(RENDERER_NAMES);
    return false;
}

bool take_screenshot_dir(const std::string& value, window_settings& settings, std::string& why)
{
    // An empty screenshot_dir already stands for the working directory, so an empty value is
    // refused, not stored.
    if (value.empty()) {
        why = "no folder given";
        return false;
    }
    settings.screenshot_dir = value;
    return true;
}


// The keys, as an unknown one's message lists them.
namespace {

bool read_side(std::string_view digits, int32_t& side)
{
    if (digits.empty()) {
        return false;
    }
    side = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        side = side * 10 + (c - '0');
        // Capping at each digit keeps the product far from overflow: "99999" reaches 9999, becomes
        // 8193, then 81939 becomes 8193 again.
        if (side > MAXIMUM_SIDE) {
            side = MAXIMUM_SIDE + 1;
        }
    }
    return true;
}

}  // namespace

bool read_dimensions(std::string_view value, int32_t& width, int32_t& height)
{
    size_t x = value.find('x');
    // Splits at the first 'x', so a second one, as in "1x2x3", fails as a digit of the height.
    return x != std::string_view::npos && read_side(value.substr(0, x), width) && read_side(value.substr(x + 1), height);
}

bool has_control_character(std::string_view value)
{
    for (char c : value) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast, UTF-8 text
        // would count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

std::string choice_list(const char* const* names)
{
    size_t count = 0;
    while (names[count] != nullptr) {
        ++count;
    }
    std::string list;
    for (size_t i = 0; i < count; ++i) {
        list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(names[i]);
    }
    return list;
}
