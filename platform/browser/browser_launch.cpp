// The web page has one PC: the browser backend, with no options.
#include "platform/browser/browser_backend.h"
#include "platform/launch.h"

namespace {
const platform_backend* opened = nullptr;
}

bool platform_open(int, char**, int*)
{
    opened = browser_open();
    platform_install(opened);
    return true;
}

void platform_close()
{
    if (opened != nullptr) {
        opened->close();
        opened = nullptr;
    }
}
