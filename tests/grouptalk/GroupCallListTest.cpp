// The in-call member list: painted rows over a model of the call's rows, which buttons each row offers,
// removal and quitting through their confirmations, the covers over an opened row, the delayed row
// selection, the tip strip, the user's own microphone state to the foot bar, and the end of a
// pull-to-refresh. Renders the in-call screen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

#include "core/UserInfoManager.h"
#include "grouptalk/GroupChatCell.h"
#include "grouptalk/GroupChatDelegate.h"
#include "grouptalk/GroupChatFootView.h"
#include "grouptalk/GroupChatHeadView.h"
#include "grouptalk/GroupChatListView.h"
#include "grouptalk/GroupChatTipView.h"
#include "grouptalk/GroupChatView.h"
#include "platform/TimerSource.h"
#include "sip/CPjsua.h"
#include "support/DeviceZone.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"
#include "ui/AttributedString.h"
#include "ui/RefreshListView.h"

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
        if (!cell)
            return { QStringLiteral("(no cell)") };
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
    // A swiped row carries them, and a cell already out takes the new set when the user's role changes.
    makeView();
    ASSERT_EQ(view->model()->rowCount(), call.rows.size());
    SwipeableCell *inCall = view->swipeCell(rowOf("100002"));
    EXPECT_TRUE(titlesOf(inCall).isEmpty());
    EXPECT_EQ(titlesOf(view->swipeCell(rowOf("100003"))), remove);
    EXPECT_EQ(titlesOf(view->swipeCell(rowOf("100005"))), both);
    call.creater = true;
    view->setGroupChatMembers();
    EXPECT_EQ(titlesOf(inCall), remove);
    EXPECT_EQ(view->swipeCell(rowOf("100002")), inCall);
}

// A room tells every member's change by handing the whole list over again: a member's change repaints
// his row alone, and his open row closes when its buttons change while another open row stays open;
// rows that leave or come lay the list out again and close what was open.
TEST_F(GroupCallList, AMembersChangeRepaintsHisRowAndRowsThatComeOrGoRelayTheList)
{
    makeView();
    view->show();
    GroupChatListModel *model = view->model();
    QSignalSpy repainted(model, &QAbstractItemModel::dataChanged);
    QSignalSpy relaid(model, &QAbstractItemModel::modelReset);
    SwipeableCell *ringing = view->swipeCell(rowOf("100003"));
    ringing->showRightUtilityButtonsAnimated(false);
    ASSERT_EQ(view->currentRightOpenSwipeCell(), ringing);

    // Nothing changed: nothing is repainted, the open row stays open.
    view->setGroupChatMembers();
    EXPECT_EQ(repainted.count(), 0);
    EXPECT_EQ(view->currentRightOpenSwipeCell(), ringing);

    call.rows.at(rowOf("100003"))->groupMember->setCallStatus(QStringLiteral("403"));
    view->setGroupChatMembers();
    ASSERT_EQ(repainted.count(), 1);
    EXPECT_EQ(repainted.at(0).at(0).value<QModelIndex>().row(), rowOf("100003"));
    EXPECT_EQ(repainted.at(0).at(1).value<QModelIndex>().row(), rowOf("100003"));
    EXPECT_EQ(relaid.count(), 0);
    EXPECT_EQ(view->rowView(rowOf("100003")).status, QStringLiteral("用户离线"));
    EXPECT_EQ(titlesOf(ringing), (QStringList { "重拨", "移除" }));
    EXPECT_EQ(ringing->state(), SwipeableCell::Closed);
    EXPECT_EQ(view->currentRightOpenSwipeCell(), nullptr);
    EXPECT_FALSE(view->upCoverView()->isVisible());

    // Another member's change leaves an open row with the same buttons open.
    SwipeableCell *missed = view->swipeCell(rowOf("100005"));
    missed->showRightUtilityButtonsAnimated(false);
    repainted.clear();
    call.rows.at(rowOf("100004"))->groupMember->setCallStatus(QStringLiteral("183"));
    view->setGroupChatMembers();
    ASSERT_EQ(repainted.count(), 1);
    EXPECT_EQ(repainted.at(0).at(0).value<QModelIndex>().row(), rowOf("100004"));
    EXPECT_EQ(view->currentRightOpenSwipeCell(), missed);
    EXPECT_EQ(missed->state(), SwipeableCell::RightOpen);

    // A member leaves: the list is laid out again and the open row closes.
    call.rows.removeLast();
    view->setGroupChatMembers();
    EXPECT_EQ(relaid.count(), 1);
    ASSERT_EQ(model->rowCount(), call.rows.size());
    EXPECT_EQ(view->currentRightOpenSwipeCell(), nullptr);
    EXPECT_FALSE(view->upCoverView()->isVisible());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view->findChildren<SwipeableCell *>().isEmpty());

    call.rows.append(listRow(QStringLiteral("100007"), QStringLiteral("180"), QStringLiteral("孙八")));
    call.rows.append(listRow(QStringLiteral("100008"), QStringLiteral("183"), QStringLiteral("周九")));
    view->setGroupChatMembers();
    ASSERT_EQ(model->rowCount(), call.rows.size());
    for (int i = 0; i < call.rows.size(); ++i)
        EXPECT_EQ(model->row(i), call.rows.at(i)) << i;
    EXPECT_EQ(view->rowView(rowOf("100008")).status, QStringLiteral("正在振铃..."));
    EXPECT_EQ(titlesOf(view->swipeCell(rowOf("100008"))), QStringList { "移除" });
}

