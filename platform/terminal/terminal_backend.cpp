// Placeholder until the terminal backend lands.
#include <cstdio>

#include "platform/backend.h"

bool terminal_available()
{
    return false;
}

const platform_backend* terminal_open(int, char**)
{
    std::fprintf(stderr, "tumbleton: the terminal platform is not built yet; use --platform headless\n");
    return nullptr;
}
