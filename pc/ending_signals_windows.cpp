// pc/ending_signals.h on Windows, which has no signals to end a console program
// but the console's control events: Ctrl+C, Ctrl+Break, the console closed,
// logging off and shutting down. Their handler runs on a thread of its own,
// which the system starts for it, so it may wait for a held file to be named;
// it gives back what the backend changed and ends the process as the default
// handler would, with STATUS_EXIT_BY_CONSOLE_EVENT. A console started with Ctrl+C
// ignored (CREATE_NEW_PROCESS_GROUP) never sends it, so it stays ignored.
#include "pc/ending_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace {

// The CRT's signal numbers for what the console events stand for.
constexpr int STANDARD_ENDING[] = {SIGINT, SIGBREAK, SIGTERM};

// What the default handler ends the process with.
constexpr DWORD EXIT_BY_CONSOLE_EVENT = 0xC000013AUL;   // STATUS_CONTROL_C_EXIT

std::atomic<void (*)()> registered_restore{nullptr};
std::atomic<void (*)()> registered_save{nullptr};
std::atomic<bool> ending{false};
bool installed = false;

SRWLOCK held = SRWLOCK_INIT;
int32_t hold_depth = 0;

void run_save()
{
    void (*save)() = registered_save.exchange(nullptr);
    if (save != nullptr) {
        save();
    }
}

// Never returns: the files are given back and the process ends here, without
// the CRT's exit (the main thread may be inside a stream this would flush).
BOOL WINAPI on_console_event(DWORD)
{
    AcquireSRWLockExclusive(&held);
    void (*restore)() = registered_restore.load();
    if (!ending.exchange(true) && restore != nullptr) {
        restore();
    }
    run_save();
    TerminateProcess(GetCurrentProcess(), EXIT_BY_CONSOLE_EVENT);
    return TRUE;
}

void install()
{
    if (!installed) {
        installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
    }
}

}  // namespace

ending_signal_list ending_signals()
{
    ending_signal_list list{};
    for (int signal_number : STANDARD_ENDING) {
        list.signals[list.count++] = signal_number;
    }
    return list;
}

bool ending_signal_is_own(int signal_number)
{
    return signal_number == SIGABRT || signal_number == SIGSEGV || signal_number == SIGFPE ||
           signal_number == SIGILL;
}

// Windows cannot say whether a console event was ignored at the start; the one
// that can be (Ctrl+C) is then never delivered, which keeps it so.
bool signal_ignored_at_start(int)
{
    return false;
}

void ending_signals_catch(void (*restore)())
{
    registered_restore = restore;
    install();
}

void ending_signals_also(void (*save)())
{
    registered_save = save;
    if (save != nullptr) {
        install();
    }
}

void ending_signals_hold()
{
    if (hold_depth++ == 0) {
        AcquireSRWLockExclusive(&held);
    }
}

void ending_signals_resume()
{
    if (--hold_depth == 0) {
        ReleaseSRWLockExclusive(&held);
    }
}

void ending_signals_release()
{
    if (installed && registered_save.load() == nullptr) {
        SetConsoleCtrlHandler(on_console_event, FALSE);
        installed = false;
    }
    registered_restore = nullptr;
}

void end_by_signal(int signal_number)
{
    run_save();
    std::_Exit(signal_number == SIGINT || signal_number == SIGBREAK ? static_cast<int>(EXIT_BY_CONSOLE_EVENT)
                                                                     : 128 + signal_number);
}
