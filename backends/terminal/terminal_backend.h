// The PC in the terminal: half-block cells on the alternate screen.
#pragma once

#include "pc/backend.h"

const platform_backend* terminal_open(int argc, char** argv);

// Whether standard input and output are both terminals.
bool terminal_available();
