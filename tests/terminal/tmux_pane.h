// A shell in a tmux pane of a fixed size, on a tmux server of its own (own
// socket, own temporary folder), for driving the program as a person would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/command_output.h"

class tmux_pane {
public:
    // colorterm: the COLORTERM the shell has, or nullptr for none. shell: the
    // pane's interactive shell command (dash unless a test needs another).
    tmux_pane(int32_t columns, int32_t rows, const char* colorterm, const char* shell = "dash -i");
    ~tmux_pane();
    tmux_pane(const tmux_pane&) = delete;
    tmux_pane& operator=(const tmux_pane&) = delete;

    // The pane's shell runs in this folder.
    const std::string& folder() const { return folder_; }

    std::string tmux(const std::string& arguments) const;
    void type(const std::string& text) const;           // literally
    void press(const std::string& key_names) const;     // tmux key names: Enter, Up, C-c
    void run(const std::string& command_line) const;    // typed, then Enter
    std::string format(const std::string& format) const;
    std::vector<std::string> lines() const;             // the screen as text
    std::string screen_with_colours() const;            // capture-pane -e
    bool has_line(const std::string& line) const;       // a whole line, trailing blanks aside
    pid_t foreground_child() const;                     // the command the shell runs, or -1

    // Polls until ready() holds; false after timeout_ms.
    static bool wait_until(const std::function<bool()>& ready, int32_t timeout_ms = 30000);

private:
    std::string socket_;
    std::string folder_;
};

// The argument quoted for sh.
std::string shell_quote(const std::string& text);
