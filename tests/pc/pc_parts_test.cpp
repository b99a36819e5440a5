// The parts of the PC layer that the backends share: the retrace clock, the key
// queue, and the handling of the signals that end the program.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "pc/ending_signals.h"
#include "pc/key_queue.h"
#include "pc/retrace_clock.h"

namespace {

TEST(RetraceClock, SeventyPointZeroEightSixHertzFromTheModeSet)
{
    using std::chrono::nanoseconds;
    // 800 * 449 / 25.175 MHz = 14.268123... ms.
    EXPECT_EQ(retrace_offset(1), nanoseconds(14268123));
    EXPECT_EQ(retrace_offset(70), nanoseconds(998768619));
    EXPECT_EQ(retrace_offset(125875), std::chrono::seconds(1796));
    // A year of frames, computed here in 128 bits: no overflow, no drift.
    const int64_t year = 70086LL * 3600 * 24 * 365 / 1000;
    const __int128 exact = static_cast<__int128>(year) * 1796 * 1000000000 / 125875;
    EXPECT_EQ(retrace_offset(year).count(), static_cast<int64_t>(exact));

    const retrace_time t0 = std::chrono::steady_clock::now();
    struct wait_case {
        nanoseconds now;
        nanoseconds expected;
    };
    const wait_case cases[] = {
        {nanoseconds(0), retrace_offset(1)},                       // the mode set's own retrace is under way
        {nanoseconds(1), retrace_offset(1)},
        {retrace_offset(5) - nanoseconds(1), retrace_offset(5)},
        {retrace_offset(5), retrace_offset(6)},                    // strictly after now
        {retrace_offset(5) + nanoseconds(3), retrace_offset(6)},   // a late frame waits for the next
        {retrace_offset(year), retrace_offset(year + 1)},
        {-nanoseconds(5), nanoseconds(0)},
    };
    for (const wait_case& c : cases) {
        EXPECT_EQ(next_retrace(t0, t0 + c.now) - t0, c.expected) << c.now.count() << " ns after the mode set";
    }
}

std::vector<uint8_t> drain(key_queue& queue)
{
    std::vector<uint8_t> codes;
    while (!key_queue_empty(queue)) {
        codes.push_back(key_queue_pop(queue));
    }
    return codes;
}

TEST(KeyQueue, GivesCodesInTheOrderTheyCameAcrossTheWrap)
{
    key_queue queue;
    // Most of the ring used and read, so the codes below wrap round its end.
    for (int32_t i = 0; i < KEY_QUEUE_SIZE - 2; ++i) {
        ASSERT_TRUE(key_queue_push(queue, static_cast<uint8_t>(i)));
        ASSERT_EQ(key_queue_pop(queue), static_cast<uint8_t>(i));
    }
    const uint8_t up[] = {0, 72};
    EXPECT_TRUE(key_queue_push(queue, '8'));
    EXPECT_TRUE(key_queue_push(queue, up, 2));
    EXPECT_TRUE(key_queue_push(queue, 27));
    EXPECT_EQ(drain(queue), (std::vector<uint8_t>{'8', 0, 72, 27}));
}

TEST(KeyQueue, TakesAnExtendedKeyWholeOrNotAtAll)
{
    key_queue queue;
    for (int32_t i = 0; i < KEY_QUEUE_SIZE - 1; ++i) {
        ASSERT_TRUE(key_queue_push(queue, '5'));
    }
    const uint8_t up[] = {0, 72};
    EXPECT_FALSE(key_queue_push(queue, up, 2)) << "one place left: no half key";
    EXPECT_EQ(key_queue_room(queue), 1);
    EXPECT_TRUE(key_queue_push(queue, '.'));
    EXPECT_FALSE(key_queue_push(queue, '*')) << "full";
    EXPECT_EQ(key_queue_pop(queue), '5');
    EXPECT_TRUE(key_queue_push(queue, up, 1));

    key_queue_clear(queue);
    EXPECT_TRUE(key_queue_empty(queue));
    EXPECT_EQ(key_queue_room(queue), KEY_QUEUE_SIZE);
    EXPECT_TRUE(key_queue_push(queue, 27));
    EXPECT_EQ(drain(queue), (std::vector<uint8_t>{27}));
}

// ----- signals that end the program

std::string signal_name(int signal_number)
{
    const char* abbreviation = sigabbrev_np(signal_number);
    if (abbreviation != nullptr) {
        return std::string("SIG") + abbreviation;
    }
    return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
}

// How a child process ended: by a signal (its number), by exit (its status), or
// stopped (then killed).
struct child_end {
    int signal_number = 0;
    int exit_status = 0;
    bool stopped = false;
};

// Runs body in a child with every signal at its default action, no core
// dumps and nothing blocked, the way a program starts.
template <typename Body>
child_end run_child(Body body)
{
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            std::signal(signal_number, SIG_DFL);   // also the sanitizers' own handlers
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        body();
        _exit(0);
    }
    child_end end;
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        end.stopped = true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (WIFSIGNALED(status)) {
        end.signal_number = WTERMSIG(status);
    } else {
        end.exit_status = WEXITSTATUS(status);
    }
    return end;
}

