// The two-party call screen with the real call-event hub in front of the session manager, against the
// in-process service and a SIP peer process: calls both ways with voice, refusals, every failure state,
// and the follow-ups its closing schedules on the test's clock.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <future>
#include <memory>
#include <thread>

#include "calls/CallingObject.h"
#include "calls/CallingUIHooks.h"
#include "calls/CallingUIView.h"
#include "calls/MediaQuietWatch.h"
#include "calls/PjSipObject.h"
#include "calls/ReplaceSystemDialAlertView.h"
#include "calls/conference/ZQConference.h"
#include "core/MyLog.h"
#include "core/WebApi.h"
#include "sip/CallState.h"
#include "sip/stack/pjmedia/CallStream.h"
#include "sip/stack/pjmedia/VoxlinSndCard.h"
#include "sip/stack/pjmedia/wav_file.h"
#include "sip/stack/pjsua-lib/pjsua_internal.h"
#include "sip/stack/pjsua-lib/pjsua_lock.h"
#include "support/DoubleClick.h"
#include "support/HostedScreen.h"
#include "support/PaintLog.h"
#include "support/Renders.h"
#include "support/SipPeerProcess.h"
#include "tests/calls/SipSessionFixture.h"
#include "tests/sip/AudioSignals.h"
#include "ui/AlertView.h"
#include "ui/ImageButton.h"
#include "ui/MainScreen.h"
#include "ui/ZuAlertView.h"

namespace {

constexpr int kRate = 16000;
const QString kCallerId = QStringLiteral("100002");
const QString kCallerNumber = QStringLiteral("13800000002");

// The session manager's events go to the hub, and are recorded on the way.
class HubTap : public RecordingSipDelegate
{
public:
    void IncomingCallNotify(const QString &user, const QString &name, const QString &callId) override
    {
        RecordingSipDelegate::IncomingCallNotify(user, name, callId);
        CallingObject::sharedInstance()->IncomingCallNotify(user, name, callId);
    }
    void CallStateNotify(int state) override
    {
        RecordingSipDelegate::CallStateNotify(state);
        CallingObject::sharedInstance()->CallStateNotify(state);
    }
    void groupP2PInvitedEnter(
        const QString &user, const QString &gid, const QString &sid, int status) override
    {
        RecordingSipDelegate::groupP2PInvitedEnter(user, gid, sid, status);
        CallingObject::sharedInstance()->groupP2PInvitedEnter(user, gid, sid, status);
    }
    void groupChatEnter(const QString &gid, const QString &sid) override
    {
        RecordingSipDelegate::groupChatEnter(gid, sid);
        CallingObject::sharedInstance()->groupChatEnter(gid, sid);
    }
};

class CallScreen : public SipSessionFixture
{
protected:
    void SetUp() override
    {
        SipSessionFixture::SetUp();
        if (HasFatalFailure())
            return;
        manager->setDelegate(&tap);
        // The app's window, which the call screen covers.
        host = std::make_unique<HostedScreen>(new ViewController, 0, HostedScreen::As::TabRoot);
        // The operate strip's group-call button reaches the open screen, as the app wires it.
        CallScreenHooks::instance().p2pGroupChatAction = [] {
            if (CallingUIView *open = CallingUIView::sharedInstance())
                open->p2pGroupChatAction();
        };
        auto &hooks = CallingUIHooks::instance();
        hooks.addCallRecord = [this](const CallRecord &row) { rows.push_back(row); };
        hooks.callRecordMessageIdExists = [this](const QString &id) {
            return std::any_of(
                rows.begin(), rows.end(), [&](const CallRecord &r) { return r.messageId == id; });
        };
        hooks.callRecordCountByNum = [this](const QString &number) {
            return int(std::count_if(
                rows.begin(), rows.end(), [&](const CallRecord &r) { return r.phone == number; }));
        };
        ASSERT_TRUE(signInBesidePeer(kCallerId));
    }
    void TearDown() override
    {
        if (CallingUIView *screen = CallingUIView::sharedInstance())
            screen->hideCallingUIView();
        // A prompt still up keeps its closed screen, whose timers run on this test's clock.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *prompt = qobject_cast<ReplaceSystemDialAlertView *>(w))
                prompt->deleteLater();
        peer.reset();
        CallingObject::shutDown();
        voxlin_snd_card_set_capture_file(std::string());
        voxlin_snd_card_set_playback_file(std::string());
        SipSessionFixture::TearDown();
    }

