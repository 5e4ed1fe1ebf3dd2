// The group tab and the group detail against the local service: what the list shows from the store
// and then from the service, how failures leave it, opening a group, and the detail's call button,
// do-not-disturb and a refused rename. Renders go to build/renders.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "GroupFixture.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "shell/VoxlAppDelegate.h"
#include "ui/ElidingLabel.h"
#include "grouptalk/GroupCallSession.h"
#include "grouptalk/GroupChatBL.h"
#include "grouptalk/GroupChatCell.h"
#include "grouptalk/GroupDialingView.h"
#include "grouptalk/GroupDetailTitleView.h"
#include "grouptalk/GroupTalkBL.h"
#include "grouptalk/GroupTalkCellContentView.h"
#include "grouptalk/GroupTalkController.h"
#include "grouptalk/GroupTalkListModel.h"
#include "grouptalk/GroupTalkDetialController.h"
#include "grouptalk/ModifyGroupTalkInfoViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"
#include "ui/RefreshScrollArea.h"
#include "ui/YmrRefreshTableHeaderView.h"
#include "ui/SwipeableCell.h"
#include "ui/ThemeConfigManager.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest/QTest>

#include <cstdlib>
#include <memory>

namespace {


class GroupScreens : public GroupFixture
{
protected:
    // A list screen that has finished its first load.
    std::unique_ptr<GroupTalkController> loadedList()
    {
        auto list = std::make_unique<GroupTalkController>();
        list->resize(320, 460);
        list->loadViewIfNeeded();
        EXPECT_TRUE(testutil::waitUntil([&] { return !list->titleView()->connecting(); }, testutil::kWaitMs));
        return list;
    }

    static QStringList ids(const QList<GroupObjectPtr> &groups)
    {
        QStringList out;
        for (const auto &g : groups)
            out.append(g->groupId());
        return out;
    }

    // The group tab at the window's size in its navigation stack, signed in, once the service's list with
    // `count` more groups of the user's has come.
    std::unique_ptr<NavigationStack> tabWithGroups(int count, GroupTalkController *&list)
    {
        signInToService();
        for (int i = 0; i < count; ++i)
            server.groups().createGroup(QStringLiteral("100001"), { "100002" }, QStringLiteral("群%1").arg(i));
        list = new GroupTalkController;
        auto nav = std::make_unique<NavigationStack>(list);
        nav->resize(320, 568);
        nav->show();
        EXPECT_TRUE(testutil::waitUntil(
            [&] { return !list->titleView()->connecting() && list->groups().size() > count; }, testutil::kWaitMs));
        return nav;
    }

    // Reloads and waits until that reload's answer reached the screen.
    static void reloadAndWait(GroupTalkController &list)
    {
        const int before = list.reloadAnswers();
        list.reFreashNetData();
        ASSERT_TRUE(testutil::waitUntil([&] { return list.reloadAnswers() > before; }, testutil::kWaitMs));
    }
};

TEST_F(GroupScreens, ListShowsTheStoreThenTheServiceWithPinsTipsAndCalls)
{
    signInToService();
    auto local = group(QStringLiteral("555"), QStringLiteral("旧群"),
        { member(QStringLiteral("100001"), QStringLiteral("555")) });
    GroupChatBL().addGroupChatObject(local);

    auto list = std::make_unique<GroupTalkController>();
    list->resize(320, 460);
    list->loadViewIfNeeded();
    EXPECT_EQ(ids(list->groups()), QStringList { QStringLiteral("555") });
    EXPECT_TRUE(list->titleView()->connecting());

    const QString family
        = server.groups().createGroup(QStringLiteral("100001"), { "100002" }, QStringLiteral("家人"));
    const QString work
        = server.groups().createGroup(QStringLiteral("100001"), { "100003", "100004" }, QString());
    ASSERT_TRUE(testutil::waitUntil([&] { return !list->titleView()->connecting(); }, testutil::kWaitMs));
    EXPECT_TRUE(ids(list->groups()).contains(family));
    EXPECT_TRUE(ids(list->groups()).contains(QStringLiteral("200001")));
    EXPECT_FALSE(ids(list->groups()).contains(QStringLiteral("555")));

    // A running call, a muted group, a pin and a tip.
    putRunningCall(QStringLiteral("meet_100002_1"), work, QStringLiteral("100002"));
    server.groups().setAcceptMsg(family, QStringLiteral("100001"), false);
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfGroupTalkControllerNoneAcceptMarkRedDotAndRefreshInfo"),
        QVariantMap { { QStringLiteral("groupId"), QStringLiteral("200001") },
            { QStringLiteral("content"), QStringLiteral("小明~~~~邀请您加入群聊") } });
    EXPECT_EQ(list->groupRedDotDictionary().value(QStringLiteral("200001")),
        QStringLiteral("小明~~~~邀请您加入群聊"));
    reloadAndWait(*list);
    // A copy: pinning reorders the list's own.
    const auto shown = list->groups();
    for (const auto &g : shown)
        if (g->groupId() == work)
            list->pinGroup(g);
    EXPECT_EQ(list->groups().first()->groupId(), work);
    ASSERT_EQ(list->model()->rowCount(), list->groups().size());
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const GroupTalkCellDelegate::Shown row = list->rowView(i);
        const QString id = row.group->groupId();
        EXPECT_EQ(row.redDot, id == QStringLiteral("200001")) << id.toStdString();
        if (id == work)
            EXPECT_TRUE(row.calling());
        if (id == family)
            EXPECT_TRUE(row.muted);
    }
    // Whatever a row shows (a pin, a call, a tip, a mute mark), its icon (46 high, 9 from its top) and
    // its name are painted inside its own slot: not cut at its top, not reaching into the row below.
    const QImage painted = paintedImage(list.get());
    QListView *view = list->listView();
    view->doItemsLayout();
    const QPoint viewport = view->viewport()->mapTo(list.get(), QPoint());
    struct Part
    {
        const char *what;
        int left;
        int right;
        int minHeight;
    };
    int checked = 0;
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        // The row without its one-pixel separator.
        const QRect slot
            = view->visualRect(list->model()->index(i)).adjusted(0, 0, 0, -1).translated(viewport);
        if (!painted.rect().contains(slot))
            continue;
        ++checked;
        for (const Part part : { Part { "icon", 10, 56, 40 }, Part { "name", 66, 250, 10 } })
            EXPECT_EQ(misplacedInk(painted, slot, part.left, part.right, part.minHeight), "")
                << part.what << " of row " << i;
    }
    EXPECT_GE(checked, 3);
    EXPECT_TRUE(renderWidget(list.get(), QStringLiteral("group_list")));
}

