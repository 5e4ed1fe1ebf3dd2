#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "platform/StallMonitor.h"
#include "support/TestUtil.h"

using platform::StallMonitor;

namespace {

const QEvent::Type kPostedWork = QEvent::Type(QEvent::registerEventType());

// Holds the GUI thread until the monitor's watchdog has found it stuck, which it does only once a
// delivery has run over the threshold: the stall is long by construction, not by a guess at time.
void holdUntilNoticed(StallMonitor *monitor)
{
    const int before = monitor->noticed();
    const QDeadlineTimer bound(20000);
    while (monitor->noticed() == before && !bound.hasExpired()) {
    }
}

// Runs its work when it gets the posted event; classes of their own, so that the record names them.
class PostedWork : public QObject
{
public:
    std::function<void()> work = [] {};
    int runs = 0;
    bool event(QEvent *event) override
    {
        if (event->type() != kPostedWork)
            return QObject::event(event);
        work();
        ++runs;
        return true;
    }
};
class SlowReceiver : public PostedWork
{
    Q_OBJECT
};
class QuickReceiver : public PostedWork
{
    Q_OBJECT
};
class OuterReceiver : public PostedWork
{
    Q_OBJECT
};

// The stalls of the given receiver class: another delivery of the process (a font's first load, say)
// may stall on a loaded machine, and is no concern of these tests.
QList<StallMonitor::Stall> stallsOf(const QList<StallMonitor::Stall> &all, const QString &receiver)
{
    QList<StallMonitor::Stall> out;
    for (const StallMonitor::Stall &stall : all) {
        if (stall.receiver == receiver)
            out.append(stall);
    }
    return out;
}

class StallMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { monitor = StallMonitor::start(dir.filePath(QStringLiteral("stalls.jsonl"))); }
    void TearDown() override { StallMonitor::stop(); }
    // Runs the posted events until the receiver's work has run.
    void deliver(PostedWork &receiver)
    {
        const int before = receiver.runs;
        QCoreApplication::postEvent(&receiver, new QEvent(kPostedWork));
        EXPECT_TRUE(testutil::waitUntil([&] { return receiver.runs > before; }));
    }

    QTemporaryDir dir;
    StallMonitor *monitor = nullptr;
};

} // namespace

// A blocking delivery is recorded once, with its receiver and the label of the step; short ones around
// it are not. The log holds the same record as a JSON line.
TEST_F(StallMonitorTest, ABlockingEventIsRecordedWithItsReceiverAndShortOnesAreNot)
{
    QuickReceiver quick;
    SlowReceiver slow;
    slow.setObjectName(QStringLiteral("slowOne"));
    slow.work = [this] { holdUntilNoticed(monitor); };

    monitor->setAction(QStringLiteral("step one"));
    for (int i = 0; i < 20; ++i)
        deliver(quick);
    deliver(slow);
    for (int i = 0; i < 20; ++i)
        deliver(quick);

    const QList<StallMonitor::Stall> all = monitor->takeStalls();
    EXPECT_TRUE(stallsOf(all, QStringLiteral("QuickReceiver")).isEmpty());
    const QList<StallMonitor::Stall> stalls = stallsOf(all, QStringLiteral("SlowReceiver"));
    ASSERT_EQ(stalls.size(), 1);
    const StallMonitor::Stall &stall = stalls.first();
    EXPECT_EQ(stall.name, QStringLiteral("slowOne"));
    EXPECT_TRUE(stall.event.startsWith(QStringLiteral("User+"))) << stall.event.toStdString();
    EXPECT_GT(stall.ms, monitor->thresholdMs());
    EXPECT_EQ(stall.action, QStringLiteral("step one"));
    EXPECT_TRUE(stall.outer.isEmpty()) << stall.outer.toStdString();
    EXPECT_TRUE(stall.seen.contains(QStringLiteral("SlowReceiver/slowOne"))) << stall.seen.toStdString();
    // Taken: the next call has nothing new.
    EXPECT_TRUE(monitor->takeStalls().isEmpty());

    QFile log(dir.filePath(QStringLiteral("stalls.jsonl")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QList<QJsonObject> lines;
    for (const QByteArray &text : log.readAll().trimmed().split('\n')) {
        const QJsonObject line = QJsonDocument::fromJson(text).object();
        if (line.value(QStringLiteral("receiver")) == QStringLiteral("SlowReceiver"))
            lines.append(line);
    }
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().value(QStringLiteral("name")).toString(), QStringLiteral("slowOne"));
    EXPECT_EQ(lines.first().value(QStringLiteral("action")).toString(), QStringLiteral("step one"));
    EXPECT_GT(lines.first().value(QStringLiteral("stall_ms")).toDouble(), monitor->thresholdMs());
}

// The record names the most specific delivery that blocked (here an event sent from inside another
// one), and the dispatch it came in as the outer one.
TEST_F(StallMonitorTest, ANestedBlockingEventIsNamedWithTheDispatchAroundIt)
{
    SlowReceiver slow;
    slow.setObjectName(QStringLiteral("inner"));
    OuterReceiver outer;
    outer.setObjectName(QStringLiteral("outer"));
    outer.work = [&] {
        QEvent nested(kPostedWork);
        slow.work = [this] { holdUntilNoticed(monitor); };
        QCoreApplication::sendEvent(&slow, &nested);
    };
    deliver(outer);

    const QList<StallMonitor::Stall> stalls = stallsOf(monitor->takeStalls(), QStringLiteral("SlowReceiver"));
    ASSERT_EQ(stalls.size(), 1);
    EXPECT_EQ(stalls.first().name, QStringLiteral("inner"));
    EXPECT_TRUE(stalls.first().outer.contains(QStringLiteral("OuterReceiver/outer"))) << stalls.first().outer.toStdString();
}

// A timer's stall names the object the timer belongs to, the timer itself being nameless.
TEST_F(StallMonitorTest, ABlockingTimerNamesItsOwner)
{
    QObject owner;
    owner.setObjectName(QStringLiteral("refresher"));
    auto *timer = new QTimer(&owner);
    timer->setSingleShot(true);
    bool ran = false;
    QObject::connect(timer, &QTimer::timeout, [&] {
        holdUntilNoticed(monitor);
        ran = true;
    });
    timer->start(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return ran; }));

    const QList<StallMonitor::Stall> stalls = stallsOf(monitor->takeStalls(), QStringLiteral("QTimer"));
    ASSERT_EQ(stalls.size(), 1);
    EXPECT_EQ(stalls.first().event, QStringLiteral("Timer"));
    EXPECT_EQ(stalls.first().name, QStringLiteral("of QObject/refresher"));
}

#include "StallMonitorTest.moc"
