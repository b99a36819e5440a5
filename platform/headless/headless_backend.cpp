// Placeholder until the headless backend lands.
#include <cstdio>

#include "platform/backend.h"

const platform_backend* headless_open(int, char**)
{
    std::fprintf(stderr, "tumbleton: the headless platform is not built yet\n");
    return nullptr;
}