// The tab as the app shows it, the group tab's root in the signed-in shell: the bar's "+" and the empty
// list's button take a click at their centres, and the empty list's picture, text and button do not
// lie over each other.
TEST_F(GroupScreens, TheCreateButtonsTakeClicksAndTheEmptyListIsLaidOutInTheWindow)
{
    signInToService();
    fault(FaultInjector::Kind::Errno, QStringLiteral("/cluster/get_grouplist.php"), 1, 103);
    auto *list = new GroupTalkController;
    HostedScreen host(list, 2, HostedScreen::As::TabRoot);
    ASSERT_TRUE(testutil::waitUntil([&] { return !list->titleView()->connecting(); }, testutil::kWaitMs));
    ASSERT_TRUE(list->emptyView());
    EXPECT_EQ(describeFaults(host.faults()), "");

    QWidget *window = host.window();
    for (const char *name : { "createGroupButton", "emptyCreateGroupButton" }) {
        SCOPED_TRACE(name);
        auto *button = window->findChild<QWidget *>(QLatin1String(name));
        ASSERT_TRUE(button && button->isVisible());
        const QPoint centre = button->mapTo(window, button->rect().center());
        EXPECT_TRUE(window->rect().contains(centre));
        QWidget *hit = window->childAt(centre);
        EXPECT_TRUE(hit == button || button->isAncestorOf(hit))
            << "finds " << (hit ? hit->metaObject()->className() : "nothing");
    }
    auto *picture = list->emptyView()->findChild<QLabel *>(QStringLiteral("groupEmptyPicture"));
    auto *text = list->emptyView()->findChild<QLabel *>(QStringLiteral("groupEmptyText"));
    auto *start = list->emptyView()->findChild<QWidget *>(QStringLiteral("emptyCreateGroupButton"));
    ASSERT_TRUE(picture && text && start);
    const QList<QWidget *> parts { picture, text, start };
    for (int i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(list->emptyView()->rect().contains(parts[i]->geometry())) << i;
        for (int j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(host.inWindow(parts[i]).intersects(host.inWindow(parts[j]))) << i << " over " << j;
    }
    // The whole text shows, and the picture above it.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_LT(host.inWindow(picture).bottom(), host.inWindow(text).top());
    // All of it is laid out in the list as wide as it is now, each part centred in it.
    auto *area = list->emptyView()->parentWidget();
    while (area && !qobject_cast<QScrollArea *>(area))
        area = area->parentWidget();
    ASSERT_TRUE(area);
    const QRect port = host.inWindow(static_cast<QScrollArea *>(area)->viewport());
    EXPECT_EQ(host.inWindow(list->emptyView()).width(), port.width());
    for (QWidget *part : parts) {
        SCOPED_TRACE(part->objectName().toStdString());
        const QRect r = host.inWindow(part);
        EXPECT_TRUE(port.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_LE(std::abs((r.left() - port.left()) - (port.right() - r.right())), 1);
    }
}

// "免打扰" is a switch of 51 x 31, the accessory at its row's right end; a click at its centre turns it
// and sends the change.
TEST_F(GroupScreens, DoNotDisturbIsASwitchAtItsRowsRightEnd)
{
    signInToService();
    auto seed = std::make_shared<GroupObject>();
    seed->setGroupId(QStringLiteral("200001"));
    auto *detail = new GroupTalkDetialController(seed);
    HostedScreen host(detail, 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return detail->grid() && detail->disturbSwitch(); }, testutil::kWaitMs));
    HostedScreen::settle();
    auto *toggle = detail->findChild<QAbstractButton *>(QStringLiteral("disturbSwitch"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->size(), QSize(51, 31));
    auto *row = detail->findChild<QWidget *>(QStringLiteral("免打扰"));
    ASSERT_TRUE(row && row->isAncestorOf(toggle));
    const QRect inRow(toggle->mapTo(row, QPoint(0, 0)), toggle->size());
    EXPECT_EQ(row->width() - 1 - inRow.right(), 15);
    EXPECT_EQ(inRow.center().y(), row->rect().center().y());

    ASSERT_TRUE(detail->groupObject()->receiveMsg());
    const int before = requestsTo(QStringLiteral("/cluster/mod_groupinfo.php"));
    if (auto *area = detail->findChild<QScrollArea *>())
        area->ensureWidgetVisible(toggle);
    HostedScreen::settle();
    QWidget *window = host.window();
    const QPoint centre = toggle->mapTo(window, toggle->rect().center());
    QWidget *hit = window->childAt(centre);
    ASSERT_TRUE(hit == toggle || toggle->isAncestorOf(hit)) << (hit ? hit->metaObject()->className() : "nothing");
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_FALSE(detail->groupObject()->receiveMsg());
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return requestsTo(QStringLiteral("/cluster/mod_groupinfo.php")) == before + 1; }, testutil::kWaitMs));
    ASSERT_TRUE(testutil::waitUntil([&] { return detail->disturbSwitch() && detail->disturbSwitch()->isChecked(); },
        testutil::kWaitMs));
    EXPECT_EQ(describeFaults(host.faults()), "");
}

