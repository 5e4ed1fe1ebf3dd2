// Calls and missed calls reaching the history database, with the app's own receiver of call events in
// front of the session manager, against the in-process service and a SIP peer process: the rows must
// still be there when the database is opened again, as after a restart of the app.
#include <QApplication>
#include <QEvent>
#include <QJsonObject>
#include <QPointer>

#include <vector>

#include "calls/CallControl.h"
#include "calls/CallPeerLookups.h"
#include "calls/CallingObject.h"
#include "calls/CallingUIHooks.h"
#include "calls/CallingUIView.h"
#include "core/CallGroupingSource.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "dialer/CallRecDB.h"
#include "platform/Dispatch.h"
#include "sip/CallState.h"
#include "support/HostedScreen.h"
#include "support/SipPeerProcess.h"
#include "tests/calls/SipSessionFixture.h"
#include "ui/ZuAlertView.h"

namespace {

const QString kPeerId = QStringLiteral("100002");
const QString kPeerNumber = QStringLiteral("13800000002");
const QString kKnownNumber = QStringLiteral("13800000009");

class CallHistoryEndToEnd : public SipSessionFixture
{
protected:
    PjSipDelegate *receiver() override { return CallingObject::sharedInstance(); }

    void SetUp() override
    {
        server.setSipSide({ [this](const QString &user) { return sip.groupCapable(user); },
            [this](const QString &user, const QJsonObject &command) {
                return sip.pushCommand(user, command);
            } });
        SipSessionFixture::SetUp();
        if (HasFatalFailure())
            return;
        openHistory();
        // The app's window, which the call screen covers.
        host = std::make_unique<HostedScreen>(new ViewController, 0, HostedScreen::As::TabRoot);
        auto &history = CallingUIHooks::instance();
        history.addCallRecord = [](const CallRecord &row) { CallRecDB().addCallRecord(row); };
        history.callRecordMessageIdExists
            = [](const QString &id) { return CallRecDB().getCallRecordMessageIdExists(id); };
        // The address book as the app installs it: a name for the numbers it holds, "" for others.
        CallPeerLookups::instance().nameByPhoneNumber = [](const QString &number) {
            return number == kKnownNumber ? QStringLiteral("张三") : QString(QLatin1String(""));
        };
        ASSERT_TRUE(signInBesidePeer(kPeerId));
    }
    void TearDown() override
    {
        if (CallingUIView *screen = CallingUIView::sharedInstance())
            screen->hideCallingUIView();
        peer.reset();
        CallingObject::shutDown();
        CallGroupingSource::setInstance(nullptr);
        SipSessionFixture::TearDown();
        DBManager::resetForTesting();
        server.setSipSide({});
    }

    static void openHistory()
    {
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
        CallGroupingSource::setInstance(std::make_shared<CallRecGroupingSource>());
    }
    // What the history holds after the app starts again: the database closed and opened anew.
    static std::vector<CallRecord> historyAfterRestart()
    {
        DBManager::resetForTesting();
        openHistory();
        std::vector<CallRecord> rows;
        CallRecDB().getAllCallRecords(rows);
        return rows;
    }
    static CallingUIView *screen() { return CallingUIView::sharedInstance(); }
    // Waits with the closed screens' deferred deletions run, as the app's event loop runs them.
    static bool settle(const std::function<bool()> &pred)
    {
        return testutil::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        });
    }
    // The GUI thread still takes work: a task handed to it runs.
    static bool guiThreadResponds()
    {
        auto ran = std::make_shared<bool>(false);
        platform::dispatch_main_async([ran] { *ran = true; });
        return testutil::waitUntil([ran] { return *ran; });
    }

    std::unique_ptr<HostedScreen> host;
};

} // namespace

