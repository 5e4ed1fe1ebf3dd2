// The group-call controller over the local service without a conference engine: the one live call,
// the end with its tip and notice, the time-out tick on the timer source, the meet call the service
// reports, redial, the invite limit and the title.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <functional>
#include <string>

#include "GroupFixture.h"
#include "calls/MediaQuietWatch.h"
#include "calls/PjSipObject.h"
#include "core/UserInfoManager.h"
#include "grouptalk/GroupCallViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "service/GroupStore.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"

namespace {

class GroupCallController : public GroupFixture
{
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        signInToService();
        platform::TimerSource::setInstance(&clock);
        platform::NotificationCenter::defaultCenter()->addObserver(&observer,
            QStringLiteral("nfCurrentGroupChatEnd"), [this](const platform::Notification &) { ++ended; });
    }
    void TearDown() override
    {
        if (GroupCallViewController *live = GroupCallViewController::sharedInstance())
            live->levalGroupChat();
        testutil::waitUntil([] { return !GroupCallViewController::sharedInstance(); }, 2000);
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->deleteLater();
        // The dismissed screens, queued for deletion, cancel their timers on this clock as they go: they
        // go before the clock does.
        testutil::settleQueuedWork();
        platform::NotificationCenter::defaultCenter()->removeObserver(&observer);
        platform::TimerSource::setInstance(nullptr);
        GroupFixture::TearDown();
    }

    static GroupCallViewController *start(
        int dir, const QStringList &users, const QString &session = kSession)
    {
        GroupCallViewController::startGroupChatWithCaller(
            QStringLiteral("100001"), QStringLiteral("200001"), session, dir, users, false);
        return GroupCallViewController::sharedInstance();
    }
    // Destruction runs from the event loop once the presentation is gone.
    bool waitGone() const
    {
        return testutil::waitUntil([this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return ended > 0 && !GroupCallViewController::sharedInstance();
        });
    }
    static QString statusOf(GroupCallViewController *c, const QString &id)
    {
        const ChatCellObjectPtr row = c->session()->chatObjectByUserID(id);
        return row ? row->groupMember->callStatus() : QString();
    }

    static inline const QString kSession = QStringLiteral("meet_100001_1700000000");
    platform::ManualTimerSource clock;
    QObject observer;
    int ended = 0;
};

TEST_F(GroupCallController, OneCallAtATimeAndASecondStartEndsIt)
{
    GroupCallViewController *call = start(GroupChatDirStart, {});
    ASSERT_TRUE(call);
    EXPECT_EQ(call->currentViewCtrl(), call->groupChatViewCtrl());
    // Without users nothing is entered, only the start is logged.
    EXPECT_EQ(call->logLines(),
        QStringList {
            QStringLiteral("发起会话：createID:100001 groupID:200001 sessionID:meet_100001_1700000000") });
    QStringList tips;
    QObject::connect(call, &GroupCallViewController::tip, call, [&](const QString &t) { tips << t; });

    EXPECT_EQ(start(GroupChatDirStart, { QStringLiteral("100002") }), call);
    EXPECT_EQ(tips, QStringList { QStringLiteral("当前会话结束") });
    EXPECT_EQ(ended, 0);
    clock.advance(499);
    EXPECT_EQ(GroupCallViewController::sharedInstance(), call);
    clock.advance(1);
    ASSERT_TRUE(waitGone());
    EXPECT_EQ(ended, 1);
    // A late event finds no call.
    GroupCallViewController::endGroupChat();
    EXPECT_FALSE(GroupCallViewController::sharedInstance());
}

