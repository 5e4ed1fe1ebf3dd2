// The signed-in session's one owner: a sign-in puts the account's database in place before any holder
// loads, a sign-out reaches every live holder once, and a holder that went is not called.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "platform/Dispatch.h"
#include "platform/SessionScope.h"
#include "support/TestUtil.h"

namespace {

class UserSessionTest : public ::testing::Test
{
protected:
    static void signInAs(const QString &account)
    {
        UserInfoManager::sharedInstance()->saveName(account, QStringLiteral("demo1234"));
        UserSession::instance().begin();
    }
    UserSession &session = UserSession::instance();
    QStringList calls;
};

} // namespace

TEST_F(UserSessionTest, HoldersLoadFromTheNewAccountsDatabaseAndDropAtTheEnd)
{
    QObject screen;
    auto store = std::make_unique<QObject>();
    // What each holder sees when it loads: the database file in place then.
    session.addHolder(
        nullptr, [&] { calls << QStringLiteral("roster drops"); },
        [&] { calls << QStringLiteral("roster loads ") + DBManager::dbManagerDefault()->dataBasePath(); });
    session.addHolder(
        &screen, [&] { calls << QStringLiteral("screen drops"); }, [&] { calls << QStringLiteral("screen loads"); });
    session.addHolder(
        store.get(), [&] { calls << QStringLiteral("gone drops"); }, [&] { calls << QStringLiteral("gone loads"); });
    EXPECT_EQ(session.holderCount(), 3);

    const quint64 before = session.generation();
    signInAs(QStringLiteral("13800000001"));
    const QString first = user_db_path();
    EXPECT_TRUE(first.contains(QStringLiteral("13800000001")));
    EXPECT_EQ(calls, (QStringList { QStringLiteral("roster loads ") + first, QStringLiteral("screen loads"), QStringLiteral("gone loads") }));
    EXPECT_TRUE(session.isOpen());
    EXPECT_EQ(session.account(), QStringLiteral("13800000001"));
    EXPECT_NE(session.generation(), before);

    // A holder whose owner is gone is neither called nor counted.
    store.reset();
    calls.clear();
    const quint64 signedIn = session.generation();
    session.end();
    EXPECT_EQ(calls, (QStringList { QStringLiteral("roster drops"), QStringLiteral("screen drops") }));
    EXPECT_FALSE(session.isOpen());
    EXPECT_TRUE(session.account().isEmpty());
    EXPECT_NE(session.generation(), signedIn);
    EXPECT_EQ(session.holderCount(), 2);

    // A second sign-out (the kick-off's prompt after a refused password, say) drops nothing again.
    calls.clear();
    session.end();
    EXPECT_TRUE(calls.isEmpty());

    signInAs(QStringLiteral("13800000004"));
    const QString second = user_db_path();
    EXPECT_NE(second, first);
    EXPECT_EQ(calls, (QStringList { QStringLiteral("roster loads ") + second, QStringLiteral("screen loads") }));
    EXPECT_EQ(session.account(), QStringLiteral("13800000004"));
}

// A sign-in reported from a worker puts the database in place before it returns and leaves the holders'
// loads to the GUI thread; a sign-out before they run cancels them.
TEST_F(UserSessionTest, ASignInFromAWorkerLoadsOnTheGuiThreadUnlessTheSessionEndedMeanwhile)
{
    QObject screen;
    QList<bool> loadedOnGuiThread;
    session.addHolder(&screen, [&] { calls << QStringLiteral("drops"); }, [&] {
        calls << QStringLiteral("loads");
        loadedOnGuiThread << (QThread::currentThread() == screen.thread());
    });
    UserInfoManager::sharedInstance()->saveName(QStringLiteral("13800000004"), QStringLiteral("demo1234"));
    const auto fromWorker = [&] {
        std::thread worker([&] { session.beginAsync(); });
        worker.join();
    };
    fromWorker();
    EXPECT_EQ(DBManager::dbManagerDefault()->dataBasePath(), user_db_path());
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QStringList { QStringLiteral("loads") });
    EXPECT_EQ(loadedOnGuiThread, QList<bool> { true });
    EXPECT_EQ(session.account(), QStringLiteral("13800000004"));

    session.end();
    calls.clear();
    fromWorker();
    // Signed out again before the GUI thread ran the loads: they never come.
    session.end();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(session.isOpen());
}