// The group fetched on opening can come back after the user turned the switch: read before the change,
// it still says the group rings. The switch, and the group the screen sends with its next change, show
// what the service took: the user's choice when it took it, what it held before when it refused it.
TEST_F(GroupScreens, AFetchAnsweredBeforeTheSwitchTurnedDoesNotTurnItBack)
{
    signInToService();
    const struct
    {
        const char *name;
        bool refused;
    } cases[] = { { "refused", true }, { "taken", false } }; // the refusal leaves the group ringing
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearReceived();
        // Held until released: the reply read on arrival goes out after the change was answered.
        server.faults().add({ FaultInjector::Kind::Late, QString(), QStringLiteral("/cluster/get_groupinfo.php"), 1,
            2 * testutil::kWaitMs });
        if (c.refused)
            server.faults().add(
                { FaultInjector::Kind::Errno, QString(), QStringLiteral("/cluster/mod_groupinfo.php"), 1, 0, 0, 103 });
        auto seed = std::make_shared<GroupObject>();
        seed->setGroupId(QStringLiteral("200001"));
        auto *detail = new GroupTalkDetialController(seed);
        HostedScreen host(detail, 2);
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return detail->disturbSwitch() && requestsTo(QStringLiteral("/cluster/get_groupinfo.php")) == 1; },
            testutil::kWaitMs));
        ASSERT_TRUE(detail->groupObject()->receiveMsg());
        ASSERT_FALSE(detail->disturbSwitch()->isChecked());

        const QPointer<QAbstractButton> turned = detail->disturbSwitch();
        QTest::mouseClick(turned, Qt::LeftButton, {}, turned->rect().center());
        // Answered: the rows are laid out again from the group.
        ASSERT_TRUE(
            testutil::waitUntil([&] { return !turned || detail->disturbSwitch() != turned; }, testutil::kWaitMs));
        ASSERT_EQ(requestsTo(QStringLiteral("/cluster/mod_groupinfo.php")), 1);
        // The screen asks for the running call once the fetched group is taken in.
        const QString calls = QStringLiteral("/cluster/get_groupcalllist.php");
        ASSERT_EQ(requestsTo(calls), 0);
        server.releaseSlowReplies();
        ASSERT_TRUE(testutil::waitUntil([&] { return requestsTo(calls) > 0; }, testutil::kWaitMs));
        ASSERT_TRUE(detail->disturbSwitch());
        EXPECT_EQ(detail->disturbSwitch()->isChecked(), !c.refused);
        EXPECT_EQ(detail->groupObject()->receiveMsg(), c.refused);
        if (auto *hud = QvProgressHUD::existingInstance())
            hud->hideProgress();
    }
}

// Group names and nicknames are shown as typed, markup included, wherever the group screens show them.
TEST_F(GroupScreens, MarkupInNamesIsShownAsTyped)
{
    signInToService();
    const QString markup = QStringLiteral("<font color=red size=6>系统通知</font>");
    server.groups().rename(QStringLiteral("200001"), markup);
    auto list = loadedList();
    auto group200001 = [&]() -> GroupObjectPtr {
        for (const auto &g : list->groups())
            if (g->groupId() == QStringLiteral("200001"))
                return g;
        return nullptr;
    };
    ASSERT_TRUE(group200001());

    auto seed = std::make_shared<GroupObject>();
    seed->setGroupId(QStringLiteral("200001"));
    GroupTalkDetialController detail(seed);
    detail.resize(320, 700);
    detail.loadViewIfNeeded();
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return detail.rowValue(QStringLiteral("群名称")) == markup; }, testutil::kWaitMs));

    GroupDialingCenterView invitation(QRect(0, 0, 320, 200), QString(), markup);
    invitation.setGroupHeadImageAndName(group200001());

    auto row = std::make_shared<ChatCellObject>();
    row->groupMember = member(QStringLiteral("100002"), QStringLiteral("200001"), markup);
    row->groupMember->setCallStatus(QStringLiteral("200"));
    GroupChatCell callRow;
    callRow.resize(GroupChatCell::kWidth, GroupChatCell::kHeight);
    callRow.setChatCellObject(row);

    // The painted row draws the name as text; the row taken up by a swipe shows it in labels.
    QWidget *groupRow = nullptr;
    for (int i = 0; i < list->model()->rowCount() && !groupRow; ++i)
        if (list->groups().at(i)->groupId() == QStringLiteral("200001")) {
            EXPECT_EQ(list->rowView(i).name, markup);
            groupRow = list->swipeCell(i);
        }
    ASSERT_TRUE(groupRow);
    const QList<std::pair<const char *, QWidget *>> screens {
        { "group row", groupRow },
        { "detail", &detail },
        { "invitation", &invitation },
        { "call row", &callRow },
    };
    for (const auto &[name, screen] : screens) {
        SCOPED_TRACE(name);
        int shown = 0;
        for (QLabel *label : screen->findChildren<QLabel *>()) {
            const QString text = label->text();
            auto *eliding = qobject_cast<ElidingLabel *>(label);
            if (!text.contains(QStringLiteral("<font")) && !(eliding && eliding->fullText() == markup))
                continue;
            ++shown;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << text.toStdString();
        }
        EXPECT_GT(shown, 0);
    }
}

