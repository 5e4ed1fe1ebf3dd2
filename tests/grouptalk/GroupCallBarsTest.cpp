// The group call's invitation screen, head and foot bars, level meter, push-to-talk button and call
// log: level-to-bar table through the real capture path, the hands-free guard and the call clock on a
// manual clock, the one-shot invitation buttons, the leave confirmation and the log's drop rule.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include <cstdint>
#include <cstdlib>

#include "grouptalk/ChatMicView.h"
#include "ui/ElidingLabel.h"
#include "grouptalk/GroupChatDelegate.h"
#include "grouptalk/GroupChatFootView.h"
#include "grouptalk/GroupChatHeadView.h"
#include "grouptalk/GroupChatLogView.h"
#include "grouptalk/GroupDialingView.h"
#include "grouptalk/GroupDialingViewController.h"
#include "grouptalk/WavefromView.h"
#include "platform/SoundPlayer.h"
#include "platform/TimerSource.h"
#include "sip/CPjsua.h"
#include "sip/stack/pjmedia/sound_port.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"
#include "ui/ImageButton.h"

namespace {

// What a group-call screen asked of its call; the loudspeaker and the microphone still go to the SIP
// wrapper through the default switches.
class RecordingCall : public GroupChatDelegate
{
public:
    void acceptGroupChat() override { seen.append(QStringLiteral("accept")); }
    void refuseGroupChat() override { seen.append(QStringLiteral("refuse")); }
    void levalGroupChat() override { seen.append(QStringLiteral("leave")); }
    void groupChatInviteUser() override { seen.append(QStringLiteral("invite")); }
    void showGroupInfoByGroupID(const QString &id) override { seen.append(QStringLiteral("group:") + id); }
    void proximityMonitorStart() override { seen.append(QStringLiteral("proximity on")); }
    void proximityMonitorStop() override { seen.append(QStringLiteral("proximity off")); }
    QString getGroupTitle() const override { return title; }
    QString getGroupChatInvitedName() const override { return inviter; }
    GroupObjectPtr getGroupChatObject() const override { return group; }
    QString getCurrentGroupID() const override { return groupId; }

    QStringList seen;
    QString title = QStringLiteral("Voxlin群");
    QString inviter = QStringLiteral("您的好友");
    QString groupId;
    GroupObjectPtr group;
};

void pressAt(QWidget *w, const QPoint &at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(w, &release);
}

class GroupCallBars : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::TimerSource::setInstance(&clock);
        // Every guard measures from its first tap, not from the clock's 0.
        clock.advance(10'000);
        pjmedia_snd_port_reset_record_volume();
        // A group call runs on a stack that is set up: the meter and the switches only reach one.
        ASSERT_NE(CPjsua::shareInstance(), nullptr);
    }
    void TearDown() override
    {
        platform::TimerSource::setInstance(nullptr);
        pjmedia_snd_port_set_mic_mute(0);
        pjmedia_snd_port_reset_record_volume();
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->deleteLater();
        // The next test starts without the wrapper.
        CPjsua::releaseSharedInstance();
    }

    // One captured frame whose loudest sample is at level (0..1) of full scale, through the sound port
    // the meter reads.
    static void capture(float level)
    {
        pjmedia_snd_port_reset_record_volume();
        SoundPort port(8000, 160);
        std::int16_t sample = std::int16_t(std::lround(level * 32768.0f));
        port.onCapture(&sample, 1);
    }

    platform::ManualTimerSource clock;
    RecordingCall call;
};

