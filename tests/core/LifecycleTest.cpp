/*
 * Drives the app delegate through activation and backgrounding, answers to call notices, a
 * rejected login, cellular call events, volume keys and birthday flags, and compares the calls it
 * makes with exact lists. A test acts through a platform singleton or a hook, then reads the
 * record with takeCalls(). Reading also empties the record, so an expectation covers what happened
 * since the last read, and a test that changes state as mere preparation has to read once to drop
 * those calls. Time moves by hand through clock.advance(). Tests that need the signed-in shell
 * call handOver() first; the others check what happens without it.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <thread>

#include "DelegateFixture.h"
#include "core/SessionHooks.h"
#include "core/UserInfoManager.h"
#include "core/WebApiHooks.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/NotificationCenter.h"
#include "platform/gui/Telephony.h"
#include "platform/UserDefaults.h"
#include "platform/gui/VolumeKeys.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"

using platform::AppLifecycle;
using State = AppLifecycle::State;

namespace {

// Starts its cases in the Active state with an empty record. The activation itself may record
// calls, so takeCalls() has to come after setState(); in the other order those calls would turn up
// in the first expectation of a test.
class Lifecycle : public DelegateFixture
{
protected:
    void SetUp() override
    {
        DelegateFixture::SetUp();
        AppLifecycle::instance()->setState(State::Active);
        takeCalls();
    }
};

} // namespace

TEST_F(Lifecycle, BackgroundAndForegroundCallTheSipLayerInOrder)
{
    // Without this step the return to the foreground would end at cancelIncoming, as the next test
    // shows.
    handOver();
    AppLifecycle::instance()->setState(State::Background);
    EXPECT_TRUE(app->isBackground());
    EXPECT_EQ(takeCalls(), QStringList { QStringLiteral("sipEnterBackground") });

    int onlineFriendsPosts = 0;
    QObject context;
    platform::NotificationCenter::defaultCenter()->addObserver(&context,
        QStringLiteral("nfShowOnlineFriends"), [&](const platform::Notification &) { ++onlineFriendsPosts; });
    // Set to a value other than zero beforehand, so that the zero expected below can only come
    // from the activation.
    notifier.badge = 5;
    AppLifecycle::instance()->setState(State::Active);
    EXPECT_FALSE(app->isBackground());
    // The comparison covers order as well as content: the SIP layer is woken first, the contacts
    // are refreshed and compared next, and sipBecomeActive comes last.
    EXPECT_EQ(takeCalls(),
        (QStringList { "sipEnterForeground", "cancelIncoming", "refreshContactInfo", "compareContactsChange",
            "sipBecomeActive" }));
    EXPECT_EQ(onlineFriendsPosts, 1);
    EXPECT_EQ(notifier.badge, 0);

    AppLifecycle::instance()->terminate();
    EXPECT_EQ(takeCalls(), QStringList { QStringLiteral("sipUninit") });
}

// The same round trip without handOver(). The SIP layer still hears of both changes, but the
// contact refresh, the address book comparison and sipBecomeActive are left out.
TEST_F(Lifecycle, ForegroundBeforeBackgroundDataTouchesNoContactsOrSip)
{
    AppLifecycle::instance()->setState(State::Background);
    AppLifecycle::instance()->setState(State::Active);
    EXPECT_EQ(takeCalls(), (QStringList { "sipEnterBackground", "sipEnterForeground", "cancelIncoming" }));
}

// The incoming-call notice's answers act at once, whether or not the window is ever activated (a
// desktop may keep the focus where it was): 接听 (or the notice itself) answers, 拒绝 refuses the kind
// of call the notice rang for; the notice is taken back either way, and the next activation answers
// nothing again.
TEST_F(Lifecycle, TheIncomingNoticesAnswersActAtOnce)
{
    handOver();
    const struct
    {
        const char *label;
        const char *kind;
        const char *action;
        // The expected calls in order. The kind makes no difference to accepting: p2p and group
        // both run onAutoAccept and then acceptGroupChat. It does for refusing: p2p gives
        // onAutoRefuse, group gives refuseGroupChat.
        QStringList calls;
    } cases[] = {
        { "the notice itself", "p2p", "", { "cancelIncoming", "onAutoAccept", "cancelIncoming", "acceptGroupChat" } },
        { "接听", "group", "接听", { "cancelIncoming", "onAutoAccept", "cancelIncoming", "acceptGroupChat" } },
        { "拒绝 a call", "p2p", "拒绝", { "cancelIncoming", "onAutoRefuse" } },
        { "拒绝 an invitation", "group", "拒绝", { "cancelIncoming", "refuseGroupChat" } },
        { "an action the notice does not offer", "p2p", "显示", {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The previous round ended in the Active state, so the app goes back to the background
        // here, and the calls of that change are dropped before the notice is opened.
        AppLifecycle::instance()->setState(State::Background);
        takeCalls();
        // The notifier keeps adding to this list, so it is emptied for the count below to concern
        // one round.
        notifier.cancelled.clear();
        // 接听 is the notice's main action and 拒绝 its extra one; the kind of call travels in the
        // user info under "call".
        const platform::LocalNotification notice { QStringLiteral("incoming-1"), QStringLiteral("来电"),
            QStringLiteral("接听"), {}, { { QStringLiteral("call"), QString::fromLatin1(c.kind) } },
            { QStringLiteral("拒绝") } };
        // The action titles hold Chinese text in UTF-8 and need fromUtf8(). fromLatin1(), enough
        // for the ASCII kinds above, would turn every byte into a character of its own and match
        // no title.
        notifier.open(notice, QString::fromUtf8(c.action));
        // Read before the app is activated again, which is what shows that the answer did not wait
        // for the activation.
        EXPECT_EQ(takeCalls(), c.calls);
        // Counts notices taken back, not recorded calls: accepting records cancelIncoming twice
        // but still takes back one notice. An unknown action leaves the notice where it is.
        EXPECT_EQ(notifier.cancelled.size(), c.calls.isEmpty() ? 0 : 1);
        AppLifecycle::instance()->setState(State::Active);
        const QStringList onActivation = takeCalls();
        // The activation records calls of its own, so the check looks for a second onAutoAccept
        // instead of expecting an empty list.
        EXPECT_FALSE(onActivation.contains(QStringLiteral("onAutoAccept"))) << onActivation.join(u' ').toStdString();
    }
}

TEST_F(Lifecycle, KeepAliveRunsOnlyInTheBackground)
{
    int keepAlives = 0;
    AppLifecycle::instance()->setKeepAliveTimeout(600000, [&] { ++keepAlives; });
    // A full period passes while the app is active, so a timer that ran regardless of the state
    // would be caught here.
    clock.advance(600000);
    EXPECT_EQ(keepAlives, 0);
    AppLifecycle::instance()->setState(State::Background);
    // 1200000 ms hold two periods of 600000 ms, hence two runs. An extra run at the moment of
    // entering the background would make it three.
    clock.advance(1200000);
    EXPECT_EQ(keepAlives, 2);
    AppLifecycle::instance()->setState(State::Active);
    clock.advance(1200000);
    EXPECT_EQ(keepAlives, 2);
    // The callback refers to the local keepAlives, so it must be gone before this function
    // returns.
    AppLifecycle::instance()->clearKeepAliveTimeout();
}

// The web login's 403 path clears the stored password and shows the alert, from the login's worker
// thread as well as from the user-interface thread itself (which must not wait on itself).
TEST_F(Lifecycle, RejectedPasswordShowsTheReloginAlertFromAnyThread)
{
    for (const bool fromWorker : { true, false }) {
        SCOPED_TRACE(fromWorker ? "worker thread" : "main thread");
        auto *settings = UserInfoManager::sharedInstance();
        // Stored anew in each round, because the rejection wipes the password, the user id and the
        // token.
        settings->saveName(QStringLiteral("13800000001"), QStringLiteral("demo1234"));
        settings->setLoginUserId(QStringLiteral("10001"));
        settings->setLoginToken(QStringLiteral("tok"));
        const auto &present = WebApiHooks::instance().presentLoginController;
        ASSERT_TRUE(present);
        if (fromWorker) {
            std::atomic<bool> done { false };
            std::thread worker([&] {
                present(QStringLiteral("13800000001"));
                done = true;
            });
            // The main thread polls before it joins: a bare join() would block the user-interface
            // thread, which has to show the alert. The check is an EXPECT, so that join() is
            // reached even after a timeout; leaving early would destroy a joinable std::thread,
            // which ends the process.
            EXPECT_TRUE(testutil::waitUntil([&] { return done.load(); }));
            worker.join();
        } else {
            present(QStringLiteral("13800000001"));
        }
        // The user name survives, while the password and the session data go.
        EXPECT_EQ(settings->getUserName(), QStringLiteral("13800000001"));
        EXPECT_TRUE(settings->getPassword().isEmpty());
        EXPECT_TRUE(settings->getLoginUserId().isEmpty());
        EXPECT_TRUE(settings->getLoginToken().isEmpty());
        // The logout has two stages: the SIP layer is logged out at the rejection, and
        // logoutCurrentCount follows once the alert's button is pressed.
        EXPECT_EQ(takeCalls(), QStringList { QStringLiteral("sipLogout") });

        const auto alerts = AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first()->message(), QStringLiteral("您的密码有错，请重新登录"));
        ASSERT_EQ(alerts.first()->numberOfButtons(), 1);
        EXPECT_EQ(alerts.first()->buttonTitleAtIndex(0), QStringLiteral("确定"));
        alerts.first()->dismissWithClickedButtonIndex(0);
        EXPECT_EQ(takeCalls(), QStringList { QStringLiteral("logoutCurrentCount") });
        // Objects released with deleteLater() wait for an event loop to destroy them. Flushing
        // them here keeps leftovers of the worker round out of the main-thread round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The same hook and number as in the rejection test, but here neither the alert nor even sipLogout
// may follow.
TEST_F(Lifecycle, RejectedPasswordWhileSignedOutChangesNothing)
{
    UserInfoManager::sharedInstance()->saveName(QStringLiteral("13800000001"), QStringLiteral(""));
    WebApiHooks::instance().presentLoginController(QStringLiteral("13800000001"));
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    EXPECT_TRUE(takeCalls().isEmpty());
}

TEST_F(Lifecycle, CellularCallWatchReportsEachArmedCallOnce)
{
    handOver();
    using Event = platform::Telephony::CallEvent;
    // One received notification: its object read as a bool, and its user info, which stays empty
    // for a call that never connected.
    struct Post
    {
        bool object;
        QVariantMap info;
    };
    QList<Post> posts;
    QObject context;
    platform::NotificationCenter::defaultCenter()->addObserver(
        &context, QStringLiteral("nfCallStateDialing003"), [&](const platform::Notification &n) {
            posts.append({ n.object.toBool(), n.userInfo });
        });
    auto *phone = platform::Telephony::instance();

    // Dialled and never connected: reported without user info, and the watch disarms itself.
    app->setShouldListenerSystemCalling(true);
    phone->injectCallEvent(Event::Dialing);
    phone->injectCallEvent(Event::Disconnected);
    // An ASSERT, because the next lines index into the list.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts.at(0).object);
    EXPECT_TRUE(posts.at(0).info.isEmpty());
    EXPECT_FALSE(app->shouldListenerSystemCalling());

    // Disarmed: a whole call goes by unreported.
    phone->injectCallEvent(Event::Dialing);
    phone->injectCallEvent(Event::Connected);
    phone->injectCallEvent(Event::Disconnected);
    EXPECT_EQ(posts.size(), 1);

    // Connected for 75 s, from another thread as the call centre reports it.
    clock.advance(1'700'000'000'000);
    app->setShouldListenerSystemCalling(true);
    // The thread is joined at once, so the events arrive in order. No event loop runs between the
    // last join() and the check below, so the post has to be made before injectCallEvent()
    // returns.
    std::thread([&] {
        phone->injectCallEvent(Event::Dialing);
        phone->injectCallEvent(Event::Connected);
    }).join();
    clock.advance(75'400);
    std::thread([&] { phone->injectCallEvent(Event::Disconnected); }).join();
    ASSERT_EQ(posts.size(), 2);
    // Both values are whole seconds although the clock counts milliseconds: the 75'400 ms of the
    // call are reported as 75, with the remaining 400 ms dropped.
    EXPECT_EQ(posts.at(1).info.value("callingTick").toLongLong(), 1'700'000'001LL);
    EXPECT_EQ(posts.at(1).info.value("seconds").toLongLong(), 75);
    EXPECT_EQ(app->systemCallingState(), 3);
    // The app's own tick is back at zero while the post still carries the old one, so the post has
    // to be filled in before the reset.
    EXPECT_EQ(app->callingTick(), 0);

    // Armed again but the last state is "ended": a stray disconnection posts nothing.
    app->setShouldListenerSystemCalling(true);
    phone->injectCallEvent(Event::Disconnected);
    EXPECT_EQ(posts.size(), 2);
}

TEST_F(Lifecycle, VolumeKeysStopTheRingingWithAn800msDebounce)
{
    handOver();
    bool callScreen = true;
    AppServices::instance().hasLiveCallScreen = [&] { return callScreen; };
    // Leaves the clock's starting point well behind, so that the first press, made without further
    // delay, is not taken for a repeat.
    clock.advance(10'000);
    auto *keys = platform::VolumeKeys::instance();
    ASSERT_TRUE(keys->isListening());

    struct Step
    {
        int advanceMs;
        bool stops;
    };
    // An ignored event does not move the debounce time, so 799 + 1 ms after the first one acts again.
    const Step steps[]
        = { { 0, true }, { 799, false }, { 1, true }, { 800, true }, { 10, false }, { 790, true } };
    for (const Step &s : steps) {
        clock.advance(s.advanceMs);
        keys->inject();
        EXPECT_EQ(takeCalls().size(), s.stops ? 1 : 0) << "after " << s.advanceMs << " ms";
    }

    // No call screen: the event still counts for the debounce but stops nothing.
    callScreen = false;
    clock.advance(800);
    keys->inject();
    callScreen = true;
    // This press comes at 3300 ms. Had the one at 3200 not counted, the last accepted press would
    // be the one at 2400, 900 ms back, and the ringing would stop.
    clock.advance(100);
    keys->inject();
    EXPECT_TRUE(takeCalls().isEmpty());
}

TEST_F(Lifecycle, BirthdayRedDotFollowsTodaysBirthdaysAndWhetherTheyWereSeen)
{
    int today = 0;
    // The hook reads today when it is called, so changing the variable in the loop is enough for
    // the next notification.
    AppServices::instance().todayBirthdayFriendCount = [&] { return today; };
    struct Case
    {
        int birthdays;
        // An invalid QVariant stands for a setting without a value.
        QVariant seen;
        int dot;
    };
    // The dot needs at least one birthday and a stored value other than "1". With one birthday, a
    // missing value, "0" and "2" all show it; without birthdays even "0" does not.
    const Case cases[]
        = { { 1, QVariant(), 1 }, { 1, "0", 1 }, { 1, "2", 1 }, { 1, "1", 0 }, { 0, "0", 0 }, { 3, "2", 1 } };
    auto *defaults = platform::UserDefaults::standard();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.birthdays);
        today = c.birthdays;
        defaults->setValue(QStringLiteral("HadReadBirthdayFriend"), c.seen);
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfBirthdayRedDotNotification"));
        // Read straight after the post, so the observer has to update the icon before
        // postNotification() returns.
        EXPECT_EQ(UserInfoManager::sharedInstance()->getBirthdayRedDotIcon(), c.dot);
    }
}

TEST_F(Lifecycle, BirthdayGreetingOnReturnShowsOnceWhileItPlays)
{
    handOver();
    int shown = 0;
    SessionHooks::instance().showFriendBirthdayTips = [&] { ++shown; };
    auto *defaults = platform::UserDefaults::standard();
    defaults->setValue(QStringLiteral("MsgReceivedShowBirAnima"), 1);
    AppLifecycle::instance()->setState(State::Background);
    AppLifecycle::instance()->setState(State::Active);
    EXPECT_EQ(shown, 1);
    // Showing the greeting uses up the request and sets BirthdayIsPlaying, which is what holds
    // back the next one.
    EXPECT_EQ(defaults->value(QStringLiteral("MsgReceivedShowBirAnima")).toInt(), 0);
    EXPECT_EQ(defaults->value(QStringLiteral("BirthdayIsPlaying")).toInt(), 1);

    // The request is made again, but BirthdayIsPlaying is still 1 because nothing here ends the
    // animation, so the count stays at one.
    defaults->setValue(QStringLiteral("MsgReceivedShowBirAnima"), 1);
    AppLifecycle::instance()->setState(State::Background);
    AppLifecycle::instance()->setState(State::Active);
    EXPECT_EQ(shown, 1);
}
