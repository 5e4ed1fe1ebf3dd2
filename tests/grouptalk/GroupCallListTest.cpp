// The in-call member list: which buttons each listRow offers, removal and quitting through their
// confirmations, the covers over an opened listRow, the delayed listRow selection, the tip strip, the user's
// own microphone state to the foot bar, and the end of a pull-to-refresh. Renders the in-call screen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/UserInfoManager.h"
#include "grouptalk/GroupChatCell.h"
#include "grouptalk/GroupChatDelegate.h"
#include "grouptalk/GroupChatFootView.h"
#include "grouptalk/GroupChatHeadView.h"
#include "grouptalk/GroupChatListView.h"
#include "grouptalk/GroupChatView.h"
#include "platform/TimerSource.h"
#include "sip/CPjsua.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"
#include "ui/RefreshScrollArea.h"

namespace {

const QString kSelfId = QStringLiteral("100001");

ChatCellObjectPtr listRow(const QString &userId, const QString &status, const QString &nick,
    const QString &micType = QStringLiteral("no"), bool creator = false, const QString &enterTime = QString())
{
    auto object = std::make_shared<ChatCellObject>();
    object->groupMember->setUserId(userId);
    object->groupMember->setGroupNickName(nick);
    object->groupMember->setCallStatus(status);
    object->groupMember->setMicType(micType);
    object->groupMember->setEnterTime(enterTime);
    object->isCreateor = creator;
    return object;
}

// The call the list shows: rows and the creator flag set by the test; what the list asks is recorded.
class ScriptedCall : public GroupChatDelegate
{
public:
    void levalGroupChat() override { seen.append(QStringLiteral("leave")); }
    void reCallUserByID(const QString &id) override { seen.append(QStringLiteral("redial:") + id); }
    void showUserInfoByGroupMember(const GroupMemberPtr &m) override
    {
        seen.append(QStringLiteral("show:") + m->userId());
    }
    void remoceUserByID(const QStringList &ids, std::function<void(int)> done) override
    {
        seen.append(QStringLiteral("remove:") + ids.join(u','));
        removeDone = std::move(done);
    }
    void loadGroupMeetData(std::function<void(int)> done) override
    {
        seen.append(QStringLiteral("reload"));
        reloadDone = std::move(done);
    }
    bool isCreater() const override { return creater; }
    QList<ChatCellObjectPtr> getGroupMembers() const override { return rows; }
    QString getGroupTitle() const override { return QStringLiteral("周末登山群(%1)").arg(rows.size()); }

    QList<ChatCellObjectPtr> rows;
    bool creater = false;
    QStringList seen;
    std::function<void(int)> removeDone;
    std::function<void(int)> reloadDone;
};

class GroupCallList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserInfoManager::sharedInstance()->setLoginUserId(kSelfId);
        platform::TimerSource::setInstance(&clock);
        clock.advance(10'000);
        call.rows = { listRow(kSelfId, QStringLiteral("200"), QStringLiteral("我"), QStringLiteral("fix"), true,
                          QStringLiteral("2014-01-02 10:00:00")),
            listRow(QStringLiteral("100002"), QStringLiteral("200"), QStringLiteral("李四"),
                QStringLiteral("flow"), false, QStringLiteral("2014-01-02 09:00:00")),
            listRow(QStringLiteral("100003"), QStringLiteral("183"), QStringLiteral("王五")),
            listRow(QStringLiteral("100004"), QStringLiteral("180"), QStringLiteral("13912345678")),
            listRow(QStringLiteral("100005"), QStringLiteral("401"), QStringLiteral("赵六")),
            listRow(QStringLiteral("100006"), QStringLiteral("605"), QStringLiteral("钱七")) };
    }
    void TearDown() override
    {
        view.reset();
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
        platform::TimerSource::setInstance(nullptr);
        CPjsua::releaseSharedInstance();
    }

