/*
 * Measures how long each outermost event delivery keeps the GUI thread from its event loop, and
 * records those over the threshold. A Delivery object calls enter() and leave() around one event;
 * nested deliveries stack up in a fixed array, and the outermost leave() turns the timings into a
 * Stall, keeps it and writes it as a JSON line. Meanwhile a watchdog thread polls the same array,
 * notes what is running once the threshold has passed, and logs hangs still in progress. Separate
 * locks guard the delivery stack, the kept stalls, the log and the stop flag.
 */
#include "platform/StallMonitor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// Only a published pointer for active(); the object itself is owned by the unique_ptr in
// runningMonitor().
std::atomic<StallMonitor *> StallMonitor::s_active { nullptr };

namespace {

// Deeper nesting is still counted, its levels are not described.
constexpr int kMaxLevels = 64;
// The stalls kept for takeStalls; older ones go first.
constexpr qsizetype kMaxKept = 10000;
// A hang is written while it lasts: at a second, then each time it doubles.
constexpr qint64 kFirstHangNs = 1'000'000'000;
// How often the watchdog looks.
constexpr auto kWatchdogTick = std::chrono::milliseconds(10);

qint64 nowNs()
{
    // The steady clock never jumps when the wall time is set, so differences between two readings
    // are true durations.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// User types become offsets: 1003 gives "User+3", since QEvent::User is 1000. A lower type without
// an enum key falls back to its plain number.
QString eventName(int type)
{
    // The app's own types (registered from MaxUser down) are numbered, not given Qt's end-marker names.
    if (type >= QEvent::User)
        return QStringLiteral("User+%1").arg(type - QEvent::User);
    if (const char *key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type))
        return QString::fromLatin1(key);
    return QString::number(type);
}

std::unique_ptr<StallMonitor> &runningMonitor()
{
    static std::unique_ptr<StallMonitor> monitor;
    return monitor;
}

} // namespace

// One delivery in progress on the GUI thread.
struct StallLevel
{
    qint64 startNs = 0;
    int type = 0;
    // Points at the meta-object's own string, so entering a delivery copies no class name;
    // describe() converts it when a line needs it.
    const char *receiverClass = "";
    QString name;

    QString describe() const
    {
        return eventName(type) + u' ' + QString::fromLatin1(receiverClass) + u'/' + name;
    }
};

struct StallMonitor::Private
{
    QThread *gui = nullptr;
    qint64 originNs = nowNs();
    std::FILE *log = nullptr;
    // True only for a file the monitor opened itself: that one is closed at the end and gets bare
    // JSON lines, while standard error stays open and gets the prefix.
    bool ownsLog = false;

    // The GUI thread's deliveries; the watchdog reads them under the lock.
    std::mutex levelLock;
    // Index 0 is the outermost delivery; depth may exceed the array's size, so it must be capped
    // before it is used as an index.
    std::array<StallLevel, kMaxLevels> levels;
    int depth = 0;
    qint64 busySinceNs = 0; // 0 when no delivery runs
    quint64 dispatch = 0; // counts the outermost deliveries
    // The dispatch that seen was noted in, so that leave() does not attach it to a later stall.
    quint64 seenDispatch = 0;
    QString seen;
    // GUI thread only: the innermost delivery of this dispatch that itself ran over the threshold.
    bool haveInner = false;
    int innerLevel = 0;
    StallLevel inner;

    // Guards kept and action, which other threads may reach through takeStalls() and setAction().
    std::mutex keptLock;
    QList<Stall> kept;
    QString action;

    std::mutex logLock;
    std::mutex stopLock;
    std::condition_variable stopWake;
    bool stopping = false;
    std::thread watchdog;

    // Called from both the GUI thread and the watchdog, hence the lock. Each line is flushed at
    // once, so it survives the process being killed during a hang.
    void write(const QString &line)
    {
        const std::lock_guard<std::mutex> lock(logLock);
        if (!log)
            return;
        const QByteArray bytes = line.toUtf8();
        std::fprintf(log, "%s%s\n", ownsLog ? "" : "voxlin-stall ", bytes.constData());
        std::fflush(log);
    }
};

