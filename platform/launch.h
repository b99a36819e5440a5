// The command line of `tumbleton`: which backend provides the PC, and its options.
#pragma once

// Reads the options and brings up a backend. Returns false when the program is to
// end at once with *status: after --help or --version (0), or bad options (2).
bool platform_open(int argc, char** argv, int* status);

// Gives back what the backend changed; called once the program has ended.
void platform_close();
