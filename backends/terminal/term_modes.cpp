#include "backends/terminal/term_modes.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "pc/ending_signals.h"

namespace {

// Cancel any sequence cut short by the signal, colours off, cursor on, main screen.
const char LEAVE_ALTERNATE[] = "\x18\x1b[0m\x1b[?25h\x1b[?1049l";
const char ENTER_ALTERNATE[] = "\x1b[?1049h\x1b[?25l";
// A terminal with one screen: the picture is cleared away on the way out.
const char LEAVE_ONLY_SCREEN[] = "\x18\x1b[0m\x1b[?25h\x1b[H\x1b[2J";
const char ENTER_ONLY_SCREEN[] = "\x1b[?25l";
constexpr int32_t RESTORE_TIMEOUT_MS = 1000;   // a terminal that takes nothing must not keep us alive

// Signals that only raise a flag for the main flow, held back outside waits.
constexpr int FLAG_SIGNALS[] = {SIGWINCH, SIGCONT, SIGTSTP};
// Held back always: a read from the background then fails with EIO and a write
// or a mode change goes through, instead of the terminal stopping the program
// wherever it is with its screen and modes still on. The main flow then sees it
// is in the background and stops as a whole (modes_wait_for_foreground).
constexpr int BACKGROUND_SIGNALS[] = {SIGTTIN, SIGTTOU};

int input_fd = -1;
int output_fd = -1;
const char* leave_first = nullptr;
const char* leave_text = LEAVE_ALTERNATE;
size_t leave_length = sizeof LEAVE_ALTERNATE - 1;
const char* enter_text = ENTER_ALTERNATE;
size_t enter_length = sizeof ENTER_ALTERNATE - 1;
struct termios original_modes;
struct termios raw_modes[2];   // [0] Ctrl+C as a code, [1] Ctrl+C as a signal
struct sigaction previous_winch;
struct sigaction previous_cont;
struct sigaction previous_tstp;
struct sigaction stop_action;
sigset_t previous_mask;
sigset_t wait_mask;

volatile sig_atomic_t graphics_on = 0;       // the program is in mode 13h
volatile sig_atomic_t screen_shown = 0;      // the alternate screen is on the terminal now
volatile sig_atomic_t modes_held = 0;        // the terminal has our raw modes now
volatile sig_atomic_t current_input = static_cast<sig_atomic_t>(input_mode::cooked);
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;

int64_t monotonic_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void apply_input(input_mode mode)
{
    const struct termios* modes = &original_modes;
    if (mode == input_mode::raw_codes) {
        modes = &raw_modes[0];
    } else if (mode == input_mode::raw_signals) {
        modes = &raw_modes[1];
    }
    tcsetattr(input_fd, TCSANOW, modes);
    modes_held = mode != input_mode::cooked;
}

// Frame bytes the terminal has not taken yet are thrown away, so that the way
// back does not wait behind them on a slow line.
void leave_graphics()
{
    tcflush(output_fd, TCOFLUSH);
    if (leave_first != nullptr) {
        write_within(output_fd, leave_first, std::strlen(leave_first), RESTORE_TIMEOUT_MS);
    }
    write_within(output_fd, leave_text, leave_length, RESTORE_TIMEOUT_MS);
    screen_shown = 0;
}

void enter_graphics()
{
    write_within(output_fd, enter_text, enter_length, RESTORE_TIMEOUT_MS);
    screen_shown = 1;
}

// What every ending does first, also every signal that ends the program
// (pc/ending_signals.h); safe inside a signal handler. Only what is still
// ours: once given back in the background, the modes may be the shell's.
void give_back_terminal()
{
    if (modes_held) {
        tcsetattr(input_fd, TCSANOW, &original_modes);
        modes_held = 0;
    }
    if (screen_shown) {
        leave_graphics();
    }
}

std::atomic<void (*)()> last_words{nullptr};

void on_ending_signal()
{
    give_back_terminal();
    void (*say)() = last_words.load();
    if (say != nullptr) {
        say();
    }
}

void on_stop_signal(int)
{
    int saved_errno = errno;
    give_back_terminal();
    struct sigaction stop_default;
    std::memset(&stop_default, 0, sizeof stop_default);
    stop_default.sa_handler = SIG_DFL;
    sigemptyset(&stop_default.sa_mask);
    sigaction(SIGTSTP, &stop_default, nullptr);
    sigset_t stop_only;
    sigemptyset(&stop_only);
    sigaddset(&stop_only, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);   // stopped here until SIGCONT
    sigaction(SIGTSTP, &stop_action, nullptr);
    resumed = 1;
    errno = saved_errno;
}

void on_resize_signal(int)
{
    resized = 1;
}

void on_continue_signal(int)
{
    resumed = 1;   // also after a SIGSTOP, which no handler sees
}

struct termios make_raw(bool signals)
{
    struct termios modes = original_modes;
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
    if (signals) {
        modes.c_lflag |= ISIG;
    }
    // Output processing stays: text-mode lines still end in CR LF.
    modes.c_cc[VMIN] = 0;    // a read returns what is there, at once
    modes.c_cc[VTIME] = 0;
    return modes;
}

void install(int signal_number, void (*handler)(int), struct sigaction* previous)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);   // one handler at a time
    sigaction(signal_number, &action, previous);
}

