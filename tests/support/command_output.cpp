/*
 * Gathers what a shell command prints through a pipe until end of file; a failed popen gives an
 * empty string.
 */
#include "tests/support/command_output.h"

#include <cstdio>

std::string command_output(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    pclose(pipe);
    return output;
}
