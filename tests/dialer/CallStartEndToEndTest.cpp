// The keypad's call start of a friend's number, through the call screen and the session manager to
// the in-process service, ringing a SIP peer in a process of its own; the ended call lands in the
// history.
#include <QApplication>
#include <QEvent>

#include <QLabel>
#include <QPointer>

#include <ctime>
#include <vector>

#include "calls/CallingBands.h"
#include "calls/CallingObject.h"
#include "calls/CallingUIHooks.h"
#include "calls/CallingUIView.h"
#include "calls/CallingView.h"
#include "core/CallGroupingSource.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/GkJsonParser.h"
#include "core/UserInfoManager.h"
#include "core/WebApiEndpoints.h"
#include "dialer/CallRecDB.h"
#include "dialer/DialController.h"
#include "dialer/KeypadController.h"
#include "dialer/SaveMoneyAnimaView.h"
#include "friends/FriendList.h"
#include "models/FriendInfo.h"
#include "models/UserBaseInfo.h"
#include "platform/UserDefaults.h"
#include "support/HostedScreen.h"
#include "support/SipPeerProcess.h"
#include "tests/calls/SipSessionFixture.h"
#include "tests/dialer/DialerFixture.h"

namespace {

const QString kPeerId = QStringLiteral("100002");
const QString kPeerNumber = QStringLiteral("13800000002");

// The session manager's call events go to the hub, as in the app.
class HubTap : public RecordingSipDelegate
{
public:
    void CallStateNotify(int state) override
    {
        RecordingSipDelegate::CallStateNotify(state);
        CallingObject::sharedInstance()->CallStateNotify(state);
    }
};

class CallStartEndToEnd : public SipSessionFixture
{
protected:
    void SetUp() override
    {
        SipSessionFixture::SetUp();
        if (HasFatalFailure())
            return;
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
        CallGroupingSource::setInstance(std::make_shared<CallRecGroupingSource>());
        manager->setDelegate(&tap);
        CallingUIHooks::instance().addCallRecord
            = [](const CallRecord &row) { CallRecDB().addCallRecord(row); };

        addRosterFriend(kPeerId, kPeerNumber);

        ASSERT_TRUE(signInBesidePeer(kPeerId));
    }
    void TearDown() override
    {
        if (CallingUIView *screen = CallingUIView::sharedInstance())
            screen->hideCallingUIView();
        peer.reset();
        KeypadController::resetForTesting();
        CallingObject::shutDown();
        CallGroupingSource::setInstance(nullptr);
        SipSessionFixture::TearDown();
    }

    HubTap tap;
};

} // namespace

TEST_F(CallStartEndToEnd, AFriendsNumberRingsThePeerAndTheCallLandsInTheHistory)
{
    KeypadController::sharedInstance()->startCall(kPeerNumber);
    ASSERT_NE(CallingUIView::sharedInstance(), nullptr);
    EXPECT_EQ(peer->next("incoming").substr(0, 15), "incoming 100001");
    EXPECT_EQ(KeypadController::sharedInstance()->rememberedNumber(), kPeerNumber);

    peer->send("answer 486");
    // The peer is busy; the closed call screen writes its row.
    ASSERT_TRUE(testutil::waitUntil([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return CallRecDB().getCallRecordByNum(kPeerNumber) == 1;
    }));
    std::vector<CallRecord> history;
    CallRecDB().getAllCallRecords(history);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.at(0).callType, 6205);
    EXPECT_EQ(history.at(0).seconds, 0);
    // A friend known by nothing but the number is named by it: a row without a name would be dropped.
    EXPECT_EQ(history.at(0).name, kPeerNumber);
}

// From the dial tab: a tapped history row of a friend rings the peer; a talk past the holding time the
// service configures brings the money-saved sign over the dial screen, and it goes by itself.
TEST_F(CallStartEndToEnd, ATappedFriendsRowRingsThePeerAndALongTalkShowsTheSavedMoney)
{
    server.setHoldingTime(1);
    QString reply;
    ASSERT_TRUE(fetchGkConfig(false, false, &reply));
    GkJsonParser::parserJson(reply);
    ASSERT_EQ(UserInfoManager::sharedInstance()->getHoldingTime(), 1);
    CallRecord earlier;
    earlier.phone = kPeerNumber;
    earlier.name = kPeerNumber;
    earlier.tick = std::time(nullptr) - 600;
    earlier.seconds = 30;
    earlier.callType = 6205;
    earlier.groupID = UserInfoManager::sharedInstance()->getCallRecordGroupID(kPeerNumber);
    CallRecDB().addCallRecord(earlier);

    HostedScreen host(new DialController, 0, HostedScreen::As::TabRoot);
    auto *dial = host.screen<DialController>();
    ASSERT_EQ(dial->rowNumber(0), kPeerNumber);
    dial->callRow(0);
    EXPECT_EQ(peer->next("incoming").substr(0, 15), "incoming 100001");
    EXPECT_EQ(platform::UserDefaults::standard()->value(QStringLiteral("CURRENTDIALVIEW")).toString(),
        QStringLiteral("DialController"));

    peer->send("answer 200");
    ASSERT_TRUE(testutil::waitUntil([] {
        CallingUIView *screen = CallingUIView::sharedInstance();
        return screen && screen->callingView()->callingMidView()->isSecondTimerRunning();
    }));
    timers.advance(2000);
    ASSERT_EQ(CallingUIView::sharedInstance()->callingView()->getP2PCallSeconds(), 2);
    peer->send("hangup");
    auto overlays = [dial] { return dial->findChildren<SaveMoneyAnimaView *>(); };
    ASSERT_TRUE(testutil::waitUntil([&] { return overlays().size() == 1; }));
    timers.advance(DialController::kOverlayDelayMs);
    QPointer<SaveMoneyAnimaView> sign = overlays().first();
    EXPECT_TRUE(sign->isVisible());
    EXPECT_EQ(sign->timeLabel()->text(), SaveMoneyAnimaView::timeText(1));
    timers.advance(7200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sign);
    delete dial;
}
