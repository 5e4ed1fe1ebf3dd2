#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/StartHold.h"
#include "platform/TimerSource.h"
#include "platform/UserDefaults.h"
#include "support/TestUtil.h"

using namespace platform;

TEST(PropertyList, RoundTripsEveryValueKind)
{
    const QDateTime when = QDateTime::fromString(QStringLiteral("2024-02-29T13:14:15.123"), Qt::ISODateWithMs);
    const QVariantMap map{
        {"text", QStringLiteral("中文")},
        {"int", 42},
        {"bool", true},
        {"real", 2.5},
        {"date", when},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"list", QVariantList{1, QStringLiteral("two")}},
        {"nested", QVariantMap{{"k", QVariantList{}}}},
    };
    const QString path = homeDir() + QStringLiteral("/p/Config");
    ASSERT_TRUE(PropertyList::write(path, map));
    const auto back = PropertyList::read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value("text").toString(), QStringLiteral("中文"));
    EXPECT_EQ(back->value("int").typeId(), QMetaType::LongLong);
    EXPECT_EQ(back->value("int").toInt(), 42);
    EXPECT_TRUE(back->value("bool").toBool());
    EXPECT_DOUBLE_EQ(back->value("real").toDouble(), 2.5);
    EXPECT_EQ(back->value("date").toDateTime(), when);
    EXPECT_EQ(back->value("data").toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(back->value("list").toList().at(1).toString(), QStringLiteral("two"));
    EXPECT_TRUE(back->value("nested").toMap().contains("k"));
}

TEST(PropertyList, DamagedOrForeignFilesReadAsNothing)
{
    const QString dir = homeDir();
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", QByteArray("{\"a\": 1, \"b\": ")},
        {"array", QByteArray("[1,2]")},
        {"empty", QByteArray()},
        {"binary", QByteArray("\x00\x01\x02", 3)},
    };
    for (const auto &c : cases) {
        const QString path = dir + u'/' + QString::fromLatin1(c.name);
        ASSERT_TRUE(testutil::writeFile(path, c.bytes));
        EXPECT_FALSE(PropertyList::read(path)) << c.name;
    }
    EXPECT_FALSE(PropertyList::read(dir + QStringLiteral("/missing")));
}

// Settings are read on every key press and paint: a file is parsed once per change, by whatever means it
// changed, and each read in between answers the last parse (or write) without touching the contents.
TEST(PropertyList, ReadsAFileOncePerChange)
{
    const QString path = homeDir() + QStringLiteral("/p/Settings");
    const QString other = path + QStringLiteral(".other");
    const struct
    {
        const char *change;
        std::function<bool()> make;
        int reads;
        std::optional<int> value;
    } cases[] = {
        { "written here", [&] { return PropertyList::write(path, {{"key", 1}}); }, 0, 1 },
        { "replaced by another writer's rename",
            [&] { return PropertyList::write(other, {{"key", 2}}) && QFile::remove(path) && QFile::rename(other, path); },
            1, 2 },
        { "rewritten in place", [&] { return testutil::writeFile(path, R"({"key": 30})"); }, 1, 30 },
        { "damaged", [&] { return testutil::writeFile(path, R"({"key": )"); }, 1, std::nullopt },
        { "mended", [&] { return testutil::writeFile(path, R"({"key": 4})"); }, 1, 4 },
        { "removed", [&] { return QFile::remove(path); }, 0, std::nullopt },
        { "handed to the writer", [&] { PropertyList::writeLater(path, {{"key", 5}}); return PropertyList::flush(); },
            0, 5 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        ASSERT_TRUE(c.make());
        const int before = PropertyList::readsFromDiskForTesting();
        for (int i = 0; i < 50; ++i) {
            const auto map = PropertyList::read(path);
            ASSERT_EQ(map.has_value(), c.value.has_value());
            if (map)
                ASSERT_EQ(map->value("key").toInt(), *c.value);
        }
        EXPECT_EQ(PropertyList::readsFromDiskForTesting() - before, c.reads);
    }
}

TEST(PropertyList, InterruptedWriteKeepsThePreviousFile)
{
    const QString path = homeDir() + QStringLiteral("/UserConfigFile");
    ASSERT_TRUE(PropertyList::write(path, {{"key", 1}}));
    {
        // A writer that dies before committing leaves the file as it was.
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"key\": 2, \"half");
        file.cancelWriting();
    }
    EXPECT_EQ(PropertyList::read(path)->value("key").toInt(), 1);
}