// What a session showed is tied to it: closed at its end (newest first, an object already gone not
// at all), and its token no longer answers, neither after the end nor in the next session; a reload of
// an open session keeps it. Nothing is tied while no session is open.
TEST_F(UserSessionTest, WhatASessionShowedClosesAtItsEnd)
{
    using platform::SessionScope;
    QObject outside, alert, sheet;
    auto gone = std::make_unique<QObject>();
    EXPECT_EQ(SessionScope::tie(&outside, [&] { calls << QStringLiteral("outside"); }), 0u);

    signInAs(QStringLiteral("13800000001"));
    const quint64 first = SessionScope::current();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(SessionScope::tie(&alert, [&] { calls << QStringLiteral("alert"); }), first);
    SessionScope::tie(gone.get(), [&] { calls << QStringLiteral("gone"); });
    SessionScope::tie(&sheet, [&] { calls << QStringLiteral("sheet"); });
    gone.reset();
    session.begin();
    EXPECT_EQ(SessionScope::current(), first) << "a reload is the same session";
    EXPECT_EQ(SessionScope::tiedCount(), 2);

    session.end();
    EXPECT_EQ(calls, (QStringList { QStringLiteral("sheet"), QStringLiteral("alert") }));
    EXPECT_EQ(SessionScope::tiedCount(), 0);
    EXPECT_FALSE(SessionScope::stillOpen(first));
    EXPECT_TRUE(SessionScope::stillOpen(0));
    // Shown again on the login form (a cover kept for reuse): it belongs to no account now.
    EXPECT_EQ(SessionScope::tie(&alert, [&] { calls << QStringLiteral("alert again"); }), 0u);
    EXPECT_FALSE(alert.property(SessionScope::kSessionProperty).isValid());

    signInAs(QStringLiteral("13800000004"));
    EXPECT_NE(SessionScope::current(), first);
    EXPECT_FALSE(SessionScope::stillOpen(first));
    EXPECT_TRUE(SessionScope::stillOpen(SessionScope::current()));
}

// Work handed to a worker speaks for the session it was handed over in, however late it runs: its answer
// reaches the GUI thread only while that session is open, so one that comes after a sign-out, or after
// another account signed in, acts for nobody. Work handed over while signed out answers whenever.
TEST_F(UserSessionTest, AWorkersAnswerActsOnlyWhileItsSessionIsOpen)
{
    const struct
    {
        const char *name;
        bool signedInWhenHanded;
        bool endsMeanwhile;
        bool nextSignsIn;
        bool answers;
    } cases[] = {
        { "the same session", true, false, false, true },
        { "the session ended", true, true, false, false },
        { "another account signed in", true, true, true, false },
        { "handed over while signed out", false, false, true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session.end();
        if (c.signedInWhenHanded)
            signInAs(QStringLiteral("13800000001"));
        std::atomic<bool> worked { false };
        bool answered = false;
        QSemaphore handOver;
        platform::dispatch_global_async([&] {
            handOver.acquire();
            platform::SessionScope::answerOnGuiThread([&] { answered = true; });
            worked = true;
        });
        if (c.endsMeanwhile)
            session.end();
        if (c.nextSignsIn)
            signInAs(QStringLiteral("13800000004"));
        handOver.release();
        ASSERT_TRUE(testutil::waitUntil([&] { return worked.load(); }));
        testutil::settleQueuedWork();
        EXPECT_EQ(answered, c.answers);
    }
    session.end();
}