void block_handled_signals(sigset_t* saved)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, saved);
}

}  // namespace

bool write_within(int fd, const char* text, size_t length, int32_t timeout_ms)
{
    int64_t deadline = timeout_ms < 0 ? 0 : monotonic_ms() + timeout_ms;
    size_t done = 0;
    while (done < length) {
        ssize_t written = write(fd, text + done, length - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            int64_t left = deadline - monotonic_ms();
            if (left <= 0) {
                return false;
            }
            wait_ms = static_cast<int>(left);
        }
        struct pollfd writable = {fd, POLLOUT, 0};
        if (poll(&writable, 1, wait_ms) < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool write_when_room(int fd, const char* text, size_t length, int32_t timeout_ms)
{
    // A pipe or terminal that polls writable takes this much without blocking.
    constexpr size_t PIECE = 256;
    int64_t deadline = monotonic_ms() + timeout_ms;
    size_t done = 0;
    while (done < length) {
        int64_t left = deadline - monotonic_ms();
        struct pollfd writable = {fd, POLLOUT, 0};
        if (left <= 0 || poll(&writable, 1, static_cast<int>(left)) <= 0 || (writable.revents & POLLOUT) == 0) {
            return false;
        }
        ssize_t written = write(fd, text + done, std::min(PIECE, length - done));
        if (written > 0) {
            done += static_cast<size_t>(written);
        } else if (written < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
    }
    return true;
}

bool modes_open(int in_fd, int out_fd, bool alternate_screen)
{
    if (tcgetattr(in_fd, &original_modes) != 0) {
        return false;
    }
    if (!alternate_screen) {
        leave_text = LEAVE_ONLY_SCREEN;
        leave_length = sizeof LEAVE_ONLY_SCREEN - 1;
        enter_text = ENTER_ONLY_SCREEN;
        enter_length = sizeof ENTER_ONLY_SCREEN - 1;
    }
    input_fd = in_fd;
    output_fd = out_fd;
    raw_modes[0] = make_raw(false);
    raw_modes[1] = make_raw(true);

    sigset_t saved;
    block_handled_signals(&saved);
    // An ignored signal (nohup, a background job's SIGINT) stays ignored.
    ending_signals_catch(on_ending_signal);
    install(SIGWINCH, on_resize_signal, &previous_winch);
    install(SIGCONT, on_continue_signal, &previous_cont);
    install(SIGTSTP, on_stop_signal, &previous_tstp);
    sigaction(SIGTSTP, nullptr, &stop_action);

    previous_mask = saved;
    wait_mask = saved;
    sigset_t held = saved;
    for (int signal_number : FLAG_SIGNALS) {
        sigdelset(&wait_mask, signal_number);
        sigaddset(&held, signal_number);
    }
    for (int signal_number : BACKGROUND_SIGNALS) {
        sigaddset(&wait_mask, signal_number);
        sigaddset(&held, signal_number);
    }
    sigprocmask(SIG_SETMASK, &held, nullptr);
    return true;
}

void modes_set_leave_first(const char* text)
{
    leave_first = text;
}

void modes_set_input(input_mode mode)
{
    if (static_cast<input_mode>(current_input) == mode) {
        return;
    }
    sigset_t saved;
    block_handled_signals(&saved);
    current_input = static_cast<sig_atomic_t>(mode);
    apply_input(mode);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

void modes_set_screen(bool graphics)
{
    sigset_t saved;
    block_handled_signals(&saved);
    if (graphics) {
        graphics_on = 1;
        enter_graphics();
    } else if (graphics_on) {
        leave_graphics();
        graphics_on = 0;
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

void modes_reapply()
{
    sigset_t saved;
    block_handled_signals(&saved);
    apply_input(static_cast<input_mode>(current_input));
    if (graphics_on) {
        enter_graphics();
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

bool modes_in_foreground()
{
    pid_t foreground = tcgetpgrp(input_fd);
    return foreground < 0 || foreground == getpgrp();
}

bool modes_wait_for_foreground()
{
    bool stopped = false;
    while (!modes_in_foreground()) {
        sigset_t saved;
        block_handled_signals(&saved);   // a background tcsetattr or write would stop us half-way
        if (modes_held) {
            // After a SIGSTOP the shell may have set modes of its own: those stay.
            struct termios now;
            const struct termios& ours = raw_modes[current_input == static_cast<sig_atomic_t>(input_mode::raw_signals)];
            if (tcgetattr(input_fd, &now) == 0 && now.c_lflag == ours.c_lflag && now.c_iflag == ours.c_iflag) {
                tcsetattr(input_fd, TCSANOW, &original_modes);
            }
            modes_held = 0;
        }
        if (screen_shown) {
            leave_graphics();
        }
        sigprocmask(SIG_SETMASK, &saved, nullptr);

        struct sigaction previous;
        struct sigaction stop_default;
        std::memset(&stop_default, 0, sizeof stop_default);
        stop_default.sa_handler = SIG_DFL;
        sigemptyset(&stop_default.sa_mask);
        sigaction(SIGTTOU, &stop_default, &previous);
        sigset_t ttou_only;
        sigemptyset(&ttou_only);
        sigaddset(&ttou_only, SIGTTOU);
        sigset_t before;
        sigprocmask(SIG_UNBLOCK, &ttou_only, &before);
        raise(SIGTTOU);   // stopped here until the shell continues us
        sigprocmask(SIG_SETMASK, &before, nullptr);
        sigaction(SIGTTOU, &previous, nullptr);
        stopped = true;
        if (!modes_in_foreground()) {
            // Continued in the background again (bg), or an orphan the stop does
            // not reach: look again in a while, never spin.
            struct timespec pause = {0, 100000000};
            nanosleep(&pause, nullptr);
        }
    }
    return stopped;
}

void modes_close()
{
    sigset_t saved;
    block_handled_signals(&saved);
    give_back_terminal();
    graphics_on = 0;
    current_input = static_cast<sig_atomic_t>(input_mode::cooked);
    ending_signals_release();
    sigaction(SIGWINCH, &previous_winch, nullptr);
    sigaction(SIGCONT, &previous_cont, nullptr);
    sigaction(SIGTSTP, &previous_tstp, nullptr);
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

void modes_set_last_words(void (*say)())
{
    last_words.store(say);
}

bool modes_take_resized()
{
    bool was = resized != 0;
    resized = 0;
    return was;
}

bool modes_take_resumed()
{
    bool was = resumed != 0;
    resumed = 0;
    return was;
}

const sigset_t* modes_wait_mask()
{
    return &wait_mask;
}