    static CallingUIView *screen() { return CallingUIView::sharedInstance(); }
    bool waitState(int state)
    {
        return testutil::waitUntil([&] { return !tap.states.empty() && tap.states.back() == state; });
    }
    bool waitClosed()
    {
        return testutil::waitUntil([] { return CallingUIView::sharedInstance() == nullptr; });
    }
    QString stateText() const { return screen()->callingView()->callingMidView()->callStatusText(); }
    ZuAlertView *hubAlert() const { return CallingObject::sharedInstance()->zuAlertView(); }
    void closeHubAlert()
    {
        if (ZuAlertView *alert = hubAlert())
            alert->hide();
        ASSERT_TRUE(settle([&] { return hubAlert() == nullptr; }));
    }
    // The peer's next call end: the first state after ringing and talking; "" when none came.
    std::string peerState()
    {
        for (;;) {
            const std::string line = peer->next("state");
            if (line.empty()
                || (line.rfind("state 1 ", 0) != 0 && line.rfind("state 7 ", 0) != 0
                    && line.rfind("state 9 ", 0) != 0))
                return line;
        }
    }
    // Whether the peer's call was answered before it ended.
    // Waits with the closed screens' deferred deletions run, as the app's event loop runs them.
    static bool settle(const std::function<bool()> &pred)
    {
        return testutil::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        });
    }
    bool waitRows(std::size_t count)
    {
        return settle([&] { return rows.size() == count; });
    }
    static void waitGone(const QPointer<CallingUIView> &closed)
    {
        ASSERT_TRUE(settle([&] { return closed.isNull(); }));
    }
    void dismissReplaceDialPrompt()
    {
        if (ReplaceSystemDialAlertView *prompt = replaceDialPrompt()) {
            prompt->hide();
            timers.advance(1000);
            ASSERT_TRUE(testutil::waitUntil([] { return replaceDialPrompt() == nullptr; }));
        }
    }

    // An outgoing call to the peer, answered; the talk clock at zero.
    void talkTo()
    {
        CallingUIView::startP2pCall(kCallerId, kCallerNumber, CallingUIView::kOutgoing);
        ASSERT_NE(screen(), nullptr);
        peer->next("incoming");
        peer->send("answer 200");
        ASSERT_TRUE(waitState(CALL_STATE_BUILT));
        ASSERT_TRUE(testutil::waitUntil(
            [] { return screen() && screen()->callingView()->callingMidView()->isSecondTimerRunning(); }));
    }
    // An incoming call from the peer, accepted by a click on the screen's accept button.
    void acceptFromPeer()
    {
        peer->send("call 100001");
        ASSERT_TRUE(testutil::waitUntil([] { return screen() != nullptr; }));
        QTest::mouseClick(screen()->callingView()->callingFootView()->acceptButton(), Qt::LeftButton);
        ASSERT_TRUE(waitState(CALL_STATE_BUILT));
        ASSERT_TRUE(testutil::waitUntil(
            [] { return screen() && screen()->callingView()->callingMidView()->isSecondTimerRunning(); }));
    }
    // Talk seconds on the test's clock, then the end button.
    void talkAndEnd(int seconds)
    {
        // The talk's media first: the app's clock runs far ahead of the stream here, and a call with no
        // stream after 30 s is ended as lost.
        ASSERT_TRUE(testutil::waitUntil([] { return sipMediaRxIdleMs() >= 0; }));
        for (int s = 0; s < seconds; ++s)
            timers.advance(1000);
        ASSERT_NE(screen(), nullptr);
        ASSERT_EQ(screen()->callingView()->getP2PCallSeconds(), seconds);
        QTest::mouseClick(screen()->callingView()->callingFootView()->endButton(), Qt::LeftButton);
        ASSERT_EQ(screen(), nullptr);
        EXPECT_EQ(peer->next("state 10"), "state 10 main");
    }
    // The texts of the progress overlay's messages on screen.
    static QStringList shownMessages()
    {
        QStringList texts;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *alert = qobject_cast<AlertView *>(w); alert && alert->isVisible())
                texts.append(alert->message());
        return texts;
    }
    static ReplaceSystemDialAlertView *replaceDialPrompt()
    {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *prompt = qobject_cast<ReplaceSystemDialAlertView *>(w); prompt && prompt->isVisible())
                return prompt;
        return nullptr;
    }

    HubTap tap;
    // Before the window: a screen still in it writes its call as the window goes.
    std::vector<CallRecord> rows;
    std::unique_ptr<HostedScreen> host;
};

std::string writeTone(const QString &dir, const char *name, double hz)
{
    const std::string path = (dir + u'/' + QString::fromLatin1(name)).toStdString();
    const audiotest::Samples tone = audiotest::tone(kRate, hz, 3.0, 8000);
    WavWriter w;
    EXPECT_TRUE(w.open(path, kRate));
    w.write(tone.data(), tone.size());
    return path;
}

// The main frequency of the last half second of a recording that carries sound: on a loaded machine the very
// last one may be a gap the jitter buffer filled, whose pitch is nobody's.
double lastSoundingHz(const WavData &d)
{
    const std::size_t window = kRate / 2;
    const std::size_t step = kRate / 8;
    double loudest = 0;
    for (std::size_t at = 0; at + window <= d.samples.size(); at += step)
        loudest = std::max(loudest, audiotest::rms(d.samples.data() + at, window));
    std::size_t at = d.samples.size() - window;
    while (at >= step && audiotest::rms(d.samples.data() + at, window) < loudest / 4)
        at -= step;
    return audiotest::dominantHz(d.samples.data() + at, window, kRate);
}

// What a recording is heard at once two seconds have come, waiting (up to 30 s) for the pitch expected: the
// call's notices come first, and on a loaded machine the voice after them later.
double heardHz(const std::string &path, double expected, double tolerance)
{
    const std::size_t want = 2 * kRate;
    double heard = 0;
    testutil::waitUntil(
        [&] {
            WavData d;
            if (!wav_read(path, &d) || d.samples.size() < want)
                return false;
            heard = lastSoundingHz(d);
            return std::abs(heard - expected) <= tolerance;
        },
        30000);
    return heard;
}

} // namespace

TEST_F(CallScreen, OutgoingCallRingsIsAnsweredCarriesVoiceBothWaysAndEnds)
{
    QTemporaryDir dir;
    voxlin_snd_card_set_capture_file(writeTone(dir.path(), "here.wav", 440));
    const std::string heardHere = (dir.path() + QStringLiteral("/heard-here.wav")).toStdString();
    const std::string heardThere = (dir.path() + QStringLiteral("/heard-there.wav")).toStdString();
    ASSERT_TRUE(voxlin_snd_card_set_playback_file(heardHere));
    peer->send("mic " + writeTone(dir.path(), "there.wav", 1000));
    peer->send("record " + heardThere);

    CallingUIView::startP2pCall(kCallerId, kCallerNumber, CallingUIView::kOutgoing);
    ASSERT_NE(screen(), nullptr);
    EXPECT_TRUE(screen()->isVisible());
    EXPECT_EQ(stateText(), QStringLiteral("正在呼叫..."));
    renderWidget(host->window(), QStringLiteral("call-screen-outgoing"));
    EXPECT_EQ(peer->next("incoming").substr(0, 15), "incoming 100001");
    EXPECT_EQ(UserInfoManager::sharedInstance()->getRetryVoxLinId(), kCallerId);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getCallerNum(), kCallerNumber);

    ASSERT_TRUE(waitState(CALL_STATE_RINGING));
    ASSERT_TRUE(testutil::waitUntil([&] { return stateText() == QStringLiteral("正在振铃..."); }));
    renderWidget(host->window(), QStringLiteral("call-screen-ringing"));

    peer->send("answer 200");
    ASSERT_TRUE(waitState(CALL_STATE_BUILT));
    ASSERT_TRUE(testutil::waitUntil([&] { return stateText() == QStringLiteral("00:00:00"); }));
    timers.advance(1000);
    EXPECT_EQ(stateText(), QStringLiteral("00:00:01"));
    renderWidget(host->window(), QStringLiteral("call-screen-talking"));

    EXPECT_NEAR(heardHz(heardHere, 1000, 60), 1000, 60);
    EXPECT_NEAR(heardHz(heardThere, 440, 40), 440, 40);

    // The connection check that falls due while talking leaves the call alone.
    timers.advance(CallingUIView::kConnectionCheckMs);
    ASSERT_NE(screen(), nullptr);
    peer->send("hangup");
    ASSERT_TRUE(waitState(CALL_STATE_END));
    ASSERT_TRUE(waitClosed());
    // A talk past the holding time keeps the closed screen for its delayed prompt; then the row.
    timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
    ASSERT_TRUE(waitRows(1));
    EXPECT_EQ(rows[0].callType, 6205);
    EXPECT_EQ(rows[0].phone, kCallerNumber);
    EXPECT_EQ(rows[0].seconds, 21);
    EXPECT_EQ(rows[0].messageId, QString());
    EXPECT_EQ(hubAlert(), nullptr);
}

