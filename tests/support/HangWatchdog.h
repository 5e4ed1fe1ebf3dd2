#pragma once

#include <string>

// A test that hangs must fail well before CTest's time-out and say where it hung, from the CI log alone.
// The watchdog runs on a thread of its own: arm() starts a test's allowance, disarm() ends it. When a
// test runs over, every thread's stack is printed to standard error (through gdb when it is installed,
// else from a signal handler on each thread), the test's child processes are killed so that none holds
// CTest's output pipe open, and the process aborts.
namespace testutil {

class HangWatchdog
{
public:
    // The allowance in seconds: VOXLIN_TEST_WATCHDOG_SECONDS, else defaultSeconds; 0 turns it off.
    static void start(int defaultSeconds);
    // A program whose tests each drive several app processes allows them longer: called from a static
    // initializer of that program, before start().
    static bool allowForThisProgram(int seconds);
    static void arm(const std::string &testName);
    static void disarm();
    // For helper processes the tests start: a crash prints every thread's stack the same way before the
    // process dies of its signal.
    static void printStacksOnCrash();
    // Every thread's stack of another process (a peer the test started and that never answered), through
    // gdb; false when none could be printed. The peers let any process trace them.
    static bool printStacksOf(long pid);
};

} // namespace testutil