QString StallMonitor::Stall::toJsonLine() const
{
    // Rounded to a tenth: 182.44 becomes 1824, then 182.4.
    QJsonObject o { { QStringLiteral("stall_ms"), qRound(ms * 10) / 10.0 }, { QStringLiteral("event"), event },
        { QStringLiteral("receiver"), receiver }, { QStringLiteral("name"), name },
        { QStringLiteral("action"), action }, { QStringLiteral("at_ms"), atMs } };
    if (!outer.isEmpty())
        o.insert(QStringLiteral("outer"), outer);
    if (!seen.isEmpty())
        o.insert(QStringLiteral("seen"), seen);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

StallMonitor *StallMonitor::startIfAsked()
{
    const QString asked = qEnvironmentVariable("VOXLIN_STALL_MONITOR");
    if (asked.isEmpty() || asked == u"0")
        return nullptr;
    // "1" becomes the empty path, which means standard error; "-" and file names pass through to
    // the constructor.
    return start(asked == u"1" ? QString() : asked);
}

StallMonitor *StallMonitor::start(const QString &logPath, int thresholdMs)
{
    // The old monitor goes first, so its watchdog has ended and its file is closed before the new
    // one may open the same path.
    stop();
    runningMonitor().reset(new StallMonitor(logPath, thresholdMs));
    s_active.store(runningMonitor().get());
    return runningMonitor().get();
}

void StallMonitor::stop()
{
    // Unpublished before it is destroyed, so that deliveries starting afterwards find no monitor.
    s_active.store(nullptr);
    runningMonitor().reset();
}

StallMonitor::StallMonitor(const QString &logPath, int thresholdMs)
    : m_thresholdMs(thresholdMs)
    , d(std::make_unique<Private>())
{
    d->gui = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : QThread::currentThread();
    if (logPath.isEmpty()) {
        d->log = stderr;
    } else if (logPath != u"-") {
        // With "-" neither branch runs: log stays null and write() returns early.
        d->log = std::fopen(QFile::encodeName(logPath).constData(), "a");
        d->ownsLog = d->log != nullptr;
        if (!d->log) {
            std::fprintf(stderr, "voxlin: the stall monitor cannot write %s; stalls go to standard error\n",
                qPrintable(logPath));
            d->log = stderr;
        }
    }
    const qint64 thresholdNs = qint64(thresholdMs) * 1'000'000;
    d->watchdog = std::thread([this, thresholdNs] {
        quint64 noticedDispatch = 0;
        qint64 nextHangNs = kFirstHangNs;
        std::unique_lock<std::mutex> wait(d->stopLock);
        // The wait doubles as the polling tick: it returns false after 10 ms without a stop
        // request, and true as soon as stopping is set.
        while (!d->stopWake.wait_for(wait, kWatchdogTick, [this] { return d->stopping; })) {
            QString hang;
            {
                const std::lock_guard<std::mutex> lock(d->levelLock);
                if (d->busySinceNs == 0)
                    continue;
                const qint64 busyNs = nowNs() - d->busySinceNs;
                if (busyNs <= thresholdNs)
                    continue;
                // True once per dispatch, at the first tick past the threshold, so noticed()
                // counts dispatches and not ticks. The hang limit starts again at one second.
                if (noticedDispatch != d->dispatch) {
                    // What it is in now: the innermost delivery.
                    noticedDispatch = d->dispatch;
                    nextHangNs = kFirstHangNs;
                    // At depth 70 only 64 levels are described, so index 63 stands in for the
                    // innermost.
                    const int top = std::min(d->depth, kMaxLevels) - 1;
                    d->seen = top >= 0 ? d->levels[std::size_t(top)].describe() : QString();
                    d->seenDispatch = d->dispatch;
                    m_noticed.fetch_add(1);
                }
                if (busyNs >= nextHangNs) {
                    // One dispatch lasting five seconds gives lines at about 1, 2 and 4 seconds.
                    nextHangNs *= 2;
                    const StallLevel &outer = d->levels[0];
                    hang = QString::fromUtf8(QJsonDocument(QJsonObject { { QStringLiteral("hang_ms"), busyNs / 1'000'000 },
                                                               { QStringLiteral("outer"), outer.describe() },
                                                               { QStringLiteral("seen"), d->seen },
                                                               { QStringLiteral("at_ms"), (nowNs() - d->originNs) / 1'000'000 } })
                                                   .toJson(QJsonDocument::Compact));
                }
            }
            // Written after levelLock is released, so a slow log does not hold up the GUI thread
            // in enter() or leave().
            if (!hang.isEmpty())
                d->write(hang);
        }
    });
}

StallMonitor::~StallMonitor()
{
    {
        const std::lock_guard<std::mutex> lock(d->stopLock);
        d->stopping = true;
    }
    d->stopWake.notify_all();
    // The watchdog writes to the log, so it must have ended before the file is closed.
    d->watchdog.join();
    if (d->ownsLog)
        std::fclose(d->log);
}

void StallMonitor::setAction(const QString &action)
{
    const std::lock_guard<std::mutex> lock(d->keptLock);
    d->action = action;
}

QList<StallMonitor::Stall> StallMonitor::takeStalls()
{
    const std::lock_guard<std::mutex> lock(d->keptLock);
    return std::exchange(d->kept, {});
}

void StallMonitor::enter(QObject *receiver, QEvent *event)
{
    const qint64 now = nowNs();
    const std::lock_guard<std::mutex> lock(d->levelLock);
    if (d->depth == 0) {
        ++d->dispatch;
        d->busySinceNs = now;
        d->haveInner = false;
    }
    if (d->depth < kMaxLevels) {
        StallLevel &level = d->levels[std::size_t(d->depth)];
        level.startNs = now;
        level.type = int(event->type());
        // Class and name are taken now because the delivery may delete the receiver; leave() works
        // from these copies alone.
        level.receiverClass = receiver->metaObject()->className();
        level.name = receiver->objectName();
        // A timer's own name is mostly empty: the object it belongs to says whose it is.
        if (event->type() == QEvent::Timer && level.name.isEmpty() && receiver->parent()
            && qobject_cast<QTimer *>(receiver))
            level.name = QStringLiteral("of ") + QString::fromLatin1(receiver->parent()->metaObject()->className())
                + u'/' + receiver->parent()->objectName();
    }
    ++d->depth;
}

void StallMonitor::leave()
{
    const qint64 now = nowNs();
    const qint64 thresholdNs = qint64(m_thresholdMs) * 1'000'000;
    Stall stall;
    {
        const std::lock_guard<std::mutex> lock(d->levelLock);
        const int level = --d->depth;
        // This level was too deep to get a slot, so there is no start time to measure from.
        if (level >= kMaxLevels)
            return;
        const StallLevel &mine = d->levels[std::size_t(level)];
        const qint64 tookNs = now - mine.startNs;
        // Inner deliveries leave first, so the first one over the threshold wins and its parents
        // do not replace it. With 50 ms, an 80 ms delivery inside a 120 ms one is named; had it
        // taken 30 ms, the outer one would be.
        if (tookNs > thresholdNs && !d->haveInner) {
            d->haveInner = true;
            d->innerLevel = level;
            d->inner = mine;
        }
        if (level > 0)
            return;
        d->busySinceNs = 0;
        if (tookNs <= thresholdNs)
            return;
        // The length is the whole outermost delivery's, though event, receiver and name come from
        // the inner one.
        stall.ms = double(tookNs) / 1e6;
        stall.event = eventName(d->inner.type);
        stall.receiver = QString::fromLatin1(d->inner.receiverClass);
        stall.name = d->inner.name;
        if (d->innerLevel > 0)
            stall.outer = mine.describe();
        // A stall that ends between two watchdog ticks was never noted and leaves seen empty.
        if (d->seenDispatch == d->dispatch)
            stall.seen = d->seen;
        stall.atMs = (mine.startNs - d->originNs) / 1'000'000;
    }
    {
        const std::lock_guard<std::mutex> lock(d->keptLock);
        // The label is the one set when the dispatch ends, not when it began.
        stall.action = d->action;
        if (d->kept.size() >= kMaxKept)
            d->kept.removeFirst();
        d->kept.append(stall);
    }
    d->write(stall.toJsonLine());
}

// On any thread but the GUI's the pointer stays null and both ends do nothing. The monitor passed
// in must not be null, as its thread is read first.
StallMonitor::Delivery::Delivery(StallMonitor *monitor, QObject *receiver, QEvent *event)
    : m_monitor(QThread::currentThread() == monitor->d->gui ? monitor : nullptr)
{
    if (m_monitor)
        m_monitor->enter(receiver, event);
}

StallMonitor::Delivery::~Delivery()
{
    if (m_monitor)
        m_monitor->leave();
}

} // namespace platform
