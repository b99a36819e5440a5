// --save-keys FILE, an option of every platform: the run's keys as a key script
// (pc/key_log.h), written by the rules of every output (files/replace_file.h).
#pragma once

#include <vector>

// Checks that FILE is none of the run's other files (standard input, output and
// error, and the named inputs and outputs given), then opens it beside its
// name. False, with one message, when it cannot be written.
bool save_keys_begin(const char* path, const std::vector<const char*>& other_files);

// The backend is open and the run begins: from now on a run that ends, by any
// means, leaves its keys under the file's name. Before it, the fresh file is
// removed (a backend that ends the program at once, as --print-config does).
void save_keys_run_started();

// The run has ended with status, its backend closed: the script is finished and
// given its name. Returns status, or 1 when the file could not be written (an
// existing one is then kept).
int save_keys_end(int status);

// The run did not start: nothing is written.
void save_keys_abandon();
