/*
 * Drives a shell in tmux by running one tmux command per action: the members build an argument
 * string, tmux() adds this pane's socket, and the answer is read from the command's output. The
 * constructor starts the server and waits for the prompt, so that typing can follow it; the
 * destructor stops the server before it removes the folder the shell ran in.
 */
#include "tests/terminal/tmux_pane.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/waiting.h"

namespace {

// Together with the process id this gives each pane its own socket name, also when tests run in
// parallel.
std::atomic<int32_t> pane_serial{0};

std::string trim_right(const std::string& line)
{
    // A row of nothing but blanks has no last character and becomes "".
    size_t end = line.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

}  // namespace

std::string shell_quote(const std::string& text)
{
    // Nothing can be escaped between single quotes, so a quote in the text closes them, stands
    // escaped and opens them again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

tmux_pane::tmux_pane(int32_t columns, int32_t rows, const char* colorterm, const char* interactive_shell)
{
    socket_ = "tumbleton-test-" + std::to_string(getpid()) + "-" + std::to_string(pane_serial++);
    char folder_template[] = "/tmp/tumbleton-terminal-XXXXXX";
    // On failure the shared /tmp stands in, and the destructor must not delete that.
    folder_ = mkdtemp(folder_template) != nullptr ? folder_template : "/tmp";
    // A clean environment: nothing of the test runner's terminal reaches the pane.
    std::string shell = "env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=" + folder_ +
                        " TERM=tmux-256color LANG=C.UTF-8";
    if (colorterm != nullptr) {
        shell += std::string(" COLORTERM=") + colorterm;
    }
    // dash: no line editing, so it neither changes the terminal's modes nor puts
    // them back after a job, and stty shows what the program left.
    shell += std::string(" PS1='$ ' ") + interactive_shell;
    tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " -c " +
         shell_quote(folder_) + " " + shell_quote(shell));
    // The prompt is "$ ", but lines() cuts trailing blanks, so the line to wait for is "$".
    wait_until([this] { return has_line("$"); }, 10000);
}

tmux_pane::~tmux_pane()
{
    tmux("kill-server");
    if (folder_ != "/tmp") {
        command_output("rm -rf " + shell_quote(folder_));
    }
}

std::string tmux_pane::tmux(const std::string& arguments) const
{
    return command_output("env -u TMUX tmux -L " + socket_ + " " + arguments + " 2>&1");
}

void tmux_pane::type(const std::string& text) const
{
    tmux("send-keys -l " + shell_quote(text));
}

void tmux_pane::press(const std::string& key_names) const
{
    tmux("send-keys " + key_names);
}

void tmux_pane::run(const std::string& command_line) const
{
    type(command_line);
    press("Enter");
}

std::string tmux_pane::format(const std::string& format) const
{
    std::string value = tmux("display-message -p " + shell_quote(format));
    while (!value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return value;
}

std::vector<std::string> tmux_pane::lines() const
{
    std::vector<std::string> result;
    std::istringstream text(tmux("capture-pane -p"));
    std::string line;
    while (std::getline(text, line)) {
        result.push_back(trim_right(line));
    }
    return result;
}

std::string tmux_pane::screen_with_colours() const
{
    // -e keeps the colour sequences, and -N the trailing blanks, which may carry a background
    // colour.
    return tmux("capture-pane -p -e -N");
}

bool tmux_pane::has_line(const std::string& wanted) const
{
    for (const std::string& line : lines()) {
        if (line == wanted) {
            return true;
        }
    }
    return false;
}

pid_t tmux_pane::foreground_child() const
{
    std::string shell_pid = format("#{pane_pid}");
    // The kernel lists the children's process ids here; with no job running the list is empty and
    // the read fails.
    std::ifstream children("/proc/" + shell_pid + "/task/" + shell_pid + "/children");
    pid_t child = -1;
    if (!(children >> child)) {
        return -1;
    }
    return child;
}

bool tmux_pane::wait_until(const std::function<bool()>& ready, int32_t timeout_ms)
{
    constexpr int32_t POLL_MS = 50;   // a pane is cheap to look at
    return ::wait_until(ready, timeout_ms, POLL_MS);
}