TEST(UserDefaults, PersistsOnlyWhatWasSynchronised)
{
    auto *store = UserDefaults::standard();
    store->setValue("kept", QStringLiteral("yes"));
    ASSERT_TRUE(store->synchronize());
    store->setValue("unsaved", 1);
    UserDefaults::resetForTesting();
    store = UserDefaults::standard();
    EXPECT_EQ(store->value("kept").toString(), QStringLiteral("yes"));
    EXPECT_FALSE(store->contains("unsaved"));
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    auto *store = UserDefaults::standard();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([store, t] {
            for (int i = 0; i < 50; ++i) {
                store->setValue(QStringLiteral("k%1_%2").arg(t).arg(i), i);
                if (i % 10 == 0)
                    store->synchronize();
            }
        });
    }
    for (auto &th : threads)
        th.join();
    ASSERT_TRUE(store->synchronize());
    UserDefaults::resetForTesting();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(UserDefaults::standard()->value(QStringLiteral("k%1_49").arg(t)).toInt(), 49);
}

TEST(Paths, FoldersLiveUnderTheHome)
{
    EXPECT_EQ(cachesDir(), homeDir() + QStringLiteral("/Caches"));
    EXPECT_EQ(documentsDir(), homeDir() + QStringLiteral("/Documents"));
    EXPECT_TRUE(QFile::exists(cachesDir()));
}

TEST(NotificationCenter, DeliversInOrderAndForgetsDestroyedObservers)
{
    auto *center = NotificationCenter::defaultCenter();
    QStringList seen;
    auto *first = new QObject;
    QObject second;
    center->addObserver(first, "nfTest001", [&](const Notification &n) { seen << "first:" + n.object.toString(); });
    center->addObserver(&second, "nfTest001",
                        [&](const Notification &n) { seen << "second:" + n.userInfo.value("k").toString(); });
    center->addObserver(&second, "nfOther", [&](const Notification &) { seen << "other"; });

    center->postNotification("nfTest001", QStringLiteral("o"), {{"k", "v"}});
    EXPECT_EQ(seen, QStringList({"first:o", "second:v"}));

    delete first;
    seen.clear();
    center->postNotification("nfTest001");
    EXPECT_EQ(seen, QStringList({"second:"}));

    center->removeObserver(&second, "nfTest001");
    EXPECT_EQ(center->observerCount("nfTest001"), 0);
    EXPECT_EQ(center->observerCount("nfOther"), 1);
}

TEST(NotificationCenter, HandlerMayRemoveItselfWhilePosting)
{
    auto *center = NotificationCenter::defaultCenter();
    QObject owner;
    int calls = 0;
    center->addObserver(&owner, "nfOnce", [&](const Notification &) {
        ++calls;
        center->removeObserver(&owner);
    });
    center->postNotification("nfOnce");
    center->postNotification("nfOnce");
    EXPECT_EQ(calls, 1);
}