TEST_F(GroupCallBars, TheLevelBarRisesFromTheMicrophoneLineByTheTable)
{
    struct Case
    {
        float level;
        double height;
    };
    const Case cases[] = { { 0.05f, 0 }, { 0.2f, 11.96 }, { 0.3f, 17.94 }, { 0.45f, 26.91 }, { 0.6f, 26 } };
    WavefromView meter;
    EXPECT_EQ(meter.geometry(), QRect(0, 0, 320, 82));
    meter.startDisplay();
    for (const Case &c : cases) {
        capture(c.level);
        clock.advance(WavefromView::kPollMs);
        const QRectF bar = meter.barFrame();
        EXPECT_NEAR(bar.height(), c.height, 0.01) << c.level;
        // The bar stands on the line y = 26, also where it reaches above the top edge.
        EXPECT_NEAR(bar.bottom(), WavefromView::kBaseline, 0.01) << c.level;
        EXPECT_EQ(bar.width(), 320);
    }
    EXPECT_NEAR(meter.barFrame().top(), 0, 0.01);
    capture(0.45f);
    clock.advance(WavefromView::kPollMs);
    EXPECT_NEAR(meter.barFrame().top(), -0.91, 0.01);
}

TEST_F(GroupCallBars, AHiddenBarFollowsTheLevelAndOneTimerPollsAfterARestart)
{
    WavefromView meter;
    meter.startDisplay();
    meter.setHiddenWave(true);
    capture(0.3f);
    clock.advance(WavefromView::kPollMs);
    EXPECT_TRUE(meter.isWaveHidden());
    meter.setHiddenWave(false);
    EXPECT_NEAR(meter.barFrame().height(), 17.94, 0.01);

    const std::size_t before = clock.pendingCount();
    meter.stopDisplay();
    EXPECT_FALSE(meter.isPolling());
    EXPECT_EQ(clock.pendingCount(), before - 1);
    // The bar keeps its last frame while stopped.
    capture(0.6f);
    clock.advance(WavefromView::kPollMs);
    EXPECT_NEAR(meter.barFrame().height(), 17.94, 0.01);
    meter.startDisplay();
    meter.startDisplay();
    EXPECT_EQ(clock.pendingCount(), before);
    clock.advance(WavefromView::kPollMs);
    EXPECT_NEAR(meter.barFrame().height(), 26, 0.01);
}

TEST_F(GroupCallBars, HandsFreeTapsWithinHalfASecondAreIgnoredFromTheLastOneThatActed)
{
    GroupChatFootView foot(QRect(0, 0, 320, 82), &call);
    ImageButton *button = foot.freeHandBtn();
    EXPECT_EQ(button->geometry(), QRect(12, 33, 95, 43));
    EXPECT_EQ(foot.muteBtn()->geometry(), QRect(215, 33, 95, 43));

    button->click();
    EXPECT_TRUE(foot.btnHandsfreeIsDown());
    EXPECT_TRUE(CPjsua::shareInstance()->speakerOn());
    EXPECT_EQ(foot.freeHandImageName(), QStringLiteral("group_call_foot_handFree_h.png"));
    clock.advance(300);
    button->click(); // 0.3 s after: ignored, and the guard is not renewed
    EXPECT_TRUE(foot.btnHandsfreeIsDown());
    clock.advance(300);
    button->click(); // 0.6 s after the first
    EXPECT_FALSE(foot.btnHandsfreeIsDown());
    EXPECT_FALSE(CPjsua::shareInstance()->speakerOn());
    EXPECT_EQ(foot.freeHandImageName(), QStringLiteral("group_call_foot_handFree_n.png"));
    EXPECT_EQ(call.seen, (QStringList { "proximity off", "proximity on" }));
}

TEST_F(GroupCallBars, HandsFreeAtEntryTakesNoGuardSoTheFirstTapSwitchesItOff)
{
    GroupChatFootView foot(QRect(0, 0, 320, 82), &call);
    foot.freeHandBtn()->click();
    clock.advance(100);
    foot.enterGroupChatFreeHand();
    EXPECT_TRUE(foot.btnHandsfreeIsDown());
    EXPECT_TRUE(CPjsua::shareInstance()->speakerOn());
    clock.advance(400); // 0.5 s after the tap that acted; the entry did not renew the guard
    foot.freeHandBtn()->click();
    EXPECT_FALSE(foot.btnHandsfreeIsDown());

    GroupChatFootView fresh(QRect(0, 0, 320, 82), &call);
    fresh.enterGroupChatFreeHand();
    fresh.freeHandBtn()->click();
    EXPECT_FALSE(fresh.btnHandsfreeIsDown());
    EXPECT_FALSE(CPjsua::shareInstance()->speakerOn());
}

