// The PC in a Win32 window: GDI, a high-resolution waitable timer, the
// window's own key messages. Windows' counterpart of backends/window/.
#pragma once

#include "pc/backend.h"
#include "settings/window_settings.h"

const platform_backend* win32_open(const window_settings& settings);

// Whether a window can be opened here: a desktop to open it on.
bool win32_desktop_available();