    GroupChatView *makeView(int height = 548)
    {
        view = std::make_unique<GroupChatView>(QRect(0, 0, 320, height), &call);
        view->setGroupChatMembers();
        view->setChatViewTitle(call.getGroupTitle());
        return view.get();
    }

    static QStringList titlesOf(SwipeableCell *cell)
    {
        QStringList out;
        for (QPushButton *b : cell->rightButtons())
            out.append(b->text());
        return out;
    }

    int rowOf(const QString &userId) const
    {
        for (int i = 0; i < call.rows.size(); ++i)
            if (call.rows.at(i)->groupMember->userId() == userId)
                return i;
        return -1;
    }

    platform::ManualTimerSource clock;
    ScriptedCall call;
    std::unique_ptr<GroupChatView> view;
};

TEST_F(GroupCallList, RowButtonsByStatusAndWhetherTheUserCreatedTheCall)
{
    struct Case
    {
        const char *status;
        QStringList creator, other;
    };
    const QStringList remove { "移除" }, both { "重拨", "移除" };
    const Case cases[] = { { "200", remove, {} }, { "180", remove, remove }, { "183", remove, remove },
        { "401", both, both }, { "605", both, both }, { "off", both, both }, { "160", both, both } };
    for (const Case &c : cases) {
        EXPECT_EQ(GroupChatView::rowButtonTitles(QLatin1String(c.status), true), c.creator) << c.status;
        EXPECT_EQ(GroupChatView::rowButtonTitles(QLatin1String(c.status), false), c.other) << c.status;
    }
    // The rows built carry them.
    makeView();
    ASSERT_EQ(view->cells().size(), call.rows.size());
    EXPECT_TRUE(titlesOf(view->cells().at(rowOf("100002"))).isEmpty());
    EXPECT_EQ(titlesOf(view->cells().at(rowOf("100003"))), remove);
    EXPECT_EQ(titlesOf(view->cells().at(rowOf("100005"))), both);
    call.creater = true;
    view->setGroupChatMembers();
    EXPECT_EQ(titlesOf(view->cells().at(rowOf("100002"))), remove);
}

// A room tells every member's change: the shown rows are refilled, not built again, rows that left go,
// rows that came are added, and a row whose buttons were open closes.
TEST_F(GroupCallList, AMembersChangeRefillsTheShownRows)
{
    makeView();
    const QList<SwipeableCell *> before = view->cells();
    QList<QPointer<SwipeableCell>> watched;
    for (SwipeableCell *cell : before)
        watched.append(cell);
    SwipeableCell *ringing = before.at(rowOf("100003"));
    ringing->showRightUtilityButtonsAnimated(false);

    call.rows.at(rowOf("100003"))->groupMember->setCallStatus(QStringLiteral("403"));
    call.rows.removeLast();
    view->setGroupChatMembers();
    ASSERT_EQ(view->cells().size(), call.rows.size());
    EXPECT_EQ(view->cells(), before.mid(0, call.rows.size()));
    EXPECT_EQ(view->contentOf(rowOf("100003"))->callingStatus()->text(), QStringLiteral("用户离线"));
    EXPECT_EQ(titlesOf(ringing), (QStringList { "重拨", "移除" }));
    EXPECT_EQ(ringing->state(), SwipeableCell::Closed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.last().isNull());

    call.rows.append(listRow(QStringLiteral("100007"), QStringLiteral("180"), QStringLiteral("孙八")));
    call.rows.append(listRow(QStringLiteral("100008"), QStringLiteral("183"), QStringLiteral("周九")));
    view->setGroupChatMembers();
    ASSERT_EQ(view->cells().size(), call.rows.size());
    EXPECT_EQ(view->cells().mid(0, before.size() - 1), before.mid(0, before.size() - 1));
    EXPECT_EQ(view->contentOf(rowOf("100008"))->callingStatus()->text(), QStringLiteral("正在振铃..."));
    EXPECT_EQ(titlesOf(view->cells().at(rowOf("100008"))), QStringList { "移除" });
    // Every row stands in the list in order, each followed by its line, the stretch last.
    QVBoxLayout *rows = view->chatListView()->rowsLayout();
    ASSERT_EQ(rows->count(), 2 * call.rows.size() + 1);
    for (int i = 0; i < call.rows.size(); ++i)
        EXPECT_EQ(rows->itemAt(2 * i)->widget(), view->cells().at(i)) << i;
    EXPECT_NE(rows->itemAt(rows->count() - 1)->spacerItem(), nullptr);
}