// A member put out of the call (by its creator, or refused by the room as no longer in its group) has
// it ended by the service at about the same time, in either order: the last tip he sees says why, and
// the screen stays for it to be read before it goes.
TEST_F(GroupCallController, AMemberPutOutSeesWhyBeforeTheScreenGoes)
{
    const QString self = UserInfoManager::sharedInstance()->getLoginUserId();
    UserStatus kicked;
    kicked.setKicked(1);
    const struct
    {
        const char *name;
        std::function<void(GroupCallViewController &call)> putOut;
        QString tip;
    } ways[] = {
        { "kicked by the creator",
            [&](GroupCallViewController &call) {
                call.userStatusChanged({ { self, kicked } }, QStringLiteral("200001"), kSession);
            },
            QStringLiteral("您被移出当前会话") },
        { "no longer in the group", [](GroupCallViewController &call) { call.notGroupMember(); },
            QStringLiteral("您被管理员移出群了") },
    };
    for (const auto &way : ways) {
        for (const bool endFirst : { false, true }) {
            SCOPED_TRACE(std::string(way.name) + (endFirst ? ", the end first" : ", the end after"));
            ended = 0;
            GroupCallViewController *call = start(GroupChatDirStart, { self, QStringLiteral("100009") });
            ASSERT_TRUE(call);
            QStringList tips;
            QObject::connect(call, &GroupCallViewController::tip, call, [&](const QString &t) { tips << t; });
            if (!endFirst)
                way.putOut(*call);
            GroupCallViewController::endGroupChat();
            if (endFirst)
                way.putOut(*call);
            ASSERT_FALSE(tips.isEmpty());
            EXPECT_EQ(tips.last(), way.tip);
            clock.advance(GroupCallViewController::kKickedEndDelayMs - 1);
            EXPECT_EQ(GroupCallViewController::sharedInstance(), call);
            clock.advance(1);
            ASSERT_TRUE(waitGone());
        }
    }
}

TEST_F(GroupCallController, InvitedCallShowsTheInvitationThenTheCall)
{
    UserInfoManager::sharedInstance()->storeKickedMeetID(kSession);
    GroupCallViewController *call = start(GroupChatDirInvited, { QStringLiteral("100001") });
    ASSERT_TRUE(call);
    EXPECT_EQ(call->currentViewCtrl(), call->groupDialingViewCtrl());
    EXPECT_TRUE(GroupCallViewController::isCanJoinChatWithMeetID(kSession));
    EXPECT_EQ(call->getGroupChatInvitedName(), QStringLiteral("您的好友"));
    call->acceptGroupChat();
    EXPECT_EQ(call->currentViewCtrl(), call->groupChatViewCtrl());
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return call->logLines().join(u'|').contains(QStringLiteral("接听会话 ret=")); }));
    call->refuseGroupChat();
    ASSERT_TRUE(waitGone());
}

