// Placeholder until the SDL window backend lands.
#include <cstdio>

#include "platform/backend.h"

bool window_display_available()
{
    return false;
}

const platform_backend* window_open(int, char**)
{
    std::fprintf(stderr, "tumbleton: the window platform is not built yet; use --platform headless\n");
    return nullptr;
}