TEST_F(CallScreen, IncomingCallIsShownAcceptedByAClickAndEndedHere)
{
    peer->send("call 100001");
    ASSERT_TRUE(testutil::waitUntil([] { return screen() != nullptr; }));
    ASSERT_EQ(tap.incoming.size(), 1);
    const QString callId = tap.incoming.first().section(u' ', 2);
    EXPECT_EQ(screen()->callDir(), CallingUIView::kIncoming);
    EXPECT_EQ(screen()->callId(), callId);
    EXPECT_EQ(stateText(), QStringLiteral("正在呼叫您..."));
    EXPECT_TRUE(screen()->callingView()->callingFootView()->acceptButton()->isVisible());
    renderWidget(host->window(), QStringLiteral("call-screen-incoming"));
    // The call screen covers the whole window, its texts and buttons whole and in reach.
    EXPECT_EQ(host->inWindow(screen()), host->window()->rect());
    EXPECT_EQ(describeFaults(host->faults()), "");
    // While it rings, its pulse repaints the call screen only, never the window under it.
    {
        PaintLog ringing(host->window());
        ringing.frame();
        ringing.paints.clear();
        for (int ms = 0; ms < CallingMidView::kPulseMs; ++ms) {
            timers.advance(1);
            ringing.frame();
        }
        EXPECT_GT(ringing.paintsOf(screen()->callingView()->callingMidView()->headBackground()), 0);
        EXPECT_EQ(ringing.notWithin(screen()), "");
    }

    QTest::mouseClick(screen()->callingView()->callingFootView()->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(peer->next("state 9"), "state 9 main");
    ASSERT_TRUE(waitState(CALL_STATE_BUILT));
    // The screen starts its talk clock when it hears of the talk, a turn of the event loop after the hub.
    ASSERT_TRUE(testutil::waitUntil([] { return screen()->callingView()->callingMidView()->isSecondTimerRunning(); }));
    timers.advance(1000);
    timers.advance(1000);
    QTest::mouseClick(screen()->callingView()->callingFootView()->endButton(), Qt::LeftButton);
    EXPECT_EQ(peer->next("state 10"), "state 10 main");
    EXPECT_EQ(screen(), nullptr);
    timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
    ASSERT_TRUE(waitRows(1));
    EXPECT_EQ(rows[0].callType, 6204);
    EXPECT_EQ(rows[0].seconds, 2);
    EXPECT_EQ(rows[0].messageId, callId);
}

// A refused call is handed on once; a second screen for the same Call-ID adds no second row.
TEST_F(CallScreen, RefusedIncomingCallWritesOneRowPerCallId)
{
    peer->send("call 100001");
    ASSERT_TRUE(testutil::waitUntil([] { return screen() != nullptr; }));
    const QString callId = screen()->callId();
    QTest::mouseClick(screen()->callingView()->callingFootView()->refuseButton(), Qt::LeftButton);
    EXPECT_EQ(screen(), nullptr);
    EXPECT_NE(peerState(), "state 9 main");
    ASSERT_TRUE(waitRows(1));
    EXPECT_EQ(rows[0].callType, 6204);
    EXPECT_EQ(rows[0].seconds, 0);
    EXPECT_EQ(rows[0].messageId, callId);

    CallingUIView::startP2pCall(kCallerId, kCallerNumber, CallingUIView::kIncoming, callId);
    const QPointer<CallingUIView> second = screen();
    ASSERT_NE(second, nullptr);
    second->refuseAction();
    waitGone(second);
    EXPECT_EQ(rows.size(), 1u);
}

// The answers of the desktop's incoming-call notice reach the ringing call as the screen's own
// buttons do: 接听 answers it, 拒绝 refuses it, and a second answer from a notice that is out of date
// (the call answered or gone) does nothing.
TEST_F(CallScreen, TheNoticesAnswersAnswerOrRefuseTheRingingCallOnce)
{
    const struct
    {
        const char *label;
        void (*answer)();
        void (*lateAnswer)();
        bool talks;
    } cases[] = {
        { "接听", &CallingUIView::onAutoAccept, &CallingUIView::onAutoRefuse, true },
        { "拒绝", &CallingUIView::onAutoRefuse, &CallingUIView::onAutoAccept, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        peer->send("call 100001");
        ASSERT_TRUE(testutil::waitUntil([] { return screen() != nullptr; }));
        c.answer();
        if (c.talks) {
            EXPECT_EQ(peer->next("state 9"), "state 9 main");
            ASSERT_TRUE(waitState(CALL_STATE_BUILT));
        } else {
            EXPECT_EQ(screen(), nullptr);
            EXPECT_NE(peerState(), "state 9 main");
        }
        c.lateAnswer();
        EXPECT_EQ(screen() != nullptr, c.talks);
        if (c.talks) {
            QTest::mouseClick(screen()->callingView()->callingFootView()->endButton(), Qt::LeftButton);
            EXPECT_EQ(peer->next("state 10"), "state 10 main");
        }
        timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
        dismissReplaceDialPrompt();
    }
}

// A double click on 接听: the first click answers and the hang-up button takes the answer button's
// place; the second click, landing on it within the double-click interval, does not end the call.
TEST_F(CallScreen, ADoubleClickOnTheAnswerButtonAnswersAndKeepsTheCall)
{
    peer->send("call 100001");
    ASSERT_TRUE(testutil::waitUntil([] { return screen() != nullptr; }));
    CallingFootView *foot = screen()->callingView()->callingFootView();
    QWidget *window = screen()->window();
    const QPoint spot = foot->acceptButton()->mapTo(window, foot->acceptButton()->rect().center());
    const auto [first, second] = testutil::clickTwiceAt(window, spot, 150);
    EXPECT_EQ(first, foot->acceptButton());
    EXPECT_EQ(second, foot->endButton()) << "the hang-up button did not take the answer button's place";
    ASSERT_NE(screen(), nullptr) << "the second click hung up";
    EXPECT_EQ(peer->next("state 9"), "state 9 main");
    ASSERT_TRUE(waitState(CALL_STATE_BUILT));
    // A deliberate click later on ends it.
    QTest::mouseClick(foot->endButton(), Qt::LeftButton);
    EXPECT_EQ(peer->next("state 10"), "state 10 main");
    EXPECT_EQ(screen(), nullptr);
}

// What a closed screen does on its way out (the extra hang-up of its destructor) and every call
// control after the session manager was torn down reach no stack, and set none up again: a stack set
// up then would run on whatever clock and account it found.
TEST_F(CallScreen, NothingAfterTheTearDownSetsTheStackUpAgain)
{
    talkTo();
    const QPointer<CallingUIView> closing = screen();
    QTest::mouseClick(screen()->callingView()->callingFootView()->endButton(), Qt::LeftButton);
    EXPECT_EQ(peer->next("state 10"), "state 10 main");
    ASSERT_FALSE(closing.isNull()) << "the closed screen is to go after the tear-down";
    sipUninit();
    ASSERT_FALSE(pjsua_is_created());
    const struct
    {
        const char *label;
        std::function<void()> act;
    } cases[] = {
        { "the closed screen goes", [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); } },
        { "hang-up", [] { sipHangupCall(); } },
        { "answer", [] { sipAnswerCall(); } },
        { "refuse", [] { sipRefuseCall(); } },
        { "loudspeaker", [] { sipSetSpeakerOn(true); } },
        { "mute", [] { sipSetMicMute(true); } },
        { "quiet time", [] { sipMediaRxIdleMs(); } },
        { "notice sound", [] { sipPlayCallNoticeSound(QStringLiteral("no_connect")); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        c.act();
        EXPECT_FALSE(pjsua_is_created());
    }
    EXPECT_TRUE(closing.isNull());
}

// Each failure state raises the hub's alert with its message and closes the screen with a hang-up;
// the alert stays.
TEST_F(CallScreen, EveryFailureStateRaisesItsAlertAndCloses)
{
    const struct
    {
        int state;
        const char *message;
    } cases[] = {
        { CALL_STATE_SERVER_BUSY, "服务器忙" },
        { CALL_STATE_CALLEE_OFF_LINE, "对方网络不畅通，暂时不在线" },
        { CALL_STATE_CALLEE_CANNOT_CONNECT, "对方网络不稳定，暂时无法接通" },
        { CALL_STATE_CALLEE_BUSY, "对方正忙" },
        { CALL_STATE_CALLEE_REFUSED, "对方正忙" },
        { CALL_STATE_CALLEE_NO_RESPONSE, "对方无应答" },
        { CALL_STATE_REFUSED_BY_CLIENT_CONF, "对方网络不畅通，暂时不在线" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        CallingUIView::startP2pCall(kCallerId, kCallerNumber, CallingUIView::kOutgoing);
        ASSERT_NE(screen(), nullptr);
        peer->next("incoming");
        ASSERT_TRUE(waitState(CALL_STATE_RINGING));
        // The state as the session manager hands it on.
        manager->delegate()->CallStateNotify(c.state);
        ASSERT_TRUE(waitClosed());
        ASSERT_NE(hubAlert(), nullptr);
        EXPECT_EQ(hubAlert()->message(), QString::fromUtf8(c.message));
        if (c.state == CALL_STATE_CALLEE_BUSY) {
            timers.advance(1000); // the alert's bounce
            renderWidget(host->window(), QStringLiteral("call-screen-failure-alert"));
        }
        // The close hung up: the peer's call ended.
        EXPECT_FALSE(peerState().empty());
        closeHubAlert();
    }
}

// The same alerts from real failures: a peer that answers busy, a call
// that could not be placed, and one that nobody reached within the connection check.
TEST_F(CallScreen, RealFailuresRaiseTheirAlerts)
{
    CallingUIView::startP2pCall(kCallerId, kCallerNumber, CallingUIView::kOutgoing);
    peer->next("incoming");
    peer->send("answer 486");
    ASSERT_TRUE(waitClosed());
    ASSERT_NE(hubAlert(), nullptr);
    EXPECT_EQ(hubAlert()->message(), QStringLiteral("对方正忙"));
    closeHubAlert();

    // No user id known for the number: no SIP call; the check ends it 20 s later.
    CallingUIView::startP2pCall(QString(), QStringLiteral("13900000009"), CallingUIView::kOutgoing);
    ASSERT_NE(screen(), nullptr);
    timers.advance(CallingUIView::kConnectionCheckMs - 1);
    EXPECT_NE(screen(), nullptr);
    EXPECT_EQ(hubAlert(), nullptr);
    timers.advance(1);
    EXPECT_EQ(screen(), nullptr);
    ASSERT_NE(hubAlert(), nullptr);
    EXPECT_EQ(hubAlert()->message(), QStringLiteral("对方网络不稳定，暂时无法接通"));
    closeHubAlert();

    // Not registered any more: placing the call fails at once.
    sipLogout();
    ASSERT_TRUE(testutil::waitUntil([] { return !CPjsua::shareInstance()->isUserRegistered(); }));
    CallingUIView::startP2pCall(kCallerId, kCallerNumber, CallingUIView::kOutgoing);
    ASSERT_TRUE(waitClosed());
    ASSERT_NE(hubAlert(), nullptr);
    EXPECT_EQ(hubAlert()->message(), QStringLiteral("网络连接异常，请检查您的网络或者重启软件"));
}

// The money-saved notice after an outgoing call longer than the holding time: whole minutes rounded
// up, at the configured price or 0.2 without one; never for an incoming call.
TEST_F(CallScreen, MoneySavedNoticeByTalkTimeAndPrice)
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveHoldingTime(60);
    platform::UserDefaults::standard()->setValue(
        QStringLiteral("CURRENTDIALVIEW"), QStringLiteral("DialController"));
    QVariantList notices;
    QObject context;
    platform::NotificationCenter::defaultCenter()->addObserver(&context,
        QStringLiteral("nfPlaySaveMoneyAnimationForDialController"),
        [&](const platform::Notification &n) { notices.append(n.object); });
    const struct
    {
        int dir;
        int seconds;
        double price;
        int minutes; // 0: no notice
        double money;
    } cases[] = {
        { CallingUIView::kOutgoing, 60, 0, 0, 0 },
        { CallingUIView::kOutgoing, 61, 0, 2, 0.4 },
        { CallingUIView::kOutgoing, 61, 0.15, 2, 0.3 },
        { CallingUIView::kIncoming, 61, 0.15, 0, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        notices.clear();
        settings->saveAMinuteSpendMoney(c.price);
        if (c.dir == CallingUIView::kOutgoing)
            talkTo();
        else
            acceptFromPeer();
        talkAndEnd(c.seconds);
        if (c.minutes == 0) {
            EXPECT_TRUE(notices.isEmpty());
            continue;
        }
        ASSERT_EQ(notices.size(), 1);
        const QVariantMap notice = notices.first().toMap();
        EXPECT_EQ(notice.value(QStringLiteral("time")).toInt(), c.minutes);
        EXPECT_NEAR(notice.value(QStringLiteral("money")).toDouble(), c.money, 1e-6);
        timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
        dismissReplaceDialPrompt();
    }
}

// The replace-dial prompt: counted per call that talked (to 3 at most), shown from the third, at once
// for a talk shorter than the holding time and 7.5 s later otherwise; not after a call that never
// connected, nor once the user ticked "不再提示".
TEST_F(CallScreen, ReplaceDialPromptCountAndTiming)
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveHoldingTime(60);
    const struct
    {
        int seconds;
        int countAfter;
        bool atOnce;
        bool later;
    } cases[] = {
        { 1, 1, false, false },
        { 0, 1, false, false },
        { 1, 2, false, false },
        { 59, 3, true, false },
        { 60, 3, false, true },
        { 61, 3, false, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        talkTo();
        talkAndEnd(c.seconds);
        EXPECT_EQ(settings->inComingAndOutGoingCount(), c.countAfter);
        ReplaceSystemDialAlertView *prompt = replaceDialPrompt();
        EXPECT_EQ(prompt != nullptr, c.atOnce);
        if (!prompt) {
            timers.advance(CallingUIView::kReplaceDialPromptDelayMs - 1);
            EXPECT_EQ(replaceDialPrompt(), nullptr);
            timers.advance(1);
            prompt = replaceDialPrompt();
            EXPECT_EQ(prompt != nullptr, c.later);
        }
        if (prompt && c.seconds == 59)
            renderWidget(prompt, QStringLiteral("call-screen-replace-dial-prompt"));
        dismissReplaceDialPrompt();
    }
    settings->setHideInComingAndOutGoingDialog(true);
    talkTo();
    talkAndEnd(5);
    timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
    EXPECT_EQ(replaceDialPrompt(), nullptr);
}

// A talk of the invite interval asks to invite friends: 7 s later after a money-saved notice, at once
// otherwise; the replace-dial prompt is not shown then.
TEST_F(CallScreen, InvitePromptAfterAFiveMinuteTalk)
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveHoldingTime(60);
    settings->setInComingAndOutGoingCount(3);
    const QString invite = QStringLiteral("觉得Voxlin好用，就邀请更多朋友加入Voxlin吧！方便别人也方便自己");

    acceptFromPeer();
    talkAndEnd(300);
    ASSERT_NE(hubAlert(), nullptr);
    EXPECT_EQ(hubAlert()->message(), invite);
    closeHubAlert();

    talkTo();
    talkAndEnd(299);
    EXPECT_EQ(hubAlert(), nullptr);
    timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
    ASSERT_NE(replaceDialPrompt(), nullptr);
    dismissReplaceDialPrompt();

    talkTo();
    talkAndEnd(300);
    EXPECT_EQ(hubAlert(), nullptr);
    timers.advance(CallingObject::kInviteDelayMs - 1);
    EXPECT_EQ(hubAlert(), nullptr);
    timers.advance(1);
    ASSERT_NE(hubAlert(), nullptr);
    EXPECT_EQ(hubAlert()->message(), invite);
    EXPECT_EQ(replaceDialPrompt(), nullptr);
}

// After a failure alert is dismissed, the add-to-contacts prompt comes when the history holds more
// than 4 rows of the number, once per number.
TEST_F(CallScreen, AddToContactsPromptAtFiveHistoryRows)
{
    const QString prompt = QStringLiteral("他还不是您的联系人，为方便以后联络，把他加入联系人？");
    QStringList alerted;
    CallingObjectHooks::instance().callAlertExistsByNum
        = [&](const QString &n) { return alerted.contains(n); };
    CallingObjectHooks::instance().addCallAlert = [&](const QString &n) { alerted.append(n); };
    const struct
    {
        int earlierRows;
        bool prompted;
    } cases[] = { { 3, false }, { 4, true }, { 5, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.earlierRows);
        rows.clear();
        for (int i = 0; i < c.earlierRows; ++i)
            rows.push_back(CallRecord { 0, 0, kCallerNumber, 6205, QString(), 0, QString() });
        CallingUIView::startP2pCall(kCallerId, kCallerNumber, CallingUIView::kOutgoing);
        peer->next("incoming");
        peer->send("answer 486");
        ASSERT_TRUE(waitClosed());
        // The closed screen's row is the fifth when four came before.
        ASSERT_TRUE(waitRows(std::size_t(c.earlierRows + 1)));
        ASSERT_NE(hubAlert(), nullptr);
        QTest::mouseClick(hubAlert()->cancelButton(), Qt::LeftButton);
        const bool prompted
            = testutil::waitUntil([&] { return hubAlert() && hubAlert()->message() == prompt; }, 300);
        EXPECT_EQ(prompted, c.prompted);
        closeHubAlert();
    }
}

// A closed screen leaves its slot at once: while it waits for its delayed prompt a new call starts,
// and its extra hang-up at the end does not touch the new call.
TEST_F(CallScreen, AClosedScreenNeitherBlocksNorEndsTheNextCall)
{
    UserInfoManager::sharedInstance()->saveHoldingTime(60);
    talkTo();
    talkAndEnd(61);
    // The old screen waits for its 7.5 s prompt, out of the slot.
    EXPECT_EQ(screen(), nullptr);
    EXPECT_TRUE(rows.empty());
    peer->send("call 100001");
    ASSERT_TRUE(testutil::waitUntil([] { return screen() != nullptr; }));
    timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
    ASSERT_TRUE(waitRows(1));
    ASSERT_NE(screen(), nullptr);
    QTest::mouseClick(screen()->callingView()->callingFootView()->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(peer->next("state 9"), "state 9 main");
}

// The group-call button asks the service whether the peer's client can join: a peer too old keeps the
// two-party call ("对方版本过低", the button back); otherwise the call moves into a room and the screen
// ends into the group-call screen without a hang-up of its own.
TEST_F(CallScreen, TheGroupTurnByThePeersClientVersion)
{
    server.setSipSide({ [this](const QString &user) { return sip.groupCapable(user); },
        [this](const QString &user, const QJsonObject &command) { return sip.pushCommand(user, command); } });
    peer->send("conf attach");
    ASSERT_EQ(peer->next("result conf-attach"), "result conf-attach 0");
    CallingUIHooks::instance().judgeEnableP2P2GroupChat
        = [this](const QString &peerId, const QString &type, const QString &callId,
              const std::function<void(int, const QVariantMap &)> &done) {
              const QJsonObject reply = QJsonDocument::fromJson(
                  apiGetRequest(server.baseUrl() + "/cluster/get_userversion.php?userid=" + peerId
                          + "&type=" + type + "&callid=" + callId,
                      5)
                      .toUtf8())
                                            .object();
              done(reply.value("errno").toInt(-1), reply.toVariantMap());
          };
    // The group tab hands out the session id (installed by the app).
    CallingUIHooks::instance().groupChatSessionID
        = [](const QString &caller, const QString &) { return QStringLiteral("meet_%1_4242").arg(caller); };
    QStringList groupScreens;
    CallingObjectHooks::instance().startGroupChat
        = [&](const QString &caller, const QString &, const QString &sid, int dir, const QStringList &users,
              bool fromP2p) {
              groupScreens.append(QStringLiteral("%1 %2 %3 %4 %5")
                                      .arg(caller, sid.section(u'_', 0, 1))
                                      .arg(dir)
                                      .arg(users.join(u','))
                                      .arg(fromP2p));
          };
    auto unhook = qScopeGuard([this] {
        CallingUIHooks::instance().groupChatSessionID = nullptr;
        server.setSipSide({});
    });
    auto groupButton
        = [] { return screen()->callingView()->callingOperateView()->groupChatButton()->buttonView(); };
    auto tip = [] { return screen()->callingView()->callingMidView()->p2p2GroupChatLabel()->text(); };

    sip.rooms().setMinClientVersion("2.0");
    talkTo();
    ASSERT_TRUE(groupButton()->isEnabled());
    QTest::mouseClick(groupButton(), Qt::LeftButton);
    EXPECT_TRUE(shownMessages().contains(QStringLiteral("对方版本过低")));
    EXPECT_TRUE(groupButton()->isEnabled());
    EXPECT_EQ(tip(), QString());
    EXPECT_FALSE(screen()->isP2P2GroupChating());

    sip.rooms().setMinClientVersion("");
    QTest::mouseClick(groupButton(), Qt::LeftButton);
    EXPECT_FALSE(groupButton()->isEnabled());
    EXPECT_EQ(tip(), QStringLiteral("正在转群聊..."));
    ASSERT_TRUE(screen()->isP2P2GroupChating());
    const QPointer<CallingUIView> turning = screen();
    // The room is called a moment after the service took the switch request, on the app's timers: the
    // clock moves once that wait has begun, not again and again while the real exchange is slow (other
    // waits on the same clock would run out).
    ASSERT_TRUE(testutil::waitUntil([] {
        const ZQConference *zq = PjSipObject::sharedInstance()->getZQObject();
        return zq && zq->isWaitingToEnterRoom();
    }));
    // What the layer reported before the two-party call was hung up is already queued; it reaches the
    // engine before the real half-second wait runs out, so it does here before the clock moves.
    QCoreApplication::sendPostedEvents();
    timers.advance(ZQConference::kEnteringDelayMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return !groupScreens.isEmpty(); }));
    EXPECT_EQ(groupScreens, QStringList { "100002 meet_100001 1 100001,100002 1" });
    EXPECT_EQ(screen(), nullptr);
    waitGone(turning);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].callType, 6205);
    // The peer is called into the room and joins it.
    const std::string entered = peer->next("conf p2p", 30000);
    EXPECT_EQ(entered.substr(0, 25), "conf p2p 100001 - meet_10");
    EXPECT_NE(entered.find("meet_100001_4242"), std::string::npos) << entered;
}

