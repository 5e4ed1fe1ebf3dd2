// The group-call screens inside the real group-call controller: an invitation shows the invitation
// screen, accepting swaps in the member list, the call log shows the lines written through the log
// controller while the call is up and drops them afterwards, the foot bar's switches follow the call's,
// and leaving from the head bar ends it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include "GroupFixture.h"
#include "grouptalk/GroupCallScreens.h"
#include "grouptalk/GroupCallViewController.h"
#include "grouptalk/GroupChatCell.h"
#include "grouptalk/GroupChatFootView.h"
#include "grouptalk/GroupChatHeadView.h"
#include "grouptalk/GroupChatLogView.h"
#include "grouptalk/GroupChatView.h"
#include "grouptalk/GroupChatViewController.h"
#include "grouptalk/GroupDialingView.h"
#include "grouptalk/GroupDialingViewController.h"
#include "grouptalk/GroupLogViewController.h"
#include "grouptalk/WavefromView.h"
#include "sip/CPjsua.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"
#include "ui/ImageButton.h"

namespace {


class GroupCallScreensTest : public GroupFixture
{
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        GroupCallScreens::install();
    }
    void TearDown() override
    {
        if (GroupCallViewController *call = GroupCallViewController::sharedInstance()) {
            call->levalGroupChat();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        CPjsua::releaseSharedInstance();
        GroupFixture::TearDown();
    }
};

TEST_F(GroupCallScreensTest, AnInvitationAcceptedShowsTheMembersAndTheLogLivesWithTheCall)
{
    signInToService();
    GroupCallViewController::startGroupChatWithCaller(QStringLiteral("100002"), QStringLiteral("555"),
        QStringLiteral("meet_555_1"), GroupChatDirInvited, { QStringLiteral("100001") }, false);
    QPointer<GroupCallViewController> call = GroupCallViewController::sharedInstance();
    ASSERT_TRUE(call);
    auto *dialing = qobject_cast<GroupDialingViewController *>(call->currentViewCtrl());
    ASSERT_TRUE(dialing);
    EXPECT_EQ(
        dialing->groupGialingView()->headView()->contactNameLabel()->text(), QStringLiteral("您的好友"));

    auto *log = call->findChild<GroupChatLogView *>();
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->isHidden());
    GroupLogViewController::sharedInstance()->setLogText(QStringLiteral("会话中邀人:100003 ret=0"));
    ASSERT_TRUE(
        testutil::waitUntil([&] { return log->text().contains(QStringLiteral("会话中邀人:100003")); }));

    dialing->groupGialingView()->footView()->btnAccept()->click();
    // The in-call screen holds the member list.
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return call && qobject_cast<GroupChatViewController *>(call->currentViewCtrl()); }, testutil::kWaitMs));
    GroupChatView *members = qobject_cast<GroupChatViewController *>(call->currentViewCtrl())->groupChatView();
    ASSERT_TRUE(members);
    ASSERT_TRUE(testutil::waitUntil([&] { return members->model()->rowCount() == 1; }));
    EXPECT_EQ(members->model()->row(0)->groupMember->userId(), QStringLiteral("100001"));
    ASSERT_TRUE(
        testutil::waitUntil([&] { return log->text().contains(QStringLiteral("接听会话 ret=")); }, testutil::kWaitMs));

    // The foot bar and the call's own switches show the same state whichever side changes it.
    GroupChatFootView *foot = members->chatFootView();
    foot->muteBtn()->click();
    EXPECT_TRUE(call->isMicMute());
    call->setMicMute(false);
    EXPECT_FALSE(foot->btnMuteIsDown());
    EXPECT_FALSE(foot->wavefrom()->isWaveHidden());
    foot->freeHandBtn()->click();
    EXPECT_TRUE(call->isHandsFree());
    call->setHandsFree(false);
    EXPECT_FALSE(foot->btnHandsfreeIsDown());

    members->chatHeadView()->leaveButton()->click();
    ASSERT_TRUE(members->chatHeadView()->alertView());
    members->chatHeadView()->alertView()->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(GroupCallViewController::sharedInstance(), nullptr);
    // The presentation goes on the next turn of the event loop, and the controller with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(call);
    // No call up: the line is dropped.
    GroupLogViewController::sharedInstance()->setLogText(QStringLiteral("迟到的一行"));
    QCoreApplication::processEvents();
}

} // namespace