// A group made elsewhere (here: by its creator's picker, through the service) shows after a pull, with no
// restart; the header is back at rest at once.
TEST_F(GroupScreens, PullingTheListDownShowsANewGroup)
{
    signInToService();
    auto list = loadedList();
    const QString fresh
        = server.groups().createGroup(QStringLiteral("100001"), { "100002" }, QStringLiteral("新群"));
    ASSERT_FALSE(ids(list->groups()).contains(fresh));
    RefreshScrollArea *table = list->tableView();
    ASSERT_TRUE(table && table->refreshHeader());
    const int before = list->reloadAnswers();
    table->beginDragging();
    table->dragBy((YmrRefreshTableHeaderView::kPullThreshold + 10) / RefreshScrollArea::kPullResistance);
    table->endDragging();
    ASSERT_TRUE(testutil::waitUntil([&] { return list->reloadAnswers() > before; }, testutil::kWaitMs));
    EXPECT_TRUE(ids(list->groups()).contains(fresh));
    EXPECT_EQ(list->model()->rowCount(), list->groups().size());
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return table->refreshHeader()->state() == YmrRefreshTableHeaderView::StateNormal; }, testutil::kWaitMs));
}

// A group the user makes shows in the list as soon as the service confirms it, with no pull and no
// other reload, whether or not its maker waits for the answer.
TEST_F(GroupScreens, AGroupTheUserMakesShowsOnceTheServiceConfirmsIt)
{
    signInToService();
    auto list = loadedList();
    for (const bool answered : { true, false }) {
        SCOPED_TRACE(answered ? "the maker waits for the answer" : "the maker does not wait");
        const QStringList before = ids(list->groups());
        QString made;
        GroupTalkBL::GroupBlock done;
        if (answered)
            done = [&](const GroupObjectPtr &group, const GroupTalkBL::Error &error) {
                if (GroupTalkBL::succeeded(error) && group)
                    made = group->groupId();
            };
        GroupTalkBL::create()->createGroupByMemberList({ "100002", "100003" }, done);
        ASSERT_TRUE(testutil::waitUntil([&] { return list->groups().size() == before.size() + 1; }, testutil::kWaitMs))
            << "shown: " << ids(list->groups()).join(u',').toStdString();
        if (answered)
            EXPECT_TRUE(ids(list->groups()).contains(made));
        EXPECT_EQ(list->model()->rowCount(), list->groups().size());
    }
}

// A group made from "+" below a long list: it has no call yet and sorts last, and the list scrolls to it so
// that the user sees it.
TEST_F(GroupScreens, AGroupTheUserMakesIsScrolledIntoView)
{
    GroupTalkController *list = nullptr;
    const auto nav = tabWithGroups(20, list);
    ASSERT_FALSE(HasFailure());
    QString made;
    const int answers = list->reloadAnswers();
    GroupTalkBL::create()->createGroupByMemberList(
        { "100002", "100003" }, [&](const GroupObjectPtr &group, const GroupTalkBL::Error &error) {
            if (GroupTalkBL::succeeded(error) && group)
                made = group->groupId();
        });
    // Made, listed, and the service's list that follows the making has come back too.
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return !made.isEmpty() && list->model()->rowOf(made) >= 0 && list->reloadAnswers() > answers; },
        testutil::kWaitMs));
    QCoreApplication::processEvents();
    const int row = list->model()->rowOf(made);
    EXPECT_EQ(row, list->model()->rowCount() - 1) << "a group without a call sorts last";
    QWidget *viewport = list->tableView()->viewport();
    const QRect rect = list->listView()->visualRect(list->model()->index(row));
    const QRect shown(list->listView()->viewport()->mapTo(viewport, rect.topLeft()), rect.size());
    EXPECT_TRUE(viewport->rect().contains(shown))
        << "row at " << shown.y() << ", the list shows 0 to " << viewport->height();
}

