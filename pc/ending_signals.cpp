#include "pc/ending_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// signal(7): the signals whose default action is "Term" or "Core". The stop
// signals, SIGKILL (which nothing can catch) and the ignored ones (SIGCHLD,
// SIGCONT, SIGURG, SIGWINCH) are not among them.
constexpr int STANDARD_ENDING[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,   // also SIGPOLL
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

void (*registered_restore)() = nullptr;
std::atomic<bool> ending{false};
std::atomic<void (*)()> registered_save{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free, "set inside a signal handler");

struct sigaction previous[NSIG];
bool caught[NSIG];

// A handler for a stack that has run out needs a stack of its own.
alignas(16) char handler_stack[64 * 1024];

// Whether a fault of an instruction (from the kernel, not from kill) comes back
// by itself: the faulting instruction runs again once the handler returns.
// SIGTRAP and SIGSYS stop after their instruction, so they are raised instead.
bool comes_back(int signal_number, const siginfo_t* info)
{
    bool refaults = signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
                    signal_number == SIGILL;
    return refaults && info != nullptr && info->si_code > 0;
}

void raise_unblocked(int signal_number)
{
    raise(signal_number);   // pending: the handler blocks every signal
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
}

void run_save()
{
    void (*save)() = registered_save.exchange(nullptr);
    if (save != nullptr) {
        save();
    }
}

// Async-signal-safe throughout. The signal gets back the disposition it had
// before ours (the default, or a sanitizer's handler that reports it) and comes
// again; should that leave the program running, the default action ends it.
void on_ending_signal(int signal_number, siginfo_t* info, void*)
{
    if (!ending.exchange(true) && registered_restore != nullptr) {
        registered_restore();
    }
    run_save();
    sigaction(signal_number, &previous[signal_number], nullptr);
    if (comes_back(signal_number, info)) {
        return;
    }
    raise_unblocked(signal_number);
    end_by_signal(signal_number);
}

void give_handler_a_stack()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
        return;   // one is there already (a sanitizer's)
    }
    stack_t own;
    std::memset(&own, 0, sizeof own);
    own.ss_sp = handler_stack;
    own.ss_size = sizeof handler_stack;
    sigaltstack(&own, nullptr);
}

}  // namespace

ending_signal_list ending_signals()
{
    ending_signal_list list{};
    for (int signal_number : STANDARD_ENDING) {
        list.signals[list.count++] = signal_number;
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX && list.count < ENDING_SIGNALS_MAX;
         ++signal_number) {
        list.signals[list.count++] = signal_number;
    }
    return list;
}

bool ending_signal_is_own(int signal_number)
{
    switch (signal_number) {
    case SIGSEGV: case SIGBUS: case SIGFPE: case SIGILL: case SIGTRAP: case SIGSYS:
    case SIGABRT: case SIGPIPE: case SIGXFSZ:
        return true;
    default:
        return false;
    }
}

bool signal_ignored_at_start(int signal_number)
{
    struct sigaction current;
    return sigaction(signal_number, nullptr, &current) != 0 ||
           ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN);
}

namespace {

// Our handler for each ending signal not ignored at the start; when only_default,
// only for those that still have the default action.
void catch_ending_signals(bool only_default)
{
    ending_signal_list list = ending_signals();
    for (int32_t i = 0; i < list.count; ++i) {
        int signal_number = list.signals[i];
        if (caught[signal_number] || signal_ignored_at_start(signal_number)) {
            continue;
        }
        struct sigaction current;
        if (only_default && (sigaction(signal_number, nullptr, &current) != 0 ||
                             (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)) {
            continue;
        }
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = on_ending_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigfillset(&action.sa_mask);   // one handler at a time
        caught[signal_number] = sigaction(signal_number, &action, &previous[signal_number]) == 0;
    }
}

}  // namespace

void ending_signals_catch(void (*restore)())
{
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    give_handler_a_stack();
    registered_restore = restore;
    catch_ending_signals(false);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void ending_signals_also(void (*save)())
{
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    registered_save = save;
    if (save != nullptr) {
        give_handler_a_stack();
        catch_ending_signals(true);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

namespace {

sigset_t mask_before_hold;
int32_t hold_depth = 0;

}  // namespace

void ending_signals_hold()
{
    if (hold_depth++ == 0) {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &mask_before_hold);
    }
}

void ending_signals_resume()
{
    if (--hold_depth == 0) {
        pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
    }
}

void ending_signals_release()
{
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (caught[signal_number]) {
            sigaction(signal_number, &previous[signal_number], nullptr);
            caught[signal_number] = false;
        }
    }
    registered_restore = nullptr;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void end_by_signal(int signal_number)
{
    run_save();
    struct sigaction default_action;
    std::memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise_unblocked(signal_number);
    _exit(128 + signal_number);   // not reached: the default action ends the process
}