// A call that ends before its screen has opened (the screen opens a turn after the call's report): the
// screen that then opens takes the end too and closes, the call is in the history as missed, and
// nothing is left ringing. The hub's own order of reports, and a peer that calls and cancels at once.
TEST_F(CallScreen, ACallThatEndsBeforeItsScreenOpensLeavesNoScreen)
{
    const struct
    {
        const char *label;
        int state;
    } cases[] = {
        { "ended", CALL_STATE_END },
        { "failed", CALL_STATE_FAILED_WITH_OTHER_ERR },
    };
    auto *hub = CallingObject::sharedInstance();
    std::size_t written = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString callId = QStringLiteral("gone-%1").arg(c.state);
        hub->IncomingCallNotify(kCallerId, QStringLiteral("0086") + kCallerNumber, callId);
        hub->CallStateNotify(c.state);
        ASSERT_EQ(screen(), nullptr); // not open yet
        ASSERT_TRUE(waitRows(++written));
        EXPECT_EQ(screen(), nullptr);
        EXPECT_EQ(rows.back().messageId, callId);
        EXPECT_EQ(rows.back().callType, 6204);
        EXPECT_EQ(rows.back().seconds, 0);
    }

    peer->send("call 100001");
    peer->send("hangup");
    ASSERT_TRUE(waitRows(++written));
    EXPECT_TRUE(settle([] { return screen() == nullptr; }));
    EXPECT_EQ(rows.back().seconds, 0);
    EXPECT_EQ(hubAlert(), nullptr);
}