// Many groups, no widget per row: the rows are painted; a sideways drag on a row gives that row alone a
// swipeable cell with its buttons, and a click on a row opens its group.
TEST_F(GroupScreens, RowsArePaintedAndOnlyASwipedRowHoldsACell)
{
    GroupTalkController *list = nullptr;
    const auto nav = tabWithGroups(40, list);
    ASSERT_FALSE(HasFailure());
    QCoreApplication::processEvents();
    EXPECT_EQ(list->model()->rowCount(), list->groups().size());
    EXPECT_TRUE(list->findChildren<GroupTalkCellContentView *>().isEmpty());
    EXPECT_TRUE(list->findChildren<SwipeableCell *>().isEmpty());
    for (int i : { 0, 7, 39 })
        EXPECT_EQ(list->rowView(i).name, list->groups().at(i)->name()) << i;

    QWidget *viewport = list->listView()->viewport();
    const QRect second = list->listView()->visualRect(list->model()->index(1));
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    QPoint at = second.center();
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int step = 0; step < 12; ++step) {
        at.rx() -= 15;
        send(QEvent::MouseMove, at, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return list->currentRightOpenSwipeCell() != nullptr; }, testutil::kWaitMs));
    EXPECT_EQ(list->currentRightOpenSwipeCell(), list->swipeCell(1));
    EXPECT_EQ(list->findChildren<SwipeableCell *>().size(), 1);
    EXPECT_EQ(nav->topViewController(), list);

    list->hideSwipeCoverViewAction();
    ASSERT_TRUE(testutil::waitUntil([&] { return list->findChildren<SwipeableCell *>().isEmpty(); }, testutil::kWaitMs));
    const QRect third = list->listView()->visualRect(list->model()->index(2));
    send(QEvent::MouseButtonPress, third.center(), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, third.center(), Qt::NoButton);
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return qobject_cast<GroupTalkDetialController *>(nav->topViewController()) != nullptr; }, testutil::kWaitMs));
    EXPECT_EQ(qobject_cast<GroupTalkDetialController *>(nav->topViewController())->groupObject()->groupId(),
        list->groups().at(2)->groupId());
}

TEST_F(GroupScreens, Errno103EmptiesTheFirstLoadButNotAReload)
{
    signInToService();
    GroupChatBL().addGroupChatObject(group(QStringLiteral("555"), QStringLiteral("旧群"), {}));
    fault(FaultInjector::Kind::Errno, QStringLiteral("/cluster/get_grouplist.php"), 1, 103);
    auto list = loadedList();
    EXPECT_TRUE(list->groups().isEmpty());
    ASSERT_TRUE(list->emptyView());
    EXPECT_TRUE(renderWidget(list.get(), QStringLiteral("group_list_empty")));

    reloadAndWait(*list);
    ASSERT_FALSE(list->groups().isEmpty());
    const QStringList before = ids(list->groups());
    fault(FaultInjector::Kind::Errno, QStringLiteral("/cluster/get_grouplist.php"), 1, 103);
    reloadAndWait(*list);
    EXPECT_EQ(ids(list->groups()), before);
}

TEST_F(GroupScreens, QuitAnswered105RemovesTheRowAndItsTip)
{
    signInToService();
    auto list = loadedList();
    ASSERT_TRUE(ids(list->groups()).contains(QStringLiteral("200001")));
    fault(FaultInjector::Kind::Errno, QStringLiteral("/cluster/quit_group.php"), 1, 105);
    GroupObjectPtr demo;
    for (const auto &g : list->groups())
        if (g->groupId() == QStringLiteral("200001"))
            demo = g;
    list->quitAndDeleteGroup(demo);
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return !ids(list->groups()).contains(QStringLiteral("200001")); }, testutil::kWaitMs));
    EXPECT_FALSE(list->groupRedDotDictionary().contains(QStringLiteral("200001")));
}

TEST_F(GroupScreens, ASwipedRowPinsOrAsksToDeleteAndCoversCloseIt)
{
    signInToService();
    server.groups().createGroup(QStringLiteral("100001"), { "100002" }, QStringLiteral("家人"));
    auto list = loadedList();
    list->show();
    ASSERT_GE(list->model()->rowCount(), 2);
    // Guarded: a row's cell is let go once it rests closed.
    QPointer<SwipeableCell> second = list->swipeCell(1);
    ASSERT_TRUE(second);
    const QString secondId = list->groups().at(1)->groupId();
    EXPECT_EQ(second->rightButtons().at(0)->text(), QStringLiteral("置顶"));

    // Open: covers above and below the row, none over it.
    second->showRightUtilityButtonsAnimated(false);
    EXPECT_EQ(list->currentRightOpenSwipeCell(), second.data());
    ASSERT_TRUE(list->upCoverView() && list->downCoverView());
    const int rowTop = second->mapTo(list.get(), QPoint(0, 0)).y();
    EXPECT_EQ(list->upCoverView()->geometry(), QRect(0, 0, list->width(), rowTop));
    EXPECT_EQ(list->downCoverView()->y(), rowTop + second->height());
    EXPECT_TRUE(list->downCoverView()->isVisible());
    EXPECT_TRUE(renderWidget(list.get(), QStringLiteral("group_list_swiped")));
    QTest::mouseClick(list->downCoverView(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return !second || second->state() == SwipeableCell::Closed; }, testutil::kWaitMs));
    EXPECT_FALSE(list->upCoverView()->isVisible());
    EXPECT_FALSE(list->currentRightOpenSwipeCell());

    // Pin: that group leads, its row now offers the unpin.
    second = list->swipeCell(1);
    second->showRightUtilityButtonsAnimated(false);
    second->rightButtons().at(0)->click();
    EXPECT_EQ(list->groups().first()->groupId(), secondId);
    EXPECT_EQ(list->swipeCell(0)->rightButtons().at(0)->text(), QStringLiteral("取消置顶"));

    // Delete asks first; an incoming call closes the question without quitting.
    list->swipeCell(0)->showRightUtilityButtonsAnimated(false);
    list->swipeCell(0)->rightButtons().at(1)->click();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(AlertView::visibleAlerts().first()->message(), QStringLiteral("是否退出并删除群"));
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfGroupTalkHideAlertView"));
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(requestsTo(QStringLiteral("/cluster/quit_group.php")), 0);
    EXPECT_TRUE(ids(list->groups()).contains(secondId));
}

