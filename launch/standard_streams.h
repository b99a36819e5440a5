// The program's standard input, output and error, made fit before anything is
// read or written.
#pragma once

// A program started with standard input, output or error closed would give that
// number to the first file it opens, and a recording would then receive the
// console text. Each closed one is held by the null device, opened the other
// way round, so that writing to it (or reading) still fails as on a closed
// stream. All three pass bytes unchanged (a recording's frames, the console text).
//
// On Windows, tumbleton.exe is a program of the GUI subsystem, which Windows
// starts without a console: it first takes the console of the program that
// started it, if there is one, for the streams that were not redirected. Started
// from Explorer, with none, what it writes to standard error is shown in a
// message box as it ends.
void standard_streams_ready();