TEST_F(GroupCallList, TheCreatorRemovingHisOwnRowLeavesTheCall)
{
    call.creater = true;
    makeView();
    SwipeableCell *own = view->cells().at(rowOf(kSelfId));
    own->showRightUtilityButtonsAnimated(false);
    own->rightButtons().at(0)->click();
    ASSERT_TRUE(view->openAlert());
    EXPECT_EQ(view->openAlert()->message(), QStringLiteral("是否确定退出群聊"));
    view->openAlert()->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(call.seen, (QStringList { "leave" }));
}

TEST_F(GroupCallList, RemovingAsksFirstAndTheServersAnswerDecidesTheKick)
{
    makeView();
    SwipeableCell *ringing = view->cells().at(rowOf("100003"));
    ringing->showRightUtilityButtonsAnimated(false);
    ringing->rightButtons().at(0)->click();
    clock.advance(SwipeableCell::kAnimationMs + FrameAnimation::kFrameMs);
    EXPECT_EQ(ringing->state(), SwipeableCell::Closed);
    ASSERT_TRUE(view->openAlert());
    EXPECT_EQ(view->openAlert()->message(), QStringLiteral("是否确定移除"));
    view->openAlert()->dismissWithClickedButtonIndex(0);
    EXPECT_TRUE(call.seen.isEmpty());

    view->removeUserByID(QStringLiteral("100003"));
    view->openAlert()->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(call.seen, (QStringList { "remove:100003" }));
    EXPECT_EQ(view->kickedUserIDs(), (QStringList { "100003" }));
    ASSERT_TRUE(call.removeDone);
    // A completion after the list is gone finds nothing to do.
    auto late = call.removeDone;
    view.reset();
    late(0);

    makeView();
    view->removeUserByID(QString());
    EXPECT_FALSE(view->openAlert());
    // Closed from outside (the call ends): nothing is asked.
    view->removeUserByID(QStringLiteral("100005"));
    view->hideAlertView();
    EXPECT_FALSE(view->openAlert());
    EXPECT_EQ(call.seen, (QStringList { "remove:100003" }));
}

TEST_F(GroupCallList, RedialIsTheFirstOfTwoButtons)
{
    makeView();
    SwipeableCell *missed = view->cells().at(rowOf("100005"));
    missed->showRightUtilityButtonsAnimated(false);
    missed->rightButtons().at(0)->click();
    EXPECT_EQ(call.seen, (QStringList { "redial:100005" }));
    EXPECT_FALSE(view->openAlert());
    missed->showRightUtilityButtonsAnimated(false);
    missed->rightButtons().at(1)->click();
    ASSERT_TRUE(view->openAlert());
    EXPECT_EQ(view->openAlert()->message(), QStringLiteral("是否确定移除"));
}