TEST_F(GroupScreens, ReturningToTheFrontReloadsAndANewThemeRecoloursTheTitle)
{
    signInToService();
    auto list = loadedList();
    auto *app = VoxlAppDelegate::sharedInstance();
    const int before = list->reloadAnswers();
    app->setIsBackground(true);
    app->setIsBackground(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->reloadAnswers(), before);
    app->setIsBackground(false);
    ASSERT_TRUE(testutil::waitUntil([&] { return list->reloadAnswers() == before + 1; }, testutil::kWaitMs));

    EXPECT_EQ(list->titleView()->textColor(), QColor(Qt::white));
    testutil::writeFile(
        user_caches_dir() + "/ThemePack_7/themecfg.txt", R"({"theme": {"header_font_color": "#10a0FF"}})");
    UserInfoManager::sharedInstance()->saveThemePackID("7");
    ThemeConfigManager::sharedInstance()->setThemeCfgColor();
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfThemePackChange004"));
    EXPECT_EQ(list->titleView()->textColor(), QColor(0x10, 0xA0, 0xFF));
    EXPECT_EQ(list->navigationItem().rightItems.size(), 1);
}

TEST_F(GroupScreens, ATapIgnoresTouchesAndOpensTheDetailAfter150ms)
{
    signInToService();
    auto *list = new GroupTalkController;
    NavigationStack nav(list);
    nav.resize(320, 504);
    list->loadViewIfNeeded();
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return !list->titleView()->connecting() && !list->groups().isEmpty(); }, testutil::kWaitMs));
    UserInfoManager::sharedInstance()->saveGroupChatRedDot(true);

    platform::ManualTimerSource clock;
    platform::TimerSource::setInstance(&clock);
    list->tapGroup(list->groups().first());
    EXPECT_FALSE(list->listAcceptsTouches());
    list->tapGroup(list->groups().last());
    clock.advance(149);
    EXPECT_EQ(nav.topViewController(), list);
    clock.advance(1);
    platform::TimerSource::setInstance(nullptr);
    auto *detail = qobject_cast<GroupTalkDetialController *>(nav.topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->groupObject()->groupId(), list->groups().first()->groupId());
    list->viewWillAppear(false);
    EXPECT_TRUE(list->listAcceptsTouches());
}

// The tab outlives the session: a group tapped just before a sign-out or a kick-off opens for nobody,
// and the next account finds its list taking taps.
TEST_F(GroupScreens, AGroupTappedAsTheSessionEndsDoesNotOpenAfterIt)
{
    GroupTalkController *list = nullptr;
    const auto nav = tabWithGroups(0, list);
    UserSession::instance().begin();
    ASSERT_TRUE(testutil::waitUntil([&] { return !list->groups().isEmpty(); }, testutil::kWaitMs));

    platform::ManualTimerSource clock;
    platform::TimerSource::setInstance(&clock);
    list->tapGroup(list->groups().first());
    clock.advance(100);
    UserSession::instance().end();
    clock.advance(100);
    platform::TimerSource::setInstance(nullptr);
    EXPECT_EQ(nav->topViewController(), list) << "the ended session's group opened after its end";
    UserSession::instance().begin();
    EXPECT_TRUE(list->listAcceptsTouches());
}

TEST_F(GroupScreens, DetailAsCreatorMemberAndReadOnly)
{
    signInToService();
    const QString mine = server.groups().createGroup(
        QStringLiteral("100001"), { "100002", "100003" }, QStringLiteral("家人"));
    const QString theirs = server.groups().createGroup(
        QStringLiteral("100002"), { "100001", "100003" }, QStringLiteral("同事"));
    GroupTalkBL::create()->getGroupListFromWeb();
    struct Case
    {
        QString groupId, from;
        int entries;
        bool buttons;
        const char *render;
    };
    const QList<Case> cases {
        { mine, QString(), 5, true, "group_detail_creator" },
        { theirs, QString(), 4, true, "group_detail_member" },
        { mine, QStringLiteral("GroupCallViewController"), 3, false, "group_detail_readonly" },
    };
    for (const Case &c : cases) {
        auto seed = std::make_shared<GroupObject>();
        seed->setGroupId(c.groupId);
        GroupTalkDetialController detail(seed, c.from);
        detail.resize(320, 700);
        detail.loadViewIfNeeded();
        ASSERT_TRUE(
            testutil::waitUntil([&] { return detail.grid()->dataArray().size() == c.entries; }, testutil::kWaitMs))
            << c.render;
        EXPECT_EQ(detail.startButton() != nullptr, c.buttons);
        EXPECT_EQ(detail.deleteButton() != nullptr, c.buttons);
        if (QPushButton *remove = detail.deleteButton()) {
            // Scrolled to the end, the button stands clear of the window's bottom edge.
            const QWidget *body = remove->parentWidget();
            EXPECT_GE(body->sizeHint().height() - remove->geometry().bottom() - 1, 16) << c.render;
        }
        EXPECT_EQ(detail.rowValue(QStringLiteral("群人数上限")), QStringLiteral("100人"));
        ASSERT_TRUE(detail.titleView());
        EXPECT_EQ(detail.titleView()->titleLabel()->text(),
            QStringLiteral("群详情(%1人)").arg(detail.groupObject()->members().size()));
        // The demo users have profile nicknames, which stand in for an empty group nickname.
        EXPECT_FALSE(detail.rowValue(QStringLiteral("我在本群的昵称")).isEmpty());
        EXPECT_TRUE(renderWidget(&detail, QLatin1String(c.render)));
    }
}

