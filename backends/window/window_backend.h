// The PC in an SDL window.
#pragma once

#include "pc/backend.h"

const platform_backend* window_open(int argc, char** argv);

// Whether a window can be opened here (a display is reachable).
bool window_display_available();
