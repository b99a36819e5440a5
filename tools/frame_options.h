// tumbleton-frame's options, one row each, read by the one command-line reader
// (settings/option_reader.h); its manual page is held to this table by a test.
#pragma once

#include <cstdint>

enum tool_mode : uint8_t { MODE_VIEW = 1, MODE_OPS = 2, MODE_PICTURE = 4 };
enum output_format { FORMAT_RAW, FORMAT_PNG, FORMAT_POINTS };

enum option_id {
    OPT_ROT_X, OPT_ROT_Y, OPT_ROT_Z, OPT_SCALE, OPT_MOVE_X, OPT_MOVE_Y, OPT_OUTLINE,
    OPT_BACKGROUND, OPT_FORMAT, OPT_OUTPUT, OPT_OPS, OPT_PRINT_PICTURE, OPT_HELP, OPT_VERSION,
    OPTION_COUNT
};

// --format's values, in output_format's order.
constexpr const char* FORMAT_NAMES[] = {"raw", "png", "points", nullptr};

struct option_spec {
    const char* name;
    const char* also;            // a second name, or nullptr
    option_id id;
    const char* value_name;      // its value in --help; nullptr: it takes none
    const char* const* choices;  // the values it takes by name, nullptr-ended; or nullptr
    uint8_t modes;               // the modes it belongs to
};

constexpr option_spec OPTIONS[] = {
    {"--rot-x", nullptr, OPT_ROT_X, "N", nullptr, MODE_VIEW},
    {"--rot-y", nullptr, OPT_ROT_Y, "N", nullptr, MODE_VIEW},
    {"--rot-z", nullptr, OPT_ROT_Z, "N", nullptr, MODE_VIEW},
    {"--scale", nullptr, OPT_SCALE, "F", nullptr, MODE_VIEW},
    {"--move-x", nullptr, OPT_MOVE_X, "N", nullptr, MODE_VIEW},
    {"--move-y", nullptr, OPT_MOVE_Y, "N", nullptr, MODE_VIEW},
    {"--outline", nullptr, OPT_OUTLINE, nullptr, nullptr, MODE_VIEW},
    {"--background", nullptr, OPT_BACKGROUND, "C", nullptr, MODE_VIEW | MODE_OPS},
    {"--format", nullptr, OPT_FORMAT, "FORMAT", FORMAT_NAMES, MODE_VIEW | MODE_OPS},
    {"-o", nullptr, OPT_OUTPUT, "FILE", nullptr, MODE_VIEW | MODE_OPS | MODE_PICTURE},
    {"--ops", nullptr, OPT_OPS, "FILE", nullptr, MODE_OPS},
    {"--print-picture", nullptr, OPT_PRINT_PICTURE, nullptr, nullptr, MODE_PICTURE},
    {"--help", "-h", OPT_HELP, nullptr, nullptr, 0},
    {"--version", nullptr, OPT_VERSION, nullptr, nullptr, 0},
};