// The screen is made before it is presented over the window, at another width: both bars keep their
// right-hand buttons and centred texts inside whatever width they end with.
TEST_F(GroupCallBars, BarsFollowTheWidthTheyAreGivenLater)
{
    GroupChatHeadView head(QRect(0, 0, 640, 50), &call);
    GroupChatFootView foot(QRect(0, 0, 640, 82), &call);
    head.resize(320, 50);
    foot.resize(320, 82);
    // A hidden widget hears of its new size when it is shown, as the presented screen is.
    head.show();
    foot.show();
    EXPECT_EQ(head.inviteButton()->geometry(), QRect(268, 2, 52, 44));
    EXPECT_EQ(head.groupNameLabel()->geometry(), QRect(50, 0, 220, 50));
    EXPECT_EQ(foot.muteBtn()->geometry(), QRect(215, 33, 95, 43));
    EXPECT_EQ(foot.freeHandBtn()->geometry(), QRect(12, 33, 95, 43));
    const QRect clock = foot.callTimeLabel()->geometry();
    EXPECT_TRUE(foot.rect().contains(clock));
    EXPECT_LE(std::abs(clock.center().x() - foot.rect().center().x()), 1);
}

// The clock and the creator's tip lie between the toggles: a click anywhere on a toggle reaches it, the
// creator's too.
TEST_F(GroupCallBars, TheTogglesTakeClicksOverTheirWholeArea)
{
    for (const bool creator : { false, true }) {
        SCOPED_TRACE(creator ? "creator" : "member");
        GroupChatFootView foot(QRect(0, 0, 320, 82), &call);
        foot.setGroupChatFootViewByHaveMic(true, false, creator);
        foot.show();
        for (ImageButton *button : { foot.freeHandBtn(), foot.muteBtn() }) {
            const QRect area = button->geometry();
            for (const QPoint &p : { area.center(), area.topLeft(), area.topRight(), area.bottomLeft(),
                     area.bottomRight(), QPoint(area.left(), area.center().y()),
                     QPoint(area.right(), area.center().y()) }) {
                QWidget *hit = foot.childAt(p);
                EXPECT_TRUE(hit == button || button->isAncestorOf(hit))
                    << p.x() << "," << p.y() << " finds " << (hit ? qPrintable(hit->objectName()) : "nothing");
            }
            for (QLabel *label : { foot.callTimeLabel(), foot.groupChatTipLabel() })
                EXPECT_FALSE(label->geometry().intersects(area));
        }
        // The clock still fits its column.
        EXPECT_GE(foot.callTimeLabel()->width(),
            foot.callTimeLabel()->fontMetrics().horizontalAdvance(QStringLiteral("100:00:00")));
    }
}

TEST_F(GroupCallBars, MuteHidesTheBarAndSilencesTheMicrophoneWithoutAGuard)
{
    GroupChatFootView foot(QRect(0, 0, 320, 82), &call);
    foot.muteBtn()->click();
    EXPECT_TRUE(foot.btnMuteIsDown());
    EXPECT_TRUE(foot.wavefrom()->isWaveHidden());
    EXPECT_TRUE(pjmedia_snd_port_get_mic_mute());
    EXPECT_EQ(foot.muteImageName(), QStringLiteral("group_call_foot_mute_h.png"));
    foot.muteBtn()->click();
    EXPECT_FALSE(foot.btnMuteIsDown());
    EXPECT_FALSE(foot.wavefrom()->isWaveHidden());
    EXPECT_FALSE(pjmedia_snd_port_get_mic_mute());
    foot.muteBtn()->click();
    EXPECT_TRUE(foot.btnMuteIsDown());
}

