/*
 * Replays a saved key script through the program and keeps only the trace lines that begin with
 * "frame ", for comparison with another run's.
 */
#include "tests/support/replay_check.h"

#include <fstream>
#include <sstream>

#include "tests/support/command_output.h"

std::vector<std::string> traced_frames(const std::string& trace)
{
    std::vector<std::string> frames;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("frame ", 0) == 0) {
            frames.push_back(line);
        }
    }
    return frames;
}

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> replayed_frames(const std::string& program, const std::string& saved)
{
    // The order of the redirections matters: standard error is first pointed at the captured
    // output, then standard output is discarded, leaving the trace alone.
    return traced_frames(command_output("'" + program + "' --platform headless --keys '" + saved +
                                        "' --trace 2>&1 >/dev/null"));
}