std::set<int> listed_signals()
{
    ending_signal_list list = ending_signals();
    return std::set<int>(list.signals, list.signals + list.count);
}

// The kernel is the judge: each signal is raised at its default action in a
// child of its own. The C library keeps the two signals below SIGRTMIN for
// itself; a program can neither catch nor send them.
TEST(EndingSignals, AreExactlyTheOnesWhoseDefaultEndsTheProcess)
{
    std::set<int> ending;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (signal_number == SIGKILL || (signal_number > 31 && signal_number < SIGRTMIN)) {
            continue;
        }
        child_end end = run_child([signal_number] { raise(signal_number); });
        if (end.signal_number == signal_number) {
            ending.insert(signal_number);
        }
    }
    EXPECT_EQ(listed_signals(), ending);
    // The judge itself: a few it must have seen either way.
    EXPECT_EQ(ending.count(SIGUSR1), 1u);
    EXPECT_EQ(ending.count(SIGRTMAX), 1u);
    EXPECT_EQ(ending.count(SIGWINCH), 0u);
}

// The restore's trace: one byte a call, into a pipe the test reads.
int restore_pipe = -1;

void note_restore()
{
    const char mark = 'r';
    (void)!write(restore_pipe, &mark, 1);
}

struct restore_trace {
    int fds[2] = {-1, -1};

    restore_trace()
    {
        EXPECT_EQ(pipe(fds), 0);
        restore_pipe = fds[1];
    }

    ~restore_trace()
    {
        close(fds[0]);
    }

    // What the child's restores wrote; call once the child has ended.
    std::string marks()
    {
        close(fds[1]);
        std::string text;
        char block[16];
        for (ssize_t got; (got = read(fds[0], block, sizeof block)) > 0;) {
            text.append(block, static_cast<size_t>(got));
        }
        return text;
    }
};

TEST(EndingSignals, EachGivesBackThenEndsTheProgramByItself)
{
    for (int signal_number : listed_signals()) {
        restore_trace trace;
        child_end end = run_child([signal_number] {
            ending_signals_catch(note_restore);
            raise(signal_number);
            raise(SIGTERM);   // a second signal on the way out: no second restore
        });
        EXPECT_EQ(end.signal_number, signal_number) << signal_name(signal_number);
        EXPECT_EQ(trace.marks(), "r") << signal_name(signal_number);
    }
}

// A fault from the kernel, not from kill: the faulting instruction runs again
// under the default action and the core dump (or report) shows it.
TEST(EndingSignals, AFaultGivesBackThenEndsByTheFault)
{
    restore_trace trace;
    child_end end = run_child([] {
        ending_signals_catch(note_restore);
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile uint8_t*>(page) = 1;
    });
    EXPECT_EQ(end.signal_number, SIGSEGV);
    EXPECT_EQ(trace.marks(), "r");
}

TEST(EndingSignals, ThoseIgnoredAtTheStartStayIgnored)
{
    restore_trace trace;
    child_end end = run_child([] {
        std::signal(SIGHUP, SIG_IGN);    // nohup
        std::signal(SIGPIPE, SIG_IGN);   // trap '' PIPE
        ending_signals_catch(note_restore);
        raise(SIGHUP);
        raise(SIGPIPE);
        ending_signals_release();
        struct sigaction hup;
        struct sigaction term;
        sigaction(SIGHUP, nullptr, &hup);
        sigaction(SIGTERM, nullptr, &term);
        if (hup.sa_handler != SIG_IGN || term.sa_handler != SIG_DFL) {
            _exit(3);   // released, every signal is as it was before
        }
        _exit(0);
    });
    EXPECT_EQ(end.signal_number, 0);
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_EQ(trace.marks(), "");
}

}  // namespace