TEST_F(GroupCallBars, TheClockCountsHoursPastTwoDigitsAndASecondStartKeepsItsSeconds)
{
    const std::pair<int, const char *> cases[] = { { 0, "00:00:00" }, { 59, "00:00:59" },
        { 3599, "00:59:59" }, { 3600, "01:00:00" }, { 360000, "100:00:00" }, { 360000 + 3661, "101:01:01" } };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(GroupChatFootView::clockText(seconds), QLatin1String(text)) << seconds;

    GroupChatFootView foot(QRect(0, 0, 320, 82), &call);
    EXPECT_EQ(foot.callTimeLabel()->text(), QStringLiteral("00:00:00"));
    foot.userEnterGroupChatInFootView();
    clock.advance(3 * GroupChatFootView::kClockTickMs);
    foot.userEnterGroupChatInFootView(); // the own join report after the entry
    const std::size_t timers = clock.pendingCount();
    clock.advance(3600 * std::int64_t(GroupChatFootView::kClockTickMs) - 3000);
    EXPECT_EQ(foot.callTimeLabel()->text(), QStringLiteral("01:00:00"));
    EXPECT_EQ(foot.getGroupChatSeconds(), 3600);
    EXPECT_EQ(clock.pendingCount(), timers);
    foot.stopSecondTimer();
    EXPECT_EQ(foot.getGroupChatSeconds(), 0);
    EXPECT_EQ(foot.callTimeLabel()->text(), QStringLiteral("01:00:00"));
    clock.advance(5000);
    EXPECT_EQ(foot.callTimeLabel()->text(), QStringLiteral("01:00:00"));
}

TEST_F(GroupCallBars, TheTipLineShowsForTheCreatorOnly)
{
    GroupChatFootView foot(QRect(0, 0, 320, 82), &call);
    EXPECT_TRUE(foot.groupChatTipLabel()->isHidden());
    foot.setGroupChatFootViewByHaveMic(true, true, true);
    EXPECT_FALSE(foot.groupChatTipLabel()->isHidden());
    foot.setGroupChatFootViewByHaveMic(true, false, false);
    EXPECT_TRUE(foot.groupChatTipLabel()->isHidden());
}

TEST_F(GroupCallBars, LeavingAsksFirstAndATouchOpensTheGroupOnlyWhenThereIsOne)
{
    call.title = QStringLiteral("周末登山群(3)");
    GroupChatHeadView head(QRect(0, 0, 320, 50), &call);
    EXPECT_EQ(GroupChatHeadView::sharedInstance(), &head);
    EXPECT_EQ(head.groupNameLabel()->fullText(), QStringLiteral("周末登山群(3)"));
    EXPECT_EQ(head.groupNameLabel()->geometry(), QRect(50, 0, 220, 50));

    head.leaveButton()->click();
    ASSERT_TRUE(head.alertView());
    EXPECT_EQ(head.alertView()->message(), QStringLiteral("是否确定离开群聊"));
    head.alertView()->dismissWithClickedButtonIndex(0);
    EXPECT_TRUE(call.seen.isEmpty());
    head.leaveButton()->click();
    head.alertView()->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(call.seen, (QStringList { "leave" }));
    EXPECT_FALSE(head.alertView());

    // Closed from outside (the call ends): no leave.
    head.leaveButton()->click();
    head.hideAlertView();
    EXPECT_FALSE(head.alertView());
    head.inviteButton()->click();
    EXPECT_EQ(call.seen, (QStringList { "leave", "invite" }));

    call.seen.clear();
    pressAt(&head, QPoint(160, 25));
    EXPECT_TRUE(call.seen.isEmpty()); // an ad-hoc call has no group
    call.groupId = QStringLiteral("555");
    pressAt(&head, QPoint(160, 25));
    EXPECT_EQ(call.seen, (QStringList { "group:555" }));

    head.setHeadTitle(QStringLiteral("一个名字很长很长很长很长很长的群组(12)"));
    EXPECT_TRUE(head.groupNameLabel()->text().contains(QChar(0x2026)));
    EXPECT_TRUE(head.groupNameLabel()->text().endsWith(QStringLiteral("(12)")));
}

