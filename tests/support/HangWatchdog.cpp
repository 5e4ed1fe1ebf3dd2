#include "tests/support/HangWatchdog.h"

#include "tests/support/RunQueueWait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <map>
#include <thread>
#include <utility>

#include <dirent.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testutil {

namespace {

// Never destroyed: the watchdog thread still waits on it while the program's statics are torn down.
struct State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string test;
    std::chrono::steady_clock::time_point deadline;
    // What the deadline was moved on by for the machine's load, this test.
    std::chrono::nanoseconds credit { 0 };
    bool armed = false;
};
State *g_state = nullptr;
int g_seconds = 0;

std::atomic<int> g_dumped { 0 };

void printOwnStack(int)
{
    void *frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    g_dumped.fetch_add(1);
}

bool waitChild(pid_t child, int seconds, int *status)
{
    for (int i = 0; i < seconds * 10; ++i) {
        if (waitpid(child, status, WNOHANG) == child)
            return true;
        usleep(100000);
    }
    kill(child, SIGKILL);
    waitpid(child, status, 0);
    return false;
}

// gdb names every thread and resolves file and line from the line tables the build keeps. The child
// comes from vfork, not fork: fork runs the allocator's fork handlers, which wait for the heap's locks,
// and a crash inside the allocator (a damaged heap) holds one of them for good.
bool stacksThroughGdb(pid_t of = getpid())
{
    char pid[16];
    std::snprintf(pid, sizeof pid, "%d", int(of));
    const pid_t child = vfork();
    if (child < 0)
        return false;
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("gdb", "gdb", "-batch", "-nx", "-q", "-p", pid, "-ex", "set pagination off", "-ex",
            "thread apply all bt", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    return waitChild(child, 60, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Without gdb each thread prints its own frames from a signal handler: function names of exported
// symbols and addresses, enough to find the wait with addr2line.
void stacksThroughSignals()
{
    const int sig = SIGRTMIN + 7;
    struct sigaction action {};
    action.sa_handler = printOwnStack;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return;
    while (dirent *entry = readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0 || tid == self)
            continue;
        std::fprintf(stderr, "--- thread %d ---\n", tid);
        const int before = g_dumped.load();
        if (syscall(SYS_tgkill, getpid(), tid, sig) != 0)
            continue;
        for (int i = 0; i < 20 && g_dumped.load() == before; ++i)
            usleep(100000);
    }
    closedir(tasks);
}

// Calls visit(pid) for each process this one started, as each of its threads lists them (a look at every
// process of the machine, once a second, would cost a busy machine more than it tells).
template <typename Visit> void forEachChild(Visit visit)
{
    forEachThread(getpid(), [&](pid_t tid) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", int(getpid()), int(tid));
        FILE *file = std::fopen(path, "r");
        if (!file)
            return;
        int child = 0;
        while (std::fscanf(file, "%d", &child) == 1)
            visit(pid_t(child));
        std::fclose(file);
    });
}

// A service or peer process the test started would keep CTest's output pipe open after the abort.
void killChildren()
{
    forEachChild([](pid_t pid) { kill(pid, SIGKILL); });
}

// How long the test was held back for want of a core since the last look: the longest wait of any one
// thread of this process or of a process it started (an app a journey drives), at most the time that
// passed. A hang waits for nothing and gets no credit.
class LoadCredit
{
public:
    std::chrono::nanoseconds sinceLastLook()
    {
        const auto now = std::chrono::steady_clock::now();
        const auto passed = m_last.time_since_epoch().count() ? now - m_last : std::chrono::nanoseconds(0);
        m_last = now;
        std::map<std::pair<pid_t, pid_t>, std::int64_t> seen;
        std::int64_t longest = 0;
        const auto look = [&](pid_t pid) {
            forEachThread(pid, [&](pid_t tid) {
                const std::int64_t wait = threadRunQueueWaitNs(pid, tid);
                const auto before = m_waits.find({ pid, tid });
                if (before != m_waits.end())
                    longest = std::max(longest, wait - before->second);
                seen[{ pid, tid }] = wait;
            });
        };
        look(getpid());
        forEachChild(look);
        m_waits = std::move(seen);
        return std::min(std::chrono::nanoseconds(longest), std::chrono::nanoseconds(passed));
    }

private:
    std::chrono::steady_clock::time_point m_last;
    std::map<std::pair<pid_t, pid_t>, std::int64_t> m_waits;
};

[[noreturn]] void fire(const std::string &test, std::chrono::nanoseconds credit)
{
    std::fprintf(stderr,
        "\n*** HANG: %s ran over %d s (and %.1f s more while waiting for a core); the stacks of every thread "
        "follow\n",
        test.c_str(), g_seconds, std::chrono::duration<double>(credit).count());
    std::fflush(stderr);
    if (!stacksThroughGdb()) {
        std::fprintf(stderr, "(gdb unavailable: stacks from each thread's own backtrace)\n");
        stacksThroughSignals();
    }
    killChildren();
    std::fprintf(stderr, "*** HANG: %s aborted by the test watchdog\n", test.c_str());
    std::fflush(stderr);
    signal(SIGABRT, SIG_DFL);
    std::abort();
}

// The allowance counts the time the machine gave the test: whenever its threads waited for a core, the
// deadline moves on by as much (up to three allowances more), so a machine oversubscribed many times
// over slows a test down without failing it, and a test that waits on nothing is caught on time.
void watch(State *state)
{
    using namespace std::chrono;
    LoadCredit load;
    const nanoseconds mostCredit = seconds(g_seconds) * 3;
    std::unique_lock lock(state->mutex);
    for (;;) {
        if (!state->armed) {
            state->changed.wait(lock);
            load.sinceLastLook();
            continue;
        }
        if (steady_clock::now() >= state->deadline) {
            const std::string test = state->test;
            const auto credit = state->credit;
            lock.unlock();
            fire(test, credit);
        }
        state->changed.wait_until(lock, std::min(state->deadline, steady_clock::now() + seconds(1)));
        lock.unlock();
        const nanoseconds heldBack = load.sinceLastLook();
        lock.lock();
        if (state->armed) {
            const nanoseconds credit = std::min(heldBack, mostCredit - state->credit);
            state->deadline += duration_cast<steady_clock::duration>(credit);
            state->credit += credit;
        }
    }
}

void onCrash(int sig)
{
    // A crash with the heap damaged can still leave the stack dump stuck (gdb itself, or a lock the
    // crashed thread held): the alarm ends the process in any case, well within CTest's time-out.
    signal(SIGALRM, SIG_DFL);
    alarm(90);
    char text[128];
    const int length = std::snprintf(text, sizeof text,
        "\n*** CRASH: signal %d in process %d; the stacks of every thread follow\n", sig, int(getpid()));
    if (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, std::min<size_t>(size_t(length), sizeof text - 1));
        (void)written;
    }
    stacksThroughGdb();
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

bool HangWatchdog::printStacksOf(long pid)
{
    return pid > 0 && stacksThroughGdb(pid_t(pid));
}

void HangWatchdog::printStacksOnCrash()
{
#if defined(__SANITIZE_ADDRESS__)
    return; // the sanitizer's own report is better
#endif
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    for (int sig : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        signal(sig, onCrash);
}

int &programSeconds()
{
    static int seconds = 0;
    return seconds;
}

bool HangWatchdog::allowForThisProgram(int seconds)
{
    programSeconds() = seconds;
    return true;
}

void HangWatchdog::start(int defaultSeconds)
{
    const char *configured = std::getenv("VOXLIN_TEST_WATCHDOG_SECONDS");
    const int fallback = programSeconds() > 0 ? programSeconds() : defaultSeconds;
    g_seconds = configured && *configured ? std::atoi(configured) : fallback;
    if (g_seconds <= 0)
        return;
    // gdb runs as this process's child; where ptrace is limited to ancestors it must be let in.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    g_state = new State;
    std::thread(watch, g_state).detach();
}

void HangWatchdog::arm(const std::string &testName)
{
    if (!g_state)
        return;
    std::lock_guard lock(g_state->mutex);
    g_state->test = testName;
    g_state->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(g_seconds);
    g_state->credit = std::chrono::nanoseconds(0);
    g_state->armed = true;
    g_state->changed.notify_all();
}

void HangWatchdog::disarm()
{
    if (!g_state)
        return;
    std::lock_guard lock(g_state->mutex);
    g_state->armed = false;
    g_state->changed.notify_all();
}

} // namespace testutil