// The tick runs on the timer source: a row turns "401" on its 17th tick of 2 s. It is watched before
// the entry: an entered call without a room's media for so long has ended by then.
TEST_F(GroupCallController, TickTurnsUnansweredRowsAfterThirtyFourSeconds)
{
    GroupCallViewController *call
        = start(GroupChatDirStart, { QStringLiteral("100001"), QStringLiteral("100002") });
    ASSERT_TRUE(call);
    EXPECT_EQ(statusOf(call, QStringLiteral("100002")), QStringLiteral("160"));
    clock.advance(32'000);
    EXPECT_EQ(statusOf(call, QStringLiteral("100002")), QStringLiteral("160"));
    clock.advance(2'000);
    EXPECT_EQ(statusOf(call, QStringLiteral("100002")), QStringLiteral("401"));
    call->userEntedGroupChat(QStringLiteral("200001"), kSession);

    // Redial of a row in the call does nothing; of an unanswered one calls again.
    QMap<QString, UserStatus> online;
    online[QStringLiteral("100001")].setOnline(1);
    call->userStatusChanged(online, QStringLiteral("200001"), kSession);
    call->reCallUserByID(QStringLiteral("100001"));
    EXPECT_EQ(statusOf(call, QStringLiteral("100001")), QStringLiteral("200"));
    call->reCallUserByID(QStringLiteral("100002"));
    EXPECT_EQ(statusOf(call, QStringLiteral("100002")), QStringLiteral("180"));
    EXPECT_EQ(call->session()->chatObjectByUserID(QStringLiteral("100002"))->timeOut, 34);

    // The own quit ends the call after the tip.
    QMap<QString, UserStatus> quit;
    quit[QStringLiteral("100001")].setQuit(1);
    call->userStatusChanged(quit, QStringLiteral("200001"), kSession);
    clock.advance(500);
    ASSERT_TRUE(waitGone());
}

// A room can go without a word to its members (the service restarted and lost it, the connection
// went): an entered call ends, as the service ends one, once its media has been quiet for the shared
// limit or once a registration finds the call no longer among the group's running calls on the
// service, whichever is first. A ringing invitation ends at that registration too (it has no media
// to go quiet before its answer), and a call the service still holds goes on.
TEST_F(GroupCallController, AnEnteredOrRingingCallWhoseRoomIsGoneEnds)
{
    enum What { Quiet, Registration };
    const struct
    {
        const char *label;
        int dir;
        bool entered;
        bool serviceHoldsTheCall;
        What what;
        bool ends;
        const char *logged;
        // The first look after the registration does not reach the service.
        bool firstLookFails = false;
    } cases[] = {
        { "entered, no media for the limit", GroupChatDirStart, true, true, Quiet, true, "No RTP or RTCP" },
        { "entered, the registration finds no call", GroupChatDirStart, true, false, Registration, true,
            "running calls hold no" },
        { "joined, the registration finds no call", GroupChatDirJoin, true, false, Registration, true,
            "running calls hold no" },
        { "entered, the service is reached at the second look and holds no call", GroupChatDirStart, true,
            false, Registration, true, "running calls hold no", true },
        { "entered, the registration finds the call", GroupChatDirStart, true, true, Registration, false,
            "" },
        { "ringing, no media for the limit", GroupChatDirInvited, false, true, Quiet, false, "" },
        { "ringing, the registration finds no call", GroupChatDirInvited, false, false, Registration, true,
            "running calls hold no" },
        { "ringing, the registration finds the call", GroupChatDirInvited, false, true, Registration, false,
            "" },
    };
    const QString self = UserInfoManager::sharedInstance()->getLoginUserId();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ended = 0;
        server.groups().endMeetCallsExcept({});
        if (c.serviceHoldsTheCall)
            putRunningCall(kSession, QStringLiteral("200001"), self);
        GroupCallViewController *call = start(c.dir, { self, QStringLiteral("100002") });
        ASSERT_TRUE(call);
        if (c.entered)
            call->userEntedGroupChat(QStringLiteral("200001"), kSession);
        // What the entry read of the call brings is in before the room goes.
        ASSERT_TRUE(testutil::waitUntil([&] { return !call->isLoadingMeetData(); }));
        QStringList tips;
        QObject::connect(call, &GroupCallViewController::tip, call, [&](const QString &t) { tips << t; });

        if (c.what == Quiet) {
            clock.advance(MediaQuietWatch::kQuietLimitMs - MediaQuietWatch::kLookMs);
            EXPECT_TRUE(tips.isEmpty()) << tips.join(u'|').toStdString();
            clock.advance(MediaQuietWatch::kLookMs);
        } else {
            const auto logged = [&](const char *text) {
                return testutil::waitUntil([&] { return call->logLines().join(u'|').contains(QLatin1String(text)); });
            };
            if (c.firstLookFails)
                fault(FaultInjector::Kind::ServerError, QStringLiteral("/cluster/get_groupcalllist.php"), -1);
            platform::NotificationCenter::defaultCenter()->postNotification(
                QString::fromLatin1(PjSipObject::kRegisteredNotification));
            if (c.firstLookFails) {
                ASSERT_TRUE(logged("could not be read after the registration"));
                server.faults().clear();
                clock.advance(GroupCallViewController::kRoomRecheckMs);
            }
            // An entered or ringing call asks the service for the group's running calls and logs what
            // it found.
            ASSERT_TRUE(logged("calls hold"));
        }
        if (!c.ends) {
            clock.advance(MediaQuietWatch::kLookMs);
            EXPECT_TRUE(tips.isEmpty()) << tips.join(u'|').toStdString();
            EXPECT_EQ(GroupCallViewController::sharedInstance(), call);
            call->levalGroupChat();
            ASSERT_TRUE(waitGone());
            continue;
        }
        EXPECT_EQ(tips, QStringList { QStringLiteral("当前会话结束") });
        EXPECT_TRUE(call->logLines().join(u'|').contains(QLatin1String(c.logged)))
            << call->logLines().join(u'|').toStdString();
        EXPECT_EQ(GroupCallViewController::sharedInstance(), call);
        clock.advance(500);
        ASSERT_TRUE(waitGone());
        EXPECT_EQ(ended, 1);
    }
}

TEST_F(GroupCallController, MeetCallFromTheServiceBecomesTheRows)
{
    GroupStore::MeetCall meet;
    meet.meetCallId = kSession;
    meet.groupId = QStringLiteral("200001");
    meet.creatorId = QStringLiteral("100002");
    GroupStore::CallMember in;
    in.userId = QStringLiteral("100002");
    in.callStatus = QStringLiteral("200");
    in.enterTime = QStringLiteral("2014-01-02 10:00:00");
    GroupStore::CallMember gone = in;
    gone.userId = QStringLiteral("100003");
    gone.callStatus = QStringLiteral("225");
    GroupStore::CallMember self = in;
    self.userId = QStringLiteral("100001");
    meet.members = { gone, self, in };
    server.groups().putMeetCall(meet);

    GroupCallViewController *call = start(GroupChatDirJoin, { QStringLiteral("100001") });
    ASSERT_TRUE(call);
    int loaded = -1;
    call->loadGroupMeetData([&](int code) { loaded = code; });
    ASSERT_TRUE(testutil::waitUntil([&] { return loaded >= 0 && call->getGroupMembers().size() == 2; }));
    EXPECT_EQ(loaded, 0);
    EXPECT_FALSE(call->isCreater());
    EXPECT_EQ(call->getGroupMembers().at(0)->groupMember->userId(), QStringLiteral("100002"));
    EXPECT_TRUE(call->getGroupMembers().at(0)->isCreateor);
    EXPECT_TRUE(call->getGroupTitle().endsWith(QStringLiteral("(2)")));
}

struct InviteCase
{
    const char *name;
    int maximum;
    QStringList picked;
    QString alert; // empty: the invitation goes out
};

TEST_F(GroupCallController, InviteLimit)
{
    const InviteCase cases[] = {
        { "no maximum refuses any", 0, { "100003" }, QStringLiteral("群人数已达上限") },
        { "full", 2, { "100003" }, QStringLiteral("群人数已达上限") },
        { "room for one", 3, { "100003", "100004" }, QStringLiteral("您只能再邀请1人加入") },
        { "the user and members in the call do not count", 3, { "100001", "100002", "100003" }, QString() },
    };
    for (const InviteCase &c : cases) {
        SCOPED_TRACE(c.name);
        UserInfoManager::sharedInstance()->setClusterInfo(
            QVariantMap { { QStringLiteral("maxusercount"), c.maximum } });
        GroupCallViewController *call
            = start(GroupChatDirStart, { QStringLiteral("100001"), QStringLiteral("100002") });
        ASSERT_TRUE(call);
        QMap<QString, UserStatus> online;
        online[QStringLiteral("100002")].setOnline(1);
        call->userStatusChanged(online, QStringLiteral("200001"), kSession);
        bool closed = false;
        GroupCallViews::instance().invitePicker
            = [&](const QStringList &, std::function<bool(const QStringList &)> picked) -> ViewController * {
            closed = picked(c.picked);
            return nullptr;
        };
        call->groupChatInviteUser();
        GroupCallViews::instance().invitePicker = nullptr;
        const QList<AlertView *> alerts = AlertView::visibleAlerts();
        EXPECT_EQ(alerts.isEmpty() ? QString() : alerts.last()->message(), c.alert);
        EXPECT_EQ(closed, c.alert.isEmpty());
        EXPECT_EQ(call->getGroupMembers().size(), c.alert.isEmpty() ? 3 : 2);
        for (AlertView *alert : alerts)
            delete alert;
        call->levalGroupChat();
        ASSERT_TRUE(testutil::waitUntil([] { return !GroupCallViewController::sharedInstance(); }));
    }
}

} // namespace