// A post reaches the observers there were when it began, each only while it is still there: what an
// earlier handler of the same post deletes, removes or adds is honoured at once. (A theme change made
// the dial screen rebuild its cells, which observe the same change: the old cells' handlers then ran on
// freed memory.)
TEST(NotificationCenter, AHandlerChangingTheObserversIsHonouredWithinThePost)
{
    auto *center = NotificationCenter::defaultCenter();
    const QString name = QStringLiteral("nfLifetime");
    struct Fixture
    {
        std::vector<QPointer<QObject>> observers;
        QStringList seen;
    };
    const struct
    {
        const char *what;
        // What observer 0, 1 or 2 does the first time its handler runs.
        int actor;
        std::function<void(Fixture &)> act;
        QStringList firstPost;
        QStringList secondPost;
    } cases[] = {
        { "deletes a later observer", 0, [](Fixture &f) { delete f.observers[2].data(); },
            { "o0", "o1" }, { "o0", "o1" } },
        { "deletes an earlier observer", 2, [](Fixture &f) { delete f.observers[0].data(); },
            { "o0", "o1", "o2" }, { "o1", "o2" } },
        { "deletes itself", 1, [](Fixture &f) { delete f.observers[1].data(); },
            { "o0", "o1", "o2" }, { "o0", "o2" } },
        { "removes a later observer", 0,
            [&](Fixture &f) { center->removeObserver(f.observers[2], name); }, { "o0", "o1" }, { "o0", "o1" } },
        { "adds an observer", 0,
            [&](Fixture &f) {
                center->addObserver(f.observers[1], name, [&f](const Notification &) { f.seen << "added"; });
            },
            { "o0", "o1", "o2" }, { "o0", "o1", "o2", "added" } },
        { "posts again", 0, [&](Fixture &) { center->postNotification(name); },
            { "o0", "o0", "o1", "o2", "o1", "o2" }, { "o0", "o1", "o2" } },
        { "deletes a later observer in a nested post", 1,
            [&](Fixture &f) {
                f.seen << "nested:";
                center->postNotification(name, QStringLiteral("nested"));
            },
            { "o0", "o1", "nested:", "o0", "o1" }, { "o0", "o1" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        for (int i = 0; i < 3; ++i) {
            auto *observer = new QObject;
            observer->setObjectName(QStringLiteral("o%1").arg(i));
            f.observers.emplace_back(observer);
            auto acted = std::make_shared<bool>(false);
            center->addObserver(observer, name, [&, i, observer, acted](const Notification &n) {
                // The handler works on its own object, as the real ones do.
                f.seen << observer->objectName();
                if (i == c.actor && !*acted) {
                    *acted = true;
                    c.act(f);
                }
                // In the nested post of the last case, observer 0 deletes observer 2.
                if (i == 0 && n.object == QStringLiteral("nested"))
                    delete f.observers[2].data();
            });
        }
        center->postNotification(name);
        EXPECT_EQ(f.seen, c.firstPost);
        f.seen.clear();
        center->postNotification(name);
        EXPECT_EQ(f.seen, c.secondPost);
        for (const QPointer<QObject> &observer : f.observers)
            delete observer.data();
        EXPECT_EQ(center->observerCount(name), 0);
    }
}

TEST(Dispatch, MainSyncRunsInlineOnTheMainThreadAndWaitsElsewhere)
{
    bool ran = false;
    dispatch_main_sync([&] { ran = true; });
    EXPECT_TRUE(ran);

    std::atomic<bool> onMain{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        dispatch_main_sync([&] { onMain = isMainThread(); });
        done = true;
    });
    EXPECT_TRUE(testutil::waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(onMain);
}

// Workers that wait for the GUI thread must leave Qt's global pool free: the raster engine splits a large
// fill into tasks on that pool and the GUI thread waits for them. On two cores the pool has two threads;
// with both waiting in dispatch_main_sync the paint below never ended.
TEST(Dispatch, WorkersWaitingForTheGuiThreadLeaveThePainterItsThreads)
{
    QThreadPool *painterPool = QThreadPool::globalInstance();
    const int threads = painterPool->maxThreadCount();
    painterPool->setMaxThreadCount(2);
    std::atomic<int> waiting { 0 };
    std::atomic<int> served { 0 };
    for (int i = 0; i < 4; ++i) {
        dispatch_global_async([&] {
            ++waiting;
            dispatch_main_sync([&] { ++served; });
        });
    }
    // The GUI thread serves no event until the paint is over, so the workers stay blocked meanwhile.
    QDeadlineTimer started(10000);
    while (waiting.load() < 4 && !started.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_EQ(waiting.load(), 4);
    QImage canvas(2000, 2000, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::red);
        painter.drawEllipse(QRectF(10, 10, 1980, 1980));
    }
    EXPECT_EQ(canvas.pixelColor(1000, 1000), QColor(Qt::red));
    EXPECT_TRUE(testutil::waitUntil([&] { return served.load() == 4; }));
    EXPECT_TRUE(waitForGlobalQueue(5000));
    painterPool->setMaxThreadCount(threads);
}

// Work queued for a receiver runs only if the receiver is still there at its turn, whether it was
// queued on the GUI thread or by a worker holding the pointer taken there.
TEST(Dispatch, MainAsyncForAReceiverIsDroppedOnceTheReceiverIsGone)
{
    QStringList ran;
    auto *kept = new QObject;
    auto *closed = new QObject;
    dispatch_main_async(kept, [&] { ran << "kept"; });
    dispatch_main_async(closed, [&] { ran << "closed"; });
    const QPointer<QObject> closedLater = closed;
    const QPointer<QObject> keptForWorker = kept;
    std::thread worker([&] {
        dispatch_main_async(closedLater, [&] { ran << "closed from a worker"; });
        dispatch_main_async(keptForWorker, [&] { ran << "kept from a worker"; });
    });
    worker.join();
    delete closed;
    EXPECT_TRUE(testutil::waitUntil([&] { return ran.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList({ "kept", "kept from a worker" }));
    delete kept;
}

// Work asked to follow what is pending runs after a repaint asked for before it (the window's repaint is
// posted at low priority, behind ordinary queued work), whether it was asked on the GUI thread or by a
// worker.
TEST(Dispatch, MainAfterPendingRunsAfterTheRepaintAskedBefore)
{
    struct Painted : QWidget
    {
        QStringList *ran = nullptr;
        void paintEvent(QPaintEvent *) override { *ran << "painted"; }
    };
    QStringList ran;
    Painted window;
    window.ran = &ran;
    window.resize(40, 40);
    window.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return ran.contains("painted"); }));
    ran.clear();
    window.update();
    dispatch_main_after_pending([&] { ran << "after"; });
    dispatch_main_async([&] { ran << "queued"; });
    EXPECT_TRUE(testutil::waitUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, QStringList({ "queued", "painted", "after" }));

    ran.clear();
    window.update();
    std::thread worker([&] { dispatch_main_after_pending([&] { ran << "after, from a worker"; }); });
    worker.join();
    EXPECT_TRUE(testutil::waitUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, QStringList({ "painted", "after, from a worker" }));
}

// Work that would compete with the window's first frame: run at once when nothing holds; while held,
// kept in its order (whichever thread asked) for the release, which runs it on its own thread, or
// dropped at quit; a worker that waits for the release goes on with it.
TEST(StartHold, WorkWaitsForTheReleaseOrIsDroppedAtQuit)
{
    namespace starthold = platform::starthold;
    QStringList ran;
    starthold::afterRelease([&] { ran << "at once"; });
    EXPECT_EQ(ran, QStringList { "at once" });

    ran.clear();
    starthold::hold();
    auto released = qScopeGuard([] { starthold::release(); });
    starthold::afterRelease([&] { ran << "first"; });
    const auto onGuiThread = [] { return QThread::currentThread() == QCoreApplication::instance()->thread(); };
    std::thread([&] {
        starthold::afterRelease([&] { ran << (onGuiThread() ? "second, on the GUI thread" : "second, on a worker"); });
    }).join();
    // The GUI thread, whose event loop brings the release, never waits for it.
    starthold::waitWhileHeld();
    std::atomic<bool> waited = false;
    std::thread waiter([&] {
        starthold::waitWhileHeld();
        waited = true;
    });
    EXPECT_TRUE(ran.isEmpty());
    starthold::release();
    waiter.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(ran, QStringList({ "first", "second, on the GUI thread" }));

    ran.clear();
    starthold::hold();
    starthold::afterRelease([&] { ran << "dropped"; });
    starthold::drop();
    starthold::release();
    starthold::afterRelease([&] { ran << "after the quit"; });
    EXPECT_EQ(ran, QStringList { "after the quit" });
}

TEST(Dispatch, SerialQueueRunsInOrderAndSyncIsReentrant)
{
    SerialQueue queue(QStringLiteral("test.queue"));
    std::vector<int> order;
    for (int i = 0; i < 100; ++i)
        queue.async([&order, i] { order.push_back(i); });
    bool nested = false;
    queue.sync([&] { queue.sync([&] { nested = queue.isCurrent(); }); });
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_TRUE(nested);
}

TEST(TimerSource, ManualClockFiresDueTimersInOrderAndHonoursCancel)
{
    ManualTimerSource clock;
    TimerSource::setInstance(&clock);
    QStringList fired;
    CancellableTimer a, b, c;
    a.start(300, [&] { fired << "a"; });
    b.start(100, [&] { fired << "b"; });
    c.start(200, [&] { fired << "c"; });
    c.cancel();
    clock.advance(99);
    EXPECT_TRUE(fired.isEmpty());
    clock.advance(201);
    EXPECT_EQ(fired, QStringList({"b", "a"}));
    EXPECT_FALSE(a.isActive());

    // Restarting replaces the pending run; destroying the owner cancels it.
    a.start(50, [&] { fired << "a1"; });
    a.start(60, [&] { fired << "a2"; });
    {
        CancellableTimer gone;
        gone.start(10, [&] { fired << "gone"; });
    }
    clock.advance(100);
    EXPECT_EQ(fired, QStringList({"b", "a", "a2"}));
    TimerSource::setInstance(nullptr);
}

// A test's clock is uninstalled and destroyed while objects that started timers on it may still wait
// for deletion; their timers are cancelled then, which must not reach the clock that is gone.
TEST(TimerSource, ATimerOutlivingItsSourceIsCancelledSafely)
{
    CancellableTimer outliving;
    QStringList fired;
    {
        ManualTimerSource first;
        TimerSource::setInstance(&first);
        outliving.start(100, [&] { fired << "first"; });
        ManualTimerSource second;
        TimerSource::setInstance(&second);
        // Replaced, the first source still owns the timer: a restart cancels it there.
        outliving.start(100, [&] { fired << "second"; });
        first.advance(200);
        EXPECT_EQ(first.pendingCount(), 0u);
        TimerSource::setInstance(nullptr);
    }
    EXPECT_TRUE(outliving.isActive());
    outliving.cancel();
    EXPECT_FALSE(outliving.isActive());
    EXPECT_TRUE(fired.isEmpty());
}

TEST(TimerSource, EventLoopTimerFiresOnTheMainThread)
{
    bool fired = false;
    CancellableTimer timer;
    timer.start(1, [&] { fired = isMainThread(); });
    EXPECT_TRUE(testutil::waitUntil([&] { return fired; }));
}

TEST(NetworkMonitor, NamedStatesAndTheirReachabilityStatus)
{
    const struct
    {
        const char *name;
        NetworkMonitor::Kind kind;
        int status;
    } cases[] = {
        {"wifi", NetworkMonitor::Kind::Wifi, 1},     {"none", NetworkMonitor::Kind::None, 0},
        {"3g", NetworkMonitor::Kind::Cellular3G, 2}, {"2g", NetworkMonitor::Kind::Cellular2G, 2},
        {"unknown", NetworkMonitor::Kind::Wifi, 1},
    };
    for (const auto &c : cases) {
        const auto state = NetworkMonitor::stateForName(c.name);
        EXPECT_EQ(state.kind, c.kind) << c.name;
        EXPECT_EQ(NetworkMonitor::reachabilityStatus(state), c.status) << c.name;
    }
    // Starting the notifier twice is harmless, and an override still decides the state.
    NetworkMonitor::instance()->startNotifier();
    NetworkMonitor::instance()->startNotifier();
    NetworkMonitor::instance()->setOverride(NetworkMonitor::stateForName("none"));
    EXPECT_FALSE(NetworkMonitor::instance()->isReachable());
    NetworkMonitor::instance()->setOverride(std::nullopt);
}

// A burst of settings changes on the GUI thread never waits for the disk: the writer thread writes the
// newest store once, atomically, with owner-only permissions (the store holds login tokens), and what
// is waiting to be written is what a reader sees.
TEST(UserDefaults, BurstOfChangesIsOneWriteOffTheCallingThread)
{
    auto *store = UserDefaults::standard();
    const QString path = store->filePath();
    ASSERT_TRUE(PropertyList::flush());
    const int before = PropertyList::writesDoneForTesting();
    PropertyList::holdWriterForTesting(true);
    for (int i = 0; i < 200; ++i) {
        store->setValue(QStringLiteral("LOGINTOKEN"), QStringLiteral("token-%1").arg(i));
        store->synchronize();
    }
    // Nothing reached the disk while the writer was held, yet the caller went on.
    EXPECT_EQ(PropertyList::writesDoneForTesting(), before);
    EXPECT_EQ(PropertyList::read(path)->value("LOGINTOKEN").toString(), QStringLiteral("token-199"));
    PropertyList::holdWriterForTesting(false);
    ASSERT_TRUE(PropertyList::flush());
    EXPECT_EQ(PropertyList::writesDoneForTesting(), before + 1);

    UserDefaults::resetForTesting();
    EXPECT_EQ(UserDefaults::standard()->value("LOGINTOKEN").toString(), QStringLiteral("token-199"));
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
        QFileDevice::Permissions());
}

// A worker that asks the GUI thread for something while the app shuts down is released at once, and
// its task never runs later (its locals are gone by then).
TEST(Dispatch, MainSyncAfterShutdownReturnsWithoutRunningTheTask)
{
    auto queue = std::make_unique<SerialQueue>(QStringLiteral("test.shutdown"));
    std::atomic<bool> started { false };
    std::atomic<bool> ran { false };
    std::atomic<bool> returned { false };
    queue->async([&] {
        started = true;
        dispatch_main_sync([&] { ran = true; });
        returned = true;
    });
    // Wait without turning the event loop: turning it could run the worker's task before the shutdown.
    QDeadlineTimer startDeadline(20000);
    while (!started && !startDeadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_TRUE(started);
    // The GUI thread now waits for the worker, as an exit path does, without running its event loop.
    beginShutdown();
    SerialQueue::retire(std::move(queue));
    EXPECT_TRUE(SerialQueue::joinRetired(20000));
    EXPECT_TRUE(returned);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);

    dispatch_main_sync([&] { ran = true; });
    EXPECT_TRUE(ran) << "the GUI thread itself still runs its task inline";
    resetShutdownForTesting();
}
