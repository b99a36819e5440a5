// The PC in the terminal: half-block cells on the alternate screen.
#pragma once

#include "pc/backend.h"
#include "settings/options.h"

const platform_backend* terminal_open(const terminal_settings& settings);

// Whether standard input and output are both terminals.
bool terminal_available();