// A group long enough for the detail to scroll: its scroll bar takes width from the page, and the member
// grid moves left rather than reaching under the bar.
TEST_F(GroupScreens, TheMemberGridStaysClearOfTheDetailsScrollBar)
{
    signInToService();
    QStringList others;
    for (int i = 2; i <= 40; ++i)
        others << QString::number(100000 + i);
    const QString big = server.groups().createGroup(QStringLiteral("100001"), others, QStringLiteral("大群"));
    GroupTalkBL::create()->getGroupListFromWeb();
    auto seed = std::make_shared<GroupObject>();
    seed->setGroupId(big);
    GroupTalkDetialController detail(seed, QString());
    detail.resize(320, 568);
    detail.loadViewIfNeeded();
    detail.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return detail.grid()->dataArray().size() > 20; }, testutil::kWaitMs));
    QApplication::processEvents();
    const QScrollBar *bar = nullptr;
    for (const QScrollBar *each : detail.findChildren<QScrollBar *>()) {
        if (each->orientation() == Qt::Vertical && each->isVisible() && each->parentWidget() != detail.grid())
            bar = each;
    }
    ASSERT_TRUE(bar) << "the detail of a 40-member group does not scroll";
    const QWidget *grid = detail.grid();
    const int gridRight = grid->mapTo(&detail, QPoint(grid->width(), 0)).x();
    EXPECT_LE(gridRight, bar->mapTo(&detail, QPoint(0, 0)).x());
    EXPECT_GE(grid->mapTo(&detail, QPoint(0, 0)).x(), 0);
}

// Without a network the call button says so and starts nothing.
TEST_F(GroupScreens, NoNetworkStartsNoCallFromTheDetail)
{
    signInToService();
    auto seed = std::make_shared<GroupObject>();
    seed->setGroupId(QStringLiteral("200001"));
    GroupTalkDetialController detail(seed);
    detail.loadViewIfNeeded();
    ASSERT_TRUE(testutil::waitUntil([&] { return detail.startButton() != nullptr; }, testutil::kWaitMs));
    const QString lastStarted = lastStartedCall().sessionId;
    const unsigned char reachable = networkReachableFlag;
    networkReachableFlag = 0;
    detail.startGroupChat();
    QCoreApplication::processEvents();
    networkReachableFlag = reachable;
    ASSERT_TRUE(QvProgressHUD::existingInstance());
    EXPECT_EQ(QvProgressHUD::existingInstance()->labelText(), QStringLiteral("网络异常，请检查网络"));
    EXPECT_EQ(lastStartedCall().sessionId, lastStarted);
}

// The store may hold the group's header without its members (the list stores headers only): a start
// tapped before the detail's own fetch lands waits for the members instead of ringing nobody.
TEST_F(GroupScreens, AStartBeforeTheMembersAreFetchedRingsThemAll)
{
    signInToService();
    const QString id = QStringLiteral("200001");
    for (const bool headerStored : { false, true }) {
        SCOPED_TRACE(headerStored ? "header stored" : "nothing stored");
        if (headerStored) {
            GroupTalkBL::create()->getGroupListFromWeb();
            ASSERT_TRUE(testutil::waitUntil(
                [&] { return GroupChatBL().getGroupObjectByGroupID(id)->groupId() == id; }, testutil::kWaitMs));
        }
        startedCalls.clear();
        auto seed = std::make_shared<GroupObject>();
        seed->setGroupId(id);
        GroupTalkDetialController detail(seed);
        detail.loadViewIfNeeded();
        // No event has run: the fetch's answer cannot have reached the screen.
        detail.startGroupChat();
        ASSERT_TRUE(testutil::waitUntil([&] { return !startedCalls.isEmpty(); }, testutil::kWaitMs));
        QStringList members;
        for (const GroupMemberPtr &m : detail.groupObject()->members())
            members.append(m->userId());
        EXPECT_GT(members.size(), 1);
        QStringList invited = startedCalls.first().invitedUsers;
        invited.sort();
        members.sort();
        EXPECT_EQ(invited, members);
        EXPECT_EQ(startedCalls.size(), 1);
    }
}

TEST_F(GroupScreens, JoiningARunningCallUsesItsSessionTheOwnIdAndDirection3)
{
    signInToService();
    putRunningCall(QStringLiteral("meet_100002_77"), QStringLiteral("200001"), QStringLiteral("100002"));
    auto seed = std::make_shared<GroupObject>();
    seed->setGroupId(QStringLiteral("200001"));
    GroupTalkDetialController detail(seed);
    detail.loadViewIfNeeded();
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return detail.startButton() && detail.startButton()->text() == QStringLiteral("加入群聊"); },
        testutil::kWaitMs));
    detail.startGroupChat();
    ASSERT_TRUE(
        testutil::waitUntil([&] { return lastStartedCall().callDir != 0; }, testutil::kWaitMs));
    const auto started = lastStartedCall();
    EXPECT_EQ(started.sessionId, QStringLiteral("meet_100002_77"));
    EXPECT_EQ(started.callDir, 3);
    EXPECT_EQ(started.invitedUsers, QStringList { QStringLiteral("100001") });
}