// An incoming call while the replace-dial prompt is up: the call's arrival sends the prompt away, and
// the call screen, which belongs to the main window under the prompt, rings on after it has gone;
// nothing is written before the call ends.
TEST_F(CallScreen, AnIncomingCallOutlivesTheReplaceDialPromptItArrivedUnder)
{
    QPointer<ReplaceSystemDialAlertView> prompt = ReplaceSystemDialAlertView::presentOver(host->window());
    ASSERT_NE(prompt, nullptr);
    // The prompt lies in the main window: the key window stays the main window.
    EXPECT_EQ(prompt->window(), host->window());
    // Activation reaches the window through the event loop, later on a loaded machine.
    EXPECT_TRUE(testutil::waitUntil([&] { return MainScreen::keyWindow() == host->window(); }));

    peer->send("call 100001");
    ASSERT_TRUE(testutil::waitUntil([] { return screen() != nullptr; }));
    const QPointer<CallingUIView> ringing = screen();
    EXPECT_EQ(ringing->window(), host->window());
    timers.advance(1000); // the prompt's way out
    ASSERT_TRUE(settle([&] { return prompt.isNull(); }));
    ASSERT_FALSE(ringing.isNull());
    EXPECT_EQ(screen(), ringing.data());
    EXPECT_TRUE(ringing->isVisible());
    EXPECT_EQ(stateText(), QStringLiteral("正在呼叫您..."));
    EXPECT_TRUE(ringing->callingView()->callingFootView()->acceptButton()->isVisible());
    EXPECT_TRUE(rows.empty());

    QTest::mouseClick(ringing->callingView()->callingFootView()->acceptButton(), Qt::LeftButton);
    ASSERT_TRUE(waitState(CALL_STATE_BUILT));
    ASSERT_TRUE(testutil::waitUntil([&] { return ringing->callingView()->callingMidView()->isSecondTimerRunning(); }));
    timers.advance(1000);
    QTest::mouseClick(ringing->callingView()->callingFootView()->endButton(), Qt::LeftButton);
    EXPECT_EQ(peer->next("state 10"), "state 10 main");
    timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
    ASSERT_TRUE(waitRows(1));
    EXPECT_EQ(rows[0].seconds, 1);
    EXPECT_EQ(rows[0].callType, 6204);
}

