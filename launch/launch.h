// The command line of `tumbleton`: which backend provides the PC, and its options.
#pragma once

// Reads the options and brings up a backend. Returns false when the program is to
// end at once with *status: after --help or --version (0, or 1 when standard
// output cannot take them), or bad options (2).
bool platform_open(int argc, char** argv, int* status);

// Gives back what the backend changed, once the demo has ended with status;
// returns the program's exit status (1 when the backend's output failed).
int platform_close(int status);
