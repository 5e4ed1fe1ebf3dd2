#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class QEvent;
class QObject;

namespace platform {

// Watches the GUI thread for stretches in which its event loop could not turn (a click or a repaint
// waits that long) and records each one over the threshold (50 ms) with what was running: the event's
// type and its receiver's class and object name. Off unless VOXLIN_STALL_MONITOR is set; then the
// application's notify (platform::Application) times every event the GUI thread delivers, and a
// watchdog thread notes what the GUI thread is in once it has not come back for longer than the
// threshold (and writes a line for a hang still going on, doubling from a second, so a process killed
// in the middle still leaves a trace).
//
// VOXLIN_STALL_MONITOR=1 writes each stall as a line to standard error ("voxlin-stall " and the JSON),
// "-" writes nowhere (the stalls are only kept, for takeStalls); any other value is a file the lines are
// appended to, one JSON object a line:
//   {"stall_ms":182.4,"event":"MouseButtonRelease","receiver":"QPushButton","name":"okButton",
//    "outer":"MouseButtonRelease QWidgetWindow/…","seen":"…","action":"contacts tab","at_ms":5120}
// "event", "receiver" and "name" are the innermost delivery that itself ran over the threshold (the most
// specific), "outer" the dispatch the event loop was in when it differs, "seen" what the watchdog found
// the GUI thread in at the threshold, "action" the last label set (setAction) by whoever drives the app.
// A hang still going on is a line with "hang_ms" in place of "stall_ms".
//
// Any thread may read the stalls and set the label; the timing itself is the GUI thread's.
class StallMonitor
{
public:
    struct Stall
    {
        double ms = 0;
        QString event;
        QString receiver;
        QString name;
        QString outer;
        QString seen;
        QString action;
        qint64 atMs = 0;
        QString toJsonLine() const;
    };

    static constexpr int kDefaultThresholdMs = 50;

    // Starts the monitor when the environment asks for it (see above); the monitor that runs, or nullptr.
    // Called on the GUI thread once the application object exists.
    static StallMonitor *startIfAsked();
    // Starts (or restarts) the process's monitor: logPath empty writes to standard error, "-" nowhere
    // (the stalls are only kept for takeStalls).
    static StallMonitor *start(const QString &logPath, int thresholdMs = kDefaultThresholdMs);
    static void stop();
    // The running monitor or nullptr: what the application's notify asks on every event.
    static StallMonitor *active() { return s_active.load(std::memory_order_relaxed); }

    // Labels the stalls that follow (a benchmark's or a test's step: "contacts tab", "dial keys").
    void setAction(const QString &action);
    // The stalls recorded since the last call, oldest first (at most the last 10,000 are kept).
    QList<Stall> takeStalls();
    // How often the watchdog found the GUI thread inside one dispatch for longer than the threshold.
    int noticed() const { return m_noticed.load(); }
    int thresholdMs() const { return m_thresholdMs; }

    // Times one delivery; made by the application's notify around the real one.
    class Delivery
    {
    public:
        Delivery(StallMonitor *monitor, QObject *receiver, QEvent *event);
        ~Delivery();
        Delivery(const Delivery &) = delete;
        Delivery &operator=(const Delivery &) = delete;

    private:
        StallMonitor *m_monitor;
    };

    ~StallMonitor();

private:
    struct Private;
    StallMonitor(const QString &logPath, int thresholdMs);

    void enter(QObject *receiver, QEvent *event);
    void leave();

    static std::atomic<StallMonitor *> s_active;
    const int m_thresholdMs;
    std::atomic<int> m_noticed { 0 };
    std::unique_ptr<Private> d;
};

} // namespace platform