// A talk that hears nothing at all for 30 s (no voice and no reports: the peer stopped dead) ends on
// this side as a call that cannot get through: the failure text and alert, a hang-up, the history
// row. Voice, or the reports alone that keep coming through silence suppression, keep it however long.
TEST_F(CallScreen, ATalkThatHearsNothingFor30SecondsEndsHere)
{
    const struct
    {
        const char *label;
        const char *vad;
    } cases[] = {
        { "voice", "vad 0" },
        { "silence suppressed: reports only", "vad 1" },
    };
    // The quiet time runs on the stack's clock, the looks at it on the app's timers.
    auto quietFor = [this](long long ms) { stackClock.set(stackClock.nowMs() + ms); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        peer->send(c.vad);
        EXPECT_EQ(peer->next("result vad"), "result vad 0");
        talkTo();
        for (int i = 0; i < 3; ++i) {
            quietFor(MediaQuietWatch::kQuietLimitMs);
            // Heard again since.
            ASSERT_TRUE(testutil::waitUntil(
                [] {
                    const long long quiet = sipMediaRxIdleMs();
                    return quiet >= 0 && quiet < MediaQuietWatch::kQuietLimitMs;
                },
                60000));
            timers.advance(MediaQuietWatch::kLookMs);
            ASSERT_NE(screen(), nullptr);
        }
        QTest::mouseClick(screen()->callingView()->callingFootView()->endButton(), Qt::LeftButton);
        EXPECT_EQ(peer->next("state 10"), "state 10 main");
        timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
        dismissReplaceDialPrompt();
    }
    peer->send("vad 0");
    ASSERT_TRUE(waitRows(std::size(cases)));
    rows.clear();

    // Five seconds of talk, then the peer stops dead; both clocks run together from here. The call
    // ends once it has heard nothing for 30 s, and its talk time ends where the media stopped: the
    // quiet seconds are not talk.
    constexpr int kTalked = 5;
    talkTo();
    for (int s = 0; s < kTalked; ++s) {
        quietFor(1000);
        // Heard again at the new time.
        ASSERT_TRUE(testutil::waitUntil([] { return sipMediaRxIdleMs() == 0; }));
        timers.advance(1000);
    }
    const pid_t pid = pid_t(peer->processId());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    int looks = 0;
    while (screen() && looks < 2 * MediaQuietWatch::kQuietLimitMs / 1000) {
        quietFor(MediaQuietWatch::kLookMs);
        const long long quiet = sipMediaRxIdleMs();
        timers.advance(MediaQuietWatch::kLookMs);
        ++looks;
        if (!screen())
            EXPECT_GE(quiet, MediaQuietWatch::kQuietLimitMs);
    }
    ASSERT_EQ(screen(), nullptr) << "still talking after " << looks << " looks";
    EXPECT_GE(looks, MediaQuietWatch::kQuietLimitMs / 1000);
    ASSERT_NE(hubAlert(), nullptr);
    EXPECT_EQ(hubAlert()->message(), QStringLiteral("对方网络不稳定，暂时无法接通"));
    EXPECT_EQ(CallingObject::sharedInstance()->zuAlertTag(), CallingObject::kFailureTag);
    resume.dismiss();
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    // The hang-up reaches the peer once it runs again.
    EXPECT_EQ(peerState(), "state 10 main");
    timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
    ASSERT_TRUE(waitRows(1));
    EXPECT_EQ(rows[0].callType, 6205);
    // Packets still on their way when the peer stopped may land a look late.
    EXPECT_NEAR(rows[0].seconds, kTalked, 1) << "after " << looks << " looks";
    dismissReplaceDialPrompt();
    closeHubAlert();
}

