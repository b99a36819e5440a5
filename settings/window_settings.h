// The window's settings, which the command line's options and the same keys in
// the user's settings file (settings/settings_file.h) set, and how each value
// is read. None of them changes what the demo does, only how the window shows it.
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

// The names of the choices, in the order of their values, nullptr-ended.
extern const char* const RENDERER_NAMES[];
extern const char* const SCALE_NAMES[];   // as scale_mode_named takes them

// Names in a message: "a, b or c" (nullptr-ended).
std::string choice_list(const char* const* names);

// Whether a value holds a control character, which no setting may.
bool has_control_character(std::string_view value);

// An outside value in a message: "'...'", its bytes shown escaped.
std::string quoted(std::string_view value);

// "320x240 to 8192x8192".
std::string size_limits();

// Each key's value into the settings, as the file and the options give it.
// False with why (neither the key nor the option named).
bool take_fullscreen(const std::string& value, window_settings& settings, std::string& why);
bool take_size(const std::string& value, window_settings& settings, std::string& why);
bool take_scale(const std::string& value, window_settings& settings, std::string& why);
bool take_renderer(const std::string& value, window_settings& settings, std::string& why);
bool take_screenshot_dir(const std::string& value, window_settings& settings, std::string& why);

// "WxH" as the settings file and the options write a size: two plain decimal
// numbers of any number of digits, where one past MAXIMUM_SIDE stands for every
// larger side. False for anything else; the sides' limits are the caller's.
bool read_dimensions(std::string_view value, int32_t& width, int32_t& height);
