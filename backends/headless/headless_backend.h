// The headless PC: console text on stdout, keys from a script, frames recorded.
#pragma once

#include "pc/backend.h"

const platform_backend* headless_open(int argc, char** argv);