// A talk whose stream is not running (it never started, or it stopped) hears nothing either: it ends
// after the same 30 s, as a call that cannot get through, with no talk time.
TEST_F(CallScreen, ATalkWithoutARunningStreamEndsAfter30Seconds)
{
    talkTo();
    {
        PjsuaLockGuard guard;
        PjsuaCall &call = pjsua_state()->calls[CPjsua::shareInstance()->accountState().processingCallId];
        ASSERT_NE(call.media, nullptr);
        call.media->stop();
    }
    ASSERT_EQ(sipMediaRxIdleMs(), -1);
    int looks = 0;
    while (screen() && looks < 2 * MediaQuietWatch::kQuietLimitMs / 1000) {
        timers.advance(MediaQuietWatch::kLookMs);
        ++looks;
    }
    ASSERT_EQ(screen(), nullptr) << "still talking after " << looks << " looks";
    EXPECT_EQ(looks, MediaQuietWatch::kQuietLimitMs / MediaQuietWatch::kLookMs);
    ASSERT_NE(hubAlert(), nullptr);
    EXPECT_EQ(hubAlert()->message(), QStringLiteral("对方网络不稳定，暂时无法接通"));
    EXPECT_EQ(peerState(), "state 10 main");
    timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
    ASSERT_TRUE(waitRows(1));
    EXPECT_EQ(rows[0].callType, 6205);
    EXPECT_EQ(rows[0].seconds, 0);
    dismissReplaceDialPrompt();
    closeHubAlert();
}

// The screen's look at the media runs on the GUI thread every second, and the stack's global lock can
// be held for seconds by a send to a stalled server: the look answers while another thread holds it.
TEST_F(CallScreen, TheMediaLookAnswersWhileTheStackLockIsHeld)
{
    talkTo();
    // The stream starts a moment after the talk is shown.
    ASSERT_TRUE(testutil::waitUntil([] { return sipMediaRxIdleMs() >= 0; }));
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&held, done = release.get_future()] {
        PjsuaLockGuard guard;
        held.set_value();
        done.wait();
    });
    held.get_future().wait();
    auto look = std::async(std::launch::async, [] { return sipMediaRxIdleMs(); });
    const bool answered = look.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release.set_value();
    holder.join();
    ASSERT_TRUE(answered) << "the look waited for the stack's lock";
    EXPECT_GE(look.get(), 0) << "a talking call's stream is watched";
    QTest::mouseClick(screen()->callingView()->callingFootView()->endButton(), Qt::LeftButton);
    EXPECT_EQ(peer->next("state 10"), "state 10 main");
    EXPECT_TRUE(testutil::waitUntil([] { return sipMediaRxIdleMs() == -1; })) << "no stream runs after the call";
    timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
    dismissReplaceDialPrompt();
}