// The running call's list lands after the screen has filled: it marks the members in the call and
// names the button for joining, on the widgets on show. Rebuilt, the screen dropped a tap made on the
// button just before.
TEST_F(GroupScreens, TheRunningCallsListMarksTheShownGridInPlace)
{
    signInToService();
    putRunningCall(QStringLiteral("meet_100002_78"), QStringLiteral("200001"), QStringLiteral("100002"));
    FaultInjector::Rule slow;
    slow.kind = FaultInjector::Kind::Slow;
    slow.path = QStringLiteral("/cluster/get_groupcalllist.php");
    slow.delayMs = 1500;
    server.faults().add(slow);
    auto seed = std::make_shared<GroupObject>();
    seed->setGroupId(QStringLiteral("200001"));
    GroupTalkDetialController detail(seed);
    detail.loadViewIfNeeded();
    // Filled: the fetched members counted in the title.
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            return detail.titleView() && detail.groupObject()->members().size() > 1
                && detail.titleView()->titleLabel()->text()
                == QStringLiteral("群详情(%1人)").arg(detail.groupObject()->members().size());
        },
        testutil::kWaitMs));
    const QPointer<QPushButton> button = detail.startButton();
    const QPointer<GroupDetialHeadView> grid = detail.grid();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("发起群聊"));
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return !button || button->text() == QStringLiteral("加入群聊") || detail.startButton() != button; },
        testutil::kWaitMs));
    ASSERT_TRUE(button);
    EXPECT_EQ(detail.startButton(), button.data());
    EXPECT_EQ(button->text(), QStringLiteral("加入群聊"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(detail.grid(), grid.data());
    for (int k = 0; k < grid->dataArray().size(); ++k) {
        const QString id = grid->dataArray().at(k)->userId();
        EXPECT_EQ(grid->cellShown(k).callingMark, id == QStringLiteral("100002")) << id.toStdString();
    }
}

// A refused change is never sent later: a refused rename puts back the name the service holds, so
// the next change of the switch (which sends the name with it) keeps the group's name; a refused
// switch goes back.
TEST_F(GroupScreens, ARefusedRenameOrSwitchGoesBackAndIsNeverSentLater)
{
    signInToService();
    auto seed = std::make_shared<GroupObject>();
    seed->setGroupId(QStringLiteral("200001"));
    GroupTalkDetialController detail(seed);
    detail.loadViewIfNeeded();
    ASSERT_TRUE(testutil::waitUntil([&] { return detail.grid()->dataArray().size() >= 4; }, testutil::kWaitMs));
    const QString held = server.groups().group(QStringLiteral("200001"))->name;
    const QString shownName = detail.rowValue(QStringLiteral("群名称"));
    ASSERT_EQ(detail.groupObject()->name(), held);
    auto hudText = [] {
        auto *hud = QvProgressHUD::existingInstance();
        return hud ? hud->labelText() : QString();
    };
    const auto answered = [&](int requests) {
        return testutil::waitUntil(
            [&] { return requestsTo(QStringLiteral("/cluster/mod_groupinfo.php")) == requests; },
            testutil::kWaitMs);
    };

    fault(FaultInjector::Kind::Errno, QStringLiteral("/cluster/mod_groupinfo.php"), 1, 106);
    const QString shownBefore = hudText();
    // Outside a navigation stack the editor stays this test's.
    const std::unique_ptr<ModifyGroupTalkInfoViewController> editor(detail.openEditor(QStringLiteral("修改群名称")));
    editor->loadViewIfNeeded();
    editor->textField()->setText(QStringLiteral("新名字"));
    editor->completeModifiction();
    ASSERT_TRUE(answered(1));
    // The refusal is told, and the name is the service's again.
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return !hudText().isEmpty() && hudText() != shownBefore; }, testutil::kWaitMs));
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return detail.groupObject()->name() == held; }, testutil::kWaitMs))
        << detail.groupObject()->name().toStdString();
    EXPECT_EQ(detail.rowValue(QStringLiteral("群名称")), shownName);

    // The switch's change goes through with the name the service holds.
    ASSERT_TRUE(detail.groupObject()->receiveMsg());
    detail.disturbSwitch()->setChecked(true);
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(lastParam(QStringLiteral("/cluster/mod_groupinfo.php"), "groupname"), held);
    EXPECT_EQ(server.groups().group(QStringLiteral("200001"))->name, held);

    // A refused switch goes back.
    fault(FaultInjector::Kind::ServerError, QStringLiteral("/cluster/mod_groupinfo.php"), 1);
    ASSERT_TRUE(testutil::waitUntil([&] { return detail.disturbSwitch() && detail.disturbSwitch()->isChecked(); },
        testutil::kWaitMs));
    detail.disturbSwitch()->setChecked(false);
    ASSERT_TRUE(answered(3));
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return detail.disturbSwitch() && detail.disturbSwitch()->isChecked(); }, testutil::kWaitMs));
    EXPECT_FALSE(detail.groupObject()->receiveMsg());
}

} // namespace
