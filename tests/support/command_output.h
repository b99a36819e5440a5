// Shell commands for the tests that drive the program from outside (tmux, Xvfb).
#pragma once

#include <string>

// Runs a shell command and returns what it wrote on standard output.
std::string command_output(const std::string& command);