TEST_F(GroupCallBars, TheInvitationNamesTheInviterAndActsOncePerButton)
{
    GroupDialingViewController screen(&call);
    screen.resize(320, 548);
    screen.loadViewIfNeeded();
    GroupDialingView *view = screen.groupGialingView();
    EXPECT_EQ(view->headView()->contactNameLabel()->text(), QStringLiteral("您的好友"));
    EXPECT_EQ(view->headView()->styleLabel()->text(), QStringLiteral("邀请你加入群聊"));
    EXPECT_EQ(view->centerView()->groupNameLabel()->text(), QStringLiteral("Voxlin群"));
    // The buttons stand inside the screen, and each part holds what it lays out: nothing of the
    // group's name or of the buttons is clipped away by a part too small for it.
    EXPECT_TRUE(screen.rect().contains(view->footView()->geometry()));
    for (QWidget *part : { static_cast<QWidget *>(view->centerView()), static_cast<QWidget *>(view->footView()) }) {
        for (QWidget *child : part->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(part->rect().contains(child->geometry()))
                << child->metaObject()->className() << " reaches past its part";
    }

    call.inviter = QStringLiteral("李四");
    call.group = std::make_shared<GroupObject>();
    call.group->setName(QStringLiteral("周末登山群"));
    screen.refreshGroupDialingViewUserInfo();
    EXPECT_EQ(view->headView()->contactNameLabel()->text(), QStringLiteral("李四"));
    // The group's name alone, without a member count.
    EXPECT_EQ(view->centerView()->groupNameLabel()->text(), QStringLiteral("周末登山群"));
    EXPECT_TRUE(renderWidget(&screen, QStringLiteral("GroupDialingViewController")));

    view->footView()->btnAccept()->click();
    view->footView()->btnAccept()->click();
    view->footView()->btnRefuse()->click();
    view->footView()->btnRefuse()->click();
    EXPECT_EQ(call.seen, (QStringList { "accept", "refuse" }));
}

TEST_F(GroupCallBars, TheLogStampsEachLineAndSkipsEmptyOnes)
{
    GroupChatLogView view;
    view.settext(QStringLiteral("接听会话 ret=0"));
    view.settext(QString());
    const QString text = view.text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("日期:"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" 接听会话 ret=0\n\n\n\n"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("日期:")), 1);
    view.show();
    view.hideButton()->click();
    EXPECT_TRUE(view.isHidden());
}

TEST_F(GroupCallBars, ThePushToTalkLampAndSoundsFollowTheButton)
{
    platform::RecordingSoundPlayer player;
    platform::SoundPlayer::setInstance(&player);
    {
        ChatMicView mic(QRect(0, 0, 80, 80));
        EXPECT_EQ(ChatMicView::sharedInstance(), &mic);
        // Not held: grey whatever the status.
        for (int status : { 0, 1, 2, 3 }) {
            mic.setMicStatus(status);
            EXPECT_EQ(mic.shownLamp(), 0) << status;
        }
        mic.touchDown();
        EXPECT_TRUE(mic.isGabMic());
        EXPECT_EQ(mic.shownLamp(), 1);
        const std::pair<int, int> held[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 3 }, { -1, 3 } };
        for (const auto &[status, lamp] : held) {
            mic.setMicStatus(status);
            EXPECT_EQ(mic.shownLamp(), lamp) << status;
        }
        mic.touchUp();
        EXPECT_FALSE(mic.isGabMic());
        EXPECT_EQ(mic.shownLamp(), 0);
        ASSERT_TRUE(testutil::waitUntil([&] { return player.plays.size() >= 2; }));
        EXPECT_EQ(player.names(), (QStringList { "talkroom_press.mp3", "talkroom_up.mp3" }));
    }
    EXPECT_EQ(ChatMicView::sharedInstance(), nullptr);
    const QString names[] = { "talkroom_press", "talkroom_up", "talkroom_begin", "talkroom_sasasa",
        "talkroom_othersbegin", "" };
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(ChatMicView::soundNameForType(type), names[type]) << type;
    platform::SoundPlayer::setInstance(nullptr);
}

} // namespace