// The other side ends a call that talked 300 s or more (the talk that asks to invite friends
// afterwards): the screen closes, the app goes on taking work, and the call is in the history after a
// restart. Calls in both directions; the app's own end of a long call as the control.
TEST_F(CallHistoryEndToEnd, ALongCallTheOtherSideEndsLeavesTheAppRespondingAndIsInTheHistory)
{
    const struct
    {
        const char *label;
        int dir;
        int seconds;
        bool peerEnds;
    } cases[] = {
        { "incoming, peer ends at 300 s", CallingUIView::kIncoming, 300, true },
        { "outgoing, peer ends at 301 s", CallingUIView::kOutgoing, 301, true },
        { "outgoing, ended here at 300 s", CallingUIView::kOutgoing, 300, false },
    };
    const QString invite = QStringLiteral("觉得Voxlin好用，就邀请更多朋友加入Voxlin吧！方便别人也方便自己");
    std::size_t written = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.dir == CallingUIView::kIncoming) {
            peer->send("call 100001");
            ASSERT_TRUE(testutil::waitUntil([] { return screen() != nullptr; }));
            screen()->acceptAction();
        } else {
            CallingUIView::startP2pCall(kPeerId, kPeerNumber, CallingUIView::kOutgoing);
            ASSERT_NE(screen(), nullptr);
            peer->next("incoming");
            peer->send("answer 200");
        }
        ASSERT_TRUE(testutil::waitUntil(
            [] { return screen() && screen()->callingView()->callingMidView()->isSecondTimerRunning(); }));
        // The talk's media first: the app's clock runs far ahead of the stream here, and a call with no
        // stream after 30 s is ended as lost.
        ASSERT_TRUE(testutil::waitUntil([] { return sipMediaRxIdleMs() >= 0; }));
        const QPointer<CallingUIView> talking = screen();
        for (int s = 0; s < c.seconds; ++s)
            timers.advance(1000);
        ASSERT_EQ(talking->callingView()->getP2PCallSeconds(), c.seconds);
        if (c.peerEnds)
            peer->send("hangup");
        else
            talking->callingViewEndAction(talking->callingView(), nullptr);
        ASSERT_TRUE(settle([&] { return talking.isNull(); }));
        EXPECT_TRUE(guiThreadResponds());
        // The invitation comes at once, or a little later after a money-saved notice.
        timers.advance(CallingObject::kInviteDelayMs);
        ZuAlertView *alert = CallingObject::sharedInstance()->zuAlertView();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), invite);
        alert->hide();
        ASSERT_TRUE(settle([] { return CallingObject::sharedInstance()->zuAlertView() == nullptr; }));

        const std::vector<CallRecord> rows = historyAfterRestart();
        ++written;
        EXPECT_EQ(CallRecDB().getCallRecordByNum(kPeerNumber), int(written));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().phone, kPeerNumber);
        EXPECT_EQ(rows.front().seconds, c.seconds);
        EXPECT_EQ(rows.front().callType, c.dir == CallingUIView::kIncoming ? 6204 : 6205);
    }
}

// A missed call the service reports lands in the history by the caller's number: named by the address
// book when it holds the number, by the number itself otherwise.
TEST_F(CallHistoryEndToEnd, MissedCallsAreWrittenWithTheNumberAsNameWhenTheBookHasNone)
{
    const struct
    {
        const char *label;
        QString id;
        QString number;
        QString name;
    } cases[] = {
        { "number in the book", "m1", kKnownNumber, "张三" },
        { "number nobody here knows", "m2", "13900000077", "13900000077" },
        { "enciphered, with the own country code", "m3", "13900000078", "13900000078" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString tel
            = c.id == u"m3" ? cipher_encrypt_string(QStringLiteral("0086") + c.number) : c.number;
        const QJsonObject command { { "errno", 0 }, { "cmd", "missed_call" },
            { "content", "#username#给您打过电话" }, { "id", c.id },
            { "data", QJsonObject { { "callerTel", tel }, { "time", "2026-12-14 10:00:00" } } } };
        ASSERT_TRUE(sip.pushCommand(userId, command));
        ASSERT_TRUE(testutil::waitUntil([&] { return CallRecDB().getCallRecordMessageIdExists(c.id); }));
    }
    std::vector<CallRecord> all;
    for (const CallRecord &row : historyAfterRestart()) {
        std::vector<CallRecord> group;
        CallRecDB().getCallRecords(group, row.groupID);
        all.insert(all.end(), group.begin(), group.end());
    }
    ASSERT_EQ(all.size(), std::size(cases));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto row
            = std::find_if(all.begin(), all.end(), [&](const CallRecord &r) { return r.phone == c.number; });
        ASSERT_NE(row, all.end());
        EXPECT_EQ(row->name, c.name);
        EXPECT_EQ(row->seconds, 0);
        EXPECT_EQ(row->callType, 6204);
    }
}