TEST_F(GroupCallList, CoversLieExactlyAboveAndBelowTheOpenedRowAlsoWhenScrolled)
{
    for (int i = 0; i < 10; ++i)
        call.rows.append(
            listRow(QStringLiteral("2000%1").arg(i), QStringLiteral("401"), QStringLiteral("成员%1").arg(i)));
    makeView(548);
    view->show();
    RefreshScrollArea *table = view->chatListView()->tableView();
    table->verticalScrollBar()->setValue(120);
    QCoreApplication::processEvents();
    SwipeableCell *cell = view->cells().at(6);
    cell->showRightUtilityButtonsAnimated(false);
    EXPECT_EQ(view->currentRightOpenSwipeCell(), cell);
    const int y = GroupChatView::kHeadHeight + cell->mapTo(table->widget(), QPoint(0, 0)).y()
        - table->verticalScrollBar()->value();
    EXPECT_EQ(view->upCoverView()->geometry(), QRect(0, 44, 320, y - 44));
    EXPECT_EQ(view->downCoverView()->geometry(), QRect(0, y + 50, 320, 548 - y - 50 - 84));
    EXPECT_TRUE(view->upCoverView()->isVisible());

    // A tap on a cover closes the listRow and hides both covers.
    view->hideSwipeCoverViewAction();
    ASSERT_TRUE(testutil::waitUntil([&] {
        clock.advance(16);
        return cell->state() == SwipeableCell::Closed;
    }));
    EXPECT_FALSE(view->upCoverView()->isVisible());
    EXPECT_FALSE(view->downCoverView()->isVisible());
    EXPECT_EQ(view->currentRightOpenSwipeCell(), nullptr);
}

// More members than the list shows at once: the scroll bar takes the list's right edge, and every
// row's state keeps to the row's right end beside it, whole.
TEST_F(GroupCallList, AMembersStateIsNotCutByTheScrollBar)
{
    for (int i = 0; i < 6; ++i)
        call.rows.append(
            listRow(QStringLiteral("2000%1").arg(i), QStringLiteral("405"), QStringLiteral("成员%1").arg(i)));
    ASSERT_GT(call.rows.size(), 8);
    makeView(548);
    view->show();
    QCoreApplication::processEvents();
    RefreshScrollArea *table = view->chatListView()->tableView();
    ASSERT_TRUE(table->verticalScrollBar()->isVisible());
    const int visibleRight = table->viewport()->width();
    for (int i = 0; i < call.rows.size(); ++i) {
        SCOPED_TRACE(i);
        GroupChatCell *row = view->contentOf(i);
        QLabel *state = row->callingStatus();
        ASSERT_FALSE(state->text().isEmpty());
        EXPECT_EQ(row->width(), visibleRight);
        EXPECT_EQ(state->geometry().right() + 1, row->width() - 10);
        EXPECT_LE(state->fontMetrics().horizontalAdvance(state->text()), state->width());
    }
}

TEST_F(GroupCallList, TwoTapsWithinTheSelectionDelayOpenTheMemberOnce)
{
    makeView();
    view->selectRow(rowOf("100002"));
    clock.advance(GroupChatView::kSelectionDelayMs - 1);
    view->selectRow(rowOf("100002"));
    clock.advance(GroupChatView::kSelectionDelayMs - 1);
    EXPECT_TRUE(call.seen.isEmpty());
    clock.advance(1);
    EXPECT_EQ(call.seen, (QStringList { "show:100002" }));
    view->selectRow(rowOf("100003"));
    view.reset(); // a selection pending when the list goes does nothing
    clock.advance(GroupChatView::kSelectionDelayMs);
    EXPECT_EQ(call.seen, (QStringList { "show:100002" }));
}

TEST_F(GroupCallList, ATipFadesOverThreeSecondsAndANewOneStartsAgainAtSevenTenths)
{
    makeView();
    EXPECT_EQ(view->tipAlpha(), 0);
    view->setTipMessage(QStringLiteral("李四加入群聊"));
    EXPECT_DOUBLE_EQ(view->tipAlpha(), 0.7);
    clock.advance(1500);
    EXPECT_NEAR(view->tipAlpha(), 0.35, 0.02);
    view->setTipMessage(QStringLiteral("王五退出群聊"));
    EXPECT_DOUBLE_EQ(view->tipAlpha(), 0.7);
    clock.advance(GroupChatView::kTipFadeMs + 16);
    EXPECT_EQ(view->tipAlpha(), 0);
}

