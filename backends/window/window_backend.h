// The PC in an SDL window.
#pragma once

#include "pc/backend.h"
#include "settings/window_settings.h"

const platform_backend* window_open(const window_settings& settings);

// Whether a window can be opened here (a display is reachable).
bool window_display_available();

// Gives back the display the check opened, when no window is opened after all.
void window_release();
