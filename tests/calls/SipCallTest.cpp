// Two user agents registered with the service, this process through the session manager and the
// call-control functions, the other a SIP peer process of its own: calls both ways, with every
// call event reaching the session manager's delegate and the ringing following the states.
#include <QScopeGuard>

#include <memory>

#include "calls/SoundPlay.h"
#include "calls/VibratePlayManager.h"
#include "platform/RingerSwitch.h"
#include "platform/SoundPlayer.h"
#include "platform/Vibrator.h"
#include "sip/CallNotice.h"
#include "support/GuiThreadViolations.h"
#include "support/SipPeerProcess.h"
#include "tests/calls/SipSessionFixture.h"

namespace {

class SipCall : public SipSessionFixture
{
protected:
    void SetUp() override
    {
        SipSessionFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto &hooks = PjSipObject::AlertHooks::instance();
        hooks.stopRinging = [this] { ++stopRingingCalls; };
        hooks.startVibrateAndPlaySound
            = [this](bool withSound) { alerts.append(withSound ? "ring+vibrate" : "vibrate"); };
        hooks.startIncomingCall
            = [this](const QString &user, const QString &name) { alerts.append("notify " + user + ' ' + name); };
        hooks.isApplicationActive = [this] { return active; };
        platform::NotificationCenter::defaultCenter()->addObserver(&observerContext,
            QStringLiteral("nfHideReplaceSystemDialView"),
            [this](const platform::Notification &) { ++hideDialPrompts; });
        ASSERT_TRUE(signInBesidePeer(QStringLiteral("100002")));
    }
    void TearDown() override
    {
        peer.reset();
        SipSessionFixture::TearDown();
    }
    bool waitState(int state)
    {
        return testutil::waitUntil(
            [&] { return !delegate.states.empty() && delegate.states.back() == state; });
    }

    QObject observerContext;
    bool active = true;
    int stopRingingCalls = 0;
    int hideDialPrompts = 0;
    QStringList alerts;
};

} // namespace

TEST_F(SipCall, OutgoingCallStatesReachTheDelegate)
{
    ASSERT_EQ(sipMakeCall(QStringLiteral("100002")), SUA_SUCCESS);
    EXPECT_EQ(peer->next("incoming").substr(0, 31), "incoming 100001 008613800000001");
    ASSERT_TRUE(waitState(7));
    EXPECT_EQ(stopRingingCalls, 0); // ringing leaves the sound alone
    peer->send("answer 200");
    ASSERT_TRUE(waitState(9));
    EXPECT_EQ(stopRingingCalls, 0);
    EXPECT_EQ(sipMakeCall(QStringLiteral("100002")), SUA_LINE_BUSY);

    peer->send("hangup");
    ASSERT_TRUE(waitState(10));
    EXPECT_TRUE(testutil::waitUntil([&] { return stopRingingCalls == 1; }));
    EXPECT_TRUE(alerts.isEmpty());
}

// A callee who signed out is not online: the call ends in that state (its screen reads "对方不在线"),
// not in an unexplained failure.
TEST_F(SipCall, ACallToASignedOutUserEndsOffline)
{
    peer.reset();
    ASSERT_TRUE(testutil::waitUntil([&] { return !sip.hasLiveBinding(QStringLiteral("100002")); }));
    ASSERT_EQ(sipMakeCall(QStringLiteral("100002")), SUA_SUCCESS);
    ASSERT_TRUE(waitState(3)); // CALL_STATE_CALLEE_OFF_LINE
    EXPECT_EQ(delegate.states, std::vector<int> { 3 });
    EXPECT_TRUE(testutil::waitUntil([&] { return !CPjsua::shareInstance()->isInCall(); }));
}

