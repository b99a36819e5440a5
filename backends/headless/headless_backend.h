// The headless PC: console text on stdout, keys from a script, frames recorded.
#pragma once

#include "pc/backend.h"
#include "settings/options.h"

const platform_backend* headless_open(const headless_settings& settings);
