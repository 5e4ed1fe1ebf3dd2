#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include "platform/TimerSource.h"

#include <cstdint>
#include <functional>

namespace testutil {

// Runs the event loop until pred() holds or timeoutMs passes; true when it held. Tests wait on the
// event they expect this way, never by sleeping. The bound only limits how long a failing test takes:
// on two cores busy with a build, a sign-in or a peer's start took over five seconds, so the default
// leaves room for a slow machine and the hang watchdog still stops a test that never gets there.
constexpr int kWaitMs = 30000;
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = kWaitMs);

// A loopback TCP socket on a free port, listening when asked (a port in use) or not (a port that refuses
// connections at once). Returns the descriptor, which the caller closes; the port goes to *port.
int bindLoopbackPort(bool listen, unsigned *port);

QString homeDir();

// Runs the work queued so far to its end: the global queue's workers (serving events meanwhile, as a
// worker may wait for the GUI thread), posted events and deferred deletes. A fixture calls it before it
// takes away what that work still uses (a timer source, a hook), as each test's start does before the
// resets below.
void settleQueuedWork();

// Registers a reset that runs before every test, after the test has been given a fresh home folder.
// Process-wide singletons hold the home and the signed-in user; resetting them lets a test executable
// run whole, in any order, with each test starting from the state CTest's one-test processes give it.
void resetBeforeEachTest(std::function<void()> reset);
void runResetsBeforeTest();
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

// The app's clock moved to noon of the day it is installed on, still running, with timers on the event
// loop: a date the test reads and one the app reads are the same day at whatever time the suite runs,
// midnight included. Installed for its lifetime.
class NoonClock : public platform::TimerSource
{
public:
    NoonClock();
    ~NoonClock() override;
    NoonClock(const NoonClock &) = delete;
    NoonClock &operator=(const NoonClock &) = delete;

    QDate today() const { return m_day; }
    std::int64_t nowMs() const override;
    TimerId start(std::int64_t delayMs, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    platform::TimerSource *m_loop;
    QDate m_day;
    std::int64_t m_shiftMs;
};

} // namespace testutil