// In front the call rings and vibrates; behind, a local notification carries the ring.
TEST_F(SipCall, IncomingCallAlertsByApplicationStateAndIsAnsweredAndHungUp)
{
    const struct
    {
        bool active;
        QStringList alerts;
    } cases[] = {
        { true, { "ring+vibrate" } },
        { false, { "notify 100002 008613800000002", "vibrate" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.active);
        active = c.active;
        alerts.clear();
        delegate.incoming.clear();
        const int hides = hideDialPrompts;
        const int stops = stopRingingCalls;

        peer->send("call 100001");
        ASSERT_TRUE(testutil::waitUntil([&] { return !delegate.incoming.isEmpty(); }));
        EXPECT_TRUE(delegate.incoming.first().startsWith(QStringLiteral("100002 008613800000002 ")));
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(hideDialPrompts, hides + 1);

        ASSERT_EQ(sipAnswerCall(), SUA_SUCCESS);
        EXPECT_TRUE(testutil::waitUntil([&] { return stopRingingCalls == stops + 1; }));
        ASSERT_TRUE(waitState(9));
        EXPECT_EQ(peer->next("state 9"), "state 9 main");

        ASSERT_EQ(sipHangupCall(), SUA_SUCCESS);
        EXPECT_EQ(peer->next("state 10"), "state 10 main");
        ASSERT_TRUE(testutil::waitUntil([&] { return !CPjsua::shareInstance()->isInCall(); }));
    }
}

TEST_F(SipCall, RefusedIncomingCallEndsAtTheCaller)
{
    peer->send("call 100001");
    ASSERT_TRUE(testutil::waitUntil([&] { return !delegate.incoming.isEmpty(); }));
    ASSERT_EQ(sipRefuseCall(), SUA_SUCCESS);
    EXPECT_TRUE(testutil::waitUntil([&] { return stopRingingCalls == 1; }));
    const std::string state = peer->next("state");
    EXPECT_NE(state, "state 9 main");
    EXPECT_EQ(sipAnswerCall(), SUA_NO_CALL);
}

TEST_F(SipCall, MovingFromWifiTo3GDuringACallTellsTheDelegateAndKeepsTheCall)
{
    ASSERT_EQ(sipMakeCall(QStringLiteral("100002")), SUA_SUCCESS);
    ASSERT_TRUE(waitState(7));
    peer->send("answer 200");
    ASSERT_TRUE(waitState(9));

    // Announced from a worker, as the network monitor may: taken in on the GUI thread all the same.
    setNetwork(QStringLiteral("3g"));
    postReachabilityChange(true);
    EXPECT_EQ(delegate.wifiTo3G, 1);
    postReachabilityChange(); // the same type again is not reported
    EXPECT_EQ(delegate.wifiTo3G, 1);
    EXPECT_TRUE(CPjsua::shareInstance()->isInCall());
    EXPECT_EQ(delegate.states.back(), 9);
}

TEST_F(SipCall, NoticesByNameGoThroughTheWrappersFilter)
{
    ASSERT_EQ(sipMakeCall(QStringLiteral("100002")), SUA_SUCCESS);
    ASSERT_TRUE(waitState(7));
    peer->send("answer 200");
    ASSERT_TRUE(waitState(9));
    // The looping ringback, or a name the wrapper does not know, would never be stopped by a call
    // state: neither starts.
    const std::size_t started = sua_notices_started().size();
    sipPlayCallNoticeSound(QStringLiteral("ringback"));
    sipPlayCallNoticeSound(QStringLiteral("no_such_notice"));
    EXPECT_EQ(sua_notices_started().size(), started);
    EXPECT_EQ(sua_current_notice(), "");
    sipPlayCallNoticeSound(QStringLiteral("no_connect"));
    EXPECT_EQ(sua_notices_started().back(), "no_connect");
}

// The app's own ringing on a peer's call through the service: the ring (recorded) and the vibration
// start at the first probe and stop when the call is answered.
TEST_F(SipCall, APeersCallRingsAndVibratesUntilAnswered)
{
    platform::RecordingSoundPlayer sounds;
    platform::SoundPlayer::setInstance(&sounds);
    // The ringing's timers live on the fixture's clock: they go before it does.
    const auto restore = qScopeGuard([] {
        VibratePlayManager::resetForTesting();
        SoundPlay::resetForTesting();
        platform::Vibrator::instance()->resetForTesting();
        platform::SoundPlayer::setInstance(nullptr);
    });
    platform::RingerSwitch::instance()->setSilent(false);
    installRingingAlertHooks();

    peer->send("call 100001");
    ASSERT_TRUE(testutil::waitUntil([&] { return !delegate.incoming.isEmpty(); }));
    EXPECT_TRUE(VibratePlayManager::sharedInstance()->isVibrating());
    timers.advance(1200);
    EXPECT_EQ(sounds.names(), QStringList({ "ringing.wav" }));
    EXPECT_TRUE(SoundPlay::sharedInstance()->isRinging());
    EXPECT_EQ(platform::Vibrator::instance()->vibrationCount(), 1);

    // Answered on a worker, as the call screen does: the ringing is the GUI thread's and stops there.
    int answered = -1;
    const std::string violation = testutil::guiThreadViolationOnWorker([&] { answered = sipAnswerCall(); });
    EXPECT_EQ(violation, "");
    ASSERT_EQ(answered, SUA_SUCCESS);
    EXPECT_TRUE(testutil::waitUntil([] { return !SoundPlay::sharedInstance()->isRinging(); }));
    EXPECT_FALSE(VibratePlayManager::sharedInstance()->isVibrating());
    ASSERT_TRUE(waitState(9));
    timers.advance(5000);
    EXPECT_EQ(platform::Vibrator::instance()->vibrationCount(), 1);
    EXPECT_EQ(sounds.plays.size(), 1);
}