TEST_F(GroupCallList, TheUsersOwnMicrophoneTypeReachesTheFootBar)
{
    struct Case
    {
        const char *micType;
        bool creator;
        bool tipShown; // the foot bar shows its tip line for the creator when it was told
    };
    const Case cases[] = { { "fix", true, true }, { "flow", true, true }, { "no", true, true },
        { "no", false, false }, { "other", true, false } };
    for (const Case &c : cases) {
        call.rows.first()->groupMember->setMicType(QLatin1String(c.micType));
        call.rows.first()->isCreateor = c.creator;
        makeView();
        EXPECT_EQ(!view->chatFootView()->groupChatTipLabel()->isHidden(), c.tipShown) << c.micType;
    }
    const std::pair<const char *, std::optional<std::pair<bool, bool>>> states[]
        = { { "no", std::pair { false, false } }, { "fix", std::pair { true, true } },
              { "flow", std::pair { true, false } }, { "", std::nullopt }, { "FIX", std::nullopt } };
    for (const auto &[micType, state] : states)
        EXPECT_EQ(GroupChatView::micStateOf(QLatin1String(micType)), state) << micType;
    // No own listRow: the foot bar is not told.
    call.rows.removeFirst();
    makeView();
    EXPECT_TRUE(view->chatFootView()->groupChatTipLabel()->isHidden());
}

TEST_F(GroupCallList, APullReloadsTheCallAndEndsAfterItsAnswerWhateverTheError)
{
    makeView();
    UserInfoManager::sharedInstance()->setLastmodified(QVariant());
    view->ymrRefreshTableHeaderDidTriggerRefresh(view->chatListView()->tableView()->refreshHeader());
    EXPECT_TRUE(view->isLoading());
    EXPECT_EQ(call.seen, (QStringList { "reload" }));
    call.reloadDone(-1);
    EXPECT_TRUE(view->isLoading()); // the end runs on the main queue after the answer
    ASSERT_TRUE(testutil::waitUntil([&] { return !view->isLoading(); }));
    const QString stamp = UserInfoManager::sharedInstance()->getLastmodified().toString();
    EXPECT_TRUE(QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
        << stamp.toStdString();
}

TEST_F(GroupCallList, TheInCallScreenShowsTheBarsAndTheRows)
{
    makeView();
    EXPECT_EQ(view->chatHeadView()->geometry(), QRect(0, 0, 320, 50));
    EXPECT_EQ(view->chatListView()->geometry(), QRect(0, 50, 320, 548 - 132));
    EXPECT_EQ(view->chatFootView()->geometry(), QRect(0, 548 - 82, 320, 82));
    EXPECT_EQ(GroupChatView::shareInstance(), view.get());
    EXPECT_EQ(view->contentOf(0)->callingStatus()->text(), QStringLiteral("10:00"));
    EXPECT_EQ(view->contentOf(rowOf("100003"))->callingStatus()->text(), QStringLiteral("正在振铃..."));
    view->chatFootView()->userEnterGroupChatInFootView();
    clock.advance(65'000);
    view->setTipMessage(QStringLiteral("李四加入群聊"));
    view->show();
    EXPECT_TRUE(renderWidget(view.get(), QStringLiteral("GroupChatView")));
    view.reset();
    EXPECT_EQ(GroupChatView::shareInstance(), nullptr);
}

} // namespace

// A hundred members: the rows of the first screen come with the list, the rest a batch per turn of the
// event loop, each row showing its own member once all are there; a refill before the last batch loses
// none of them.
TEST_F(GroupCallList, AHundredMembersAreBuiltABatchAtATurnFirstScreenFirst)
{
    call.rows.clear();
    for (int i = 0; i < 100; ++i)
        call.rows.append(listRow(QString::number(100100 + i), QStringLiteral("200"), QStringLiteral("成员%1").arg(i)));
    GroupChatView *list = makeView();
    const int screenRows = 548 / (GroupChatListView::kRowHeight + 1) + 1;
    EXPECT_GE(list->cells().size(), screenRows);
    EXPECT_LT(list->cells().size(), 100);
    list->setGroupChatMembers();
    ASSERT_TRUE(testutil::waitUntil([&] { return list->cells().size() == 100; }));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(list->contentOf(i)->cellObject(), call.rows.at(i)) << i;
}
