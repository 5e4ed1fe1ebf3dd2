// The main of every test executable: a GUI application on the offscreen platform (widgets render
// without a display), a fresh, private VOXLIN_HOME per test, and the silent sound card, so no
// result depends on the machine's sound device (child processes inherit it).
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/Analytics.h"
#include "platform/gui/Application.h"
#include "platform/gui/webengine/WebEngineView.h"
#include "platform/Dispatch.h"
#include "platform/Hooks.h"
#include "support/HangWatchdog.h"
#include "support/TestUtil.h"

namespace {

// CTest runs one test per process; run whole, the executable gives each test its own home folder and
// fresh singletons all the same, so no test depends on what an earlier one left behind.
class FreshHomePerTest : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshHomePerTest(QString root)
        : m_root(std::move(root))
    {
    }

    void OnTestStart(const ::testing::TestInfo &info) override
    {
        testutil::HangWatchdog::arm(std::string(info.test_suite_name()) + '.' + info.name());
        // Work the previous test queued finishes against its own state: a worker still running would use
        // the singletons the resets below delete (the logger, the database manager).
        testutil::settleQueuedWork();
        if (qgetenv("VOXLIN_KEEP_HOME").isEmpty()) {
            const QString home = m_root + QStringLiteral("/test-%1").arg(++m_count);
            QDir().mkpath(home);
            qputenv("VOXLIN_HOME", home.toLocal8Bit());
        }
        // Every hook table starts empty: a test installs what it drives.
        Hooks::resetAll();
        // The recent-events ring is capped: filled by earlier tests, it no longer grows by what a test
        // records.
        platform::Analytics::instance()->resetForTesting();
        testutil::runResetsBeforeTest();
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        // The test object is gone: hooks that reach into it (or into its locals) go with it, before the
        // work it queued is settled at the next start and would call them.
        Hooks::resetAll();
        // A page helper left idle by the test would serve the next one's first page, which then starts
        // none of its own.
        platform::endIdleWebPageHelper();
        testutil::HangWatchdog::disarm();
    }

private:
    QString m_root;
    int m_count = 0;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    if (qgetenv("VOXLIN_SOUND_DEVICE").isEmpty())
        qputenv("VOXLIN_SOUND_DEVICE", "none");
    // As in the app, no Qt::AA_ShareOpenGLContexts: the tests of real pages make the engine's shared
    // context with their first page. The app's own application class, so that a test can time
    // deliveries as the app does.
    platform::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomePerTest(home.path()));
    // Well under CTest's per-test time-out, so a hang is reported with its stacks rather than killed mute.
    testutil::HangWatchdog::start(90);
    testutil::HangWatchdog::printStacksOnCrash();
    const int result = RUN_ALL_TESTS();
    testutil::HangWatchdog::arm("the test program's exit");
    // As the app does at quit: a worker still handing work to the GUI thread is let go, else the
    // application's end would wait for the worker and the worker for the ended event loop.
    platform::beginShutdown();
    // A worker a test left running (a roster fetch, an upload) may still use the program's static
    // objects: as the app does when a worker outlives its exit, the program leaves without destroying
    // them under it. The sanitizers' leak check runs among those exit handlers, so it keeps them.
    home.remove();
    std::fflush(nullptr);
#if !defined(__SANITIZE_ADDRESS__)
    std::quick_exit(result);
#endif
    return result;
}