TEST_F(GroupCallList, TheCreatorRemovingHisOwnRowLeavesTheCall)
{
    call.creater = true;
    makeView();
    SwipeableCell *own = view->swipeCell(rowOf(kSelfId));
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
    SwipeableCell *ringing = view->swipeCell(rowOf("100003"));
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
    SwipeableCell *missed = view->swipeCell(rowOf("100005"));
    missed->showRightUtilityButtonsAnimated(false);
    missed->rightButtons().at(0)->click();
    EXPECT_EQ(call.seen, (QStringList { "redial:100005" }));
    EXPECT_FALSE(view->openAlert());
    missed = view->swipeCell(rowOf("100005"));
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
    RefreshListView *table = view->chatListView()->tableView();
    table->verticalScrollBar()->setValue(120);
    QCoreApplication::processEvents();
    SwipeableCell *cell = view->swipeCell(6);
    cell->showRightUtilityButtonsAnimated(false);
    EXPECT_EQ(view->currentRightOpenSwipeCell(), cell);
    // The row's top: its place in the list less the scroll offset, below the head bar and the tip's band.
    const int y = GroupChatView::kHeadHeight + GroupChatView::kTipHeight + 6 * (GroupChatCellDelegate::kRowHeight + 1) - 120;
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

// More members than the list shows at once: the scroll bar stands beside the rows, and every painted
// row lays itself out in the width left: the state whole at the row's right end, the name before it,
// elided with "…" when it is too long.
TEST_F(GroupCallList, APaintedRowFitsTheWidthBesideTheScrollBar)
{
    for (int i = 0; i < 6; ++i)
        call.rows.append(
            listRow(QStringLiteral("2000%1").arg(i), QStringLiteral("405"), QStringLiteral("成员%1").arg(i)));
    const QString longName = QStringLiteral("一个名字特别特别特别特别特别特别长的群成员");
    call.rows.append(listRow(QStringLiteral("200099"), QStringLiteral("405"), longName));
    ASSERT_GT(call.rows.size(), 8);
    makeView(548);
    view->show();
    QCoreApplication::processEvents();
    RefreshListView *table = view->chatListView()->tableView();
    ASSERT_TRUE(table->verticalScrollBar()->isVisible());
    const int visibleRight = table->viewport()->width();
    ASSERT_LT(visibleRight, 320);
    const QFontMetrics nameFont(systemFont(16, true));
    const QFontMetrics stateFont(systemFont(14));
    for (int i = 0; i < call.rows.size(); ++i) {
        SCOPED_TRACE(i);
        const GroupChatCellDelegate::Layout row = view->rowLayout(i);
        EXPECT_EQ(table->visualRect(view->model()->index(i)).width(), visibleRight);
        if (i == 0 || i == 1)
            continue; // in the call: the entry time, checked below
        ASSERT_FALSE(view->rowView(i).status.isEmpty());
        EXPECT_EQ(row.statusText, view->rowView(i).status);
        EXPECT_EQ(row.status.right() + 1, visibleRight - 10);
        EXPECT_LE(stateFont.horizontalAdvance(row.statusText), row.status.width());
        EXPECT_LT(row.name.right(), row.status.left());
        EXPECT_LE(nameFont.horizontalAdvance(row.nameText), row.name.width());
    }
    const GroupChatCellDelegate::Layout longRow = view->rowLayout(call.rows.size() - 1);
    EXPECT_TRUE(longRow.nameText.endsWith(QChar(0x2026))) << longRow.nameText.toStdString();
    EXPECT_TRUE(longName.startsWith(longRow.nameText.chopped(1)));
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
    // The entry times are the service's (UTC+8): a device in Beijing shows them as written.
    const DeviceZone beijing("Asia/Shanghai");
    makeView();
    EXPECT_EQ(view->chatHeadView()->geometry(), QRect(0, 0, 320, 50));
    EXPECT_EQ(view->chatListView()->geometry(), QRect(0, 50 + 25, 320, 548 - 132 - 25));
    EXPECT_EQ(view->chatFootView()->geometry(), QRect(0, 548 - 82, 320, 82));
    EXPECT_EQ(GroupChatView::shareInstance(), view.get());
    EXPECT_EQ(view->rowView(0).status, QStringLiteral("10:00"));
    EXPECT_EQ(view->rowView(rowOf("100003")).status, QStringLiteral("正在振铃..."));
    view->chatFootView()->userEnterGroupChatInFootView();
    clock.advance(65'000);
    view->setTipMessage(QStringLiteral("李四加入群聊"));
    view->show();
    // The tip lies over no member's row, the first one's name included.
    QAbstractItemView *rows = view->chatListView()->tableView();
    const QRect firstRow(rows->viewport()->mapTo(view.get(), rows->visualRect(rows->model()->index(0, 0)).topLeft()),
        rows->visualRect(rows->model()->index(0, 0)).size());
    EXPECT_FALSE(view->chatTipView()->geometry().intersects(firstRow))
        << firstRow.y() << " " << view->chatTipView()->geometry().bottom();
    EXPECT_TRUE(renderWidget(view.get(), QStringLiteral("GroupChatView")));
    view.reset();
    EXPECT_EQ(GroupChatView::shareInstance(), nullptr);
}

} // namespace

// A hundred members: all are listed with the list, painted, with no widget per row; a swipe gives its
// row a cell of its own, and only that one; a tap on a row opens its member after the delay.
TEST_F(GroupCallList, AHundredMembersArePaintedAndOnlyASwipedRowHoldsACell)
{
    call.rows.clear();
    for (int i = 0; i < 100; ++i)
        call.rows.append(listRow(QString::number(100100 + i), QStringLiteral("200"), QStringLiteral("成员%1").arg(i)));
    GroupChatView *list = makeView();
    list->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(list->model()->rowCount(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(list->model()->row(i), call.rows.at(i)) << i;
    for (int i : { 0, 37, 99 })
        EXPECT_EQ(list->rowView(i).name, QStringLiteral("成员%1").arg(i)) << i;
    EXPECT_TRUE(list->findChildren<GroupChatCell *>().isEmpty());
    EXPECT_TRUE(list->findChildren<SwipeableCell *>().isEmpty());

    // Rows in the call offer their buttons to the creator only.
    call.creater = true;
    list->setGroupChatMembers();
    RefreshListView *table = list->chatListView()->tableView();
    QWidget *viewport = table->viewport();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    QPoint at = table->visualRect(list->model()->index(2)).center();
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int step = 0; step < 12; ++step) {
        at.rx() -= 15;
        send(QEvent::MouseMove, at, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    ASSERT_TRUE(testutil::waitUntil([&] {
        clock.advance(FrameAnimation::kFrameMs);
        return list->currentRightOpenSwipeCell() != nullptr;
    }));
    EXPECT_EQ(list->currentRightOpenSwipeCell(), list->swipeCell(2));
    EXPECT_EQ(list->findChildren<SwipeableCell *>().size(), 1);
    EXPECT_EQ(list->findChildren<GroupChatCell *>().size(), 1);
    EXPECT_TRUE(list->upCoverView()->isVisible());
    EXPECT_TRUE(call.seen.isEmpty()) << "a swipe is no tap";

    list->hideSwipeCoverViewAction();
    ASSERT_TRUE(testutil::waitUntil([&] {
        clock.advance(FrameAnimation::kFrameMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return list->findChildren<SwipeableCell *>().isEmpty();
    }));
    const QPoint third = table->visualRect(list->model()->index(3)).center();
    send(QEvent::MouseButtonPress, third, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, third, Qt::NoButton);
    EXPECT_TRUE(call.seen.isEmpty());
    clock.advance(GroupChatView::kSelectionDelayMs);
    EXPECT_EQ(call.seen, QStringList { "show:100103" });
}