// At a registration the screen asks the service whether it still routes its call: a call the service
// forgot (it restarted under the call) ends on this side at once, ringing or talking, with the stack's
// own call hung up so that the next call rings; a call it still routes goes on. The service's
// forgetting is its answer here; the journeys restart the real one.
TEST_F(CallScreen, ACallTheServiceNoLongerRoutesEndsAtTheNextRegistration)
{
    bool forgotten = false;
    server.setSipSide({ {}, {}, {},
        [&](const QString &user, const QString &callId) {
            return !forgotten && sip.router().routes(callId.toStdString(), user.toStdString());
        },
        {} });
    const auto logText = [] {
        QFile file(MyLog::sharedInstance()->filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const auto registered = [] {
        platform::NotificationCenter::defaultCenter()->postNotification(
            QString::fromLatin1(PjSipObject::kRegisteredNotification));
    };
    const struct
    {
        const char *label;
        std::function<void()> setUp;
    } cases[] = {
        { "incoming, ringing",
            [this] {
                peer->send("call 100001");
                ASSERT_TRUE(testutil::waitUntil([] { return screen() != nullptr; }));
            } },
        { "outgoing, ringing",
            [this] {
                CallingUIView::startP2pCall(kCallerId, kCallerNumber, CallingUIView::kOutgoing);
                peer->next("incoming");
                ASSERT_TRUE(testutil::waitUntil(
                    [] { return screen() && screen()->getCallStatus() == CALL_STATE_RINGING; }));
            } },
        { "talking", [this] { talkTo(); } },
    };
    for (const auto &c : cases) {
        for (const bool forgot : { false, true }) {
            SCOPED_TRACE(std::string(c.label) + (forgot ? ", forgotten" : ", routed"));
            forgotten = forgot;
            c.setUp();
            ASSERT_FALSE(HasFatalFailure());
            const QPointer<CallingUIView> open = screen();
            ASSERT_NE(open, nullptr);
            const qsizetype logged = logText().size();
            registered();
            if (!forgot) {
                ASSERT_TRUE(testutil::waitUntil([&] {
                    return logText().mid(logged).contains(QLatin1String("The service still holds the call"));
                }));
                EXPECT_EQ(screen(), open.data());
                open->callingViewEndAction(open->callingView(), nullptr);
            } else {
                ASSERT_TRUE(waitClosed()) << [&] {
                    QStringList lines;
                    for (const QString &line : logText().mid(logged).split(u'\n'))
                        if (!line.contains(QLatin1String("net state")) && !line.startsWith(u'[')
                            && !line.startsWith(u'='))
                            lines << line;
                    return lines.join(u'\n').toStdString();
                }();
                EXPECT_TRUE(logText().mid(logged).contains(QLatin1String("holds no call")));
                EXPECT_EQ(hubAlert(), nullptr) << "an alert nobody asked for";
            }
            EXPECT_FALSE(peerState().empty()) << "the peer still holds the call";
            timers.advance(CallingUIView::kReplaceDialPromptDelayMs);
            dismissReplaceDialPrompt();
        }
        // The line is free: the next call rings here.
        peer->send("call 100001");
        ASSERT_TRUE(testutil::waitUntil([] { return screen() != nullptr; }));
        screen()->refuseAction();
        EXPECT_FALSE(peerState().empty());
    }
}

// The quiet-media rule counts from the answer: an outgoing call that rings longer than its limit is
// not ended for quiet, and ends by the no-answer rule (the peer's, here) with its own alert.
TEST_F(CallScreen, AnOutgoingCallRingingPastTheQuietLimitIsNotEndedForQuiet)
{
    CallingUIView::startP2pCall(kCallerId, kCallerNumber, CallingUIView::kOutgoing);
    peer->next("incoming");
    ASSERT_TRUE(waitState(CALL_STATE_RINGING));
    for (long long ms = 0; ms <= MediaQuietWatch::kQuietLimitMs + 5000; ms += MediaQuietWatch::kLookMs) {
        stackClock.set(stackClock.nowMs() + MediaQuietWatch::kLookMs);
        timers.advance(MediaQuietWatch::kLookMs);
    }
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(hubAlert(), nullptr);
    peer->send("answer 480");
    ASSERT_TRUE(waitClosed());
    ASSERT_NE(hubAlert(), nullptr);
    EXPECT_EQ(hubAlert()->message(), QStringLiteral("对方无应答"));
    closeHubAlert();
}

// A failure alert answered after a newer one took its place still does what it offers, for its own
// call: 手机呼出 phones the number of the call that failed, and the answer leaves the call screen of
// a newer call alone.
TEST_F(CallScreen, AnOlderFailureAlertPhonesItsOwnCallsNumber)
{
    QStringList phoned;
    auto &hooks = CallingObjectHooks::instance();
    hooks.currentDeviceSupportPhone = [] { return true; };
    hooks.systemCalling = [&](const QString &number) { phoned.append(number); };
    auto *settings = UserInfoManager::sharedInstance();
    auto *hub = CallingObject::sharedInstance();
    settings->saveCallerNum(QStringLiteral("13900000001"));
    hub->performAlert(CALL_STATE_CALLEE_BUSY);
    const QPointer<ZuAlertView> older = hubAlert();
    settings->saveCallerNum(QStringLiteral("13900000002"));
    hub->performAlert(CALL_STATE_CALLEE_NO_RESPONSE);
    const QPointer<ZuAlertView> newer = hubAlert();
    ASSERT_TRUE(older && newer && older != newer);
    timers.advance(1000); // the bounces
    // A newer call rings meanwhile (its screen puts the newest alert away).
    peer->send("call 100001");
    ASSERT_TRUE(testutil::waitUntil([] { return screen() != nullptr; }));
    const QPointer<CallingUIView> ringing = screen();

    QTest::mouseClick(older->sureButton(), Qt::LeftButton);
    EXPECT_EQ(phoned, QStringList { QStringLiteral("13900000001") });
    EXPECT_EQ(screen(), ringing.data());
    ringing->refuseAction();
    EXPECT_FALSE(peerState().empty());
}
