// What the group detail does beyond showing: inviting under the member limit, removing a member, the
// own nickname and the name sent to the service (and put back when refused), the removed-from-call
// alert, a group that is no longer the user's, questions closed by an incoming call, the tab's red dot, and two demo users seeing each
// other's changes through the local service. Renders go to build/renders.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "GroupFixture.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/GkJsonParser.h"
#include "core/HttpClient.h"
#include "core/UserInfoManager.h"
#include "friends/FriendList.h"
#include "grouptalk/GroupChatBL.h"
#include "grouptalk/GroupTalkBL.h"
#include "grouptalk/GroupTalkController.h"
#include "grouptalk/GroupTalkDetialController.h"
#include "grouptalk/GroupTalkListModel.h"
#include "grouptalk/ModifyGroupTalkInfoViewController.h"
#include "platform/NotificationCenter.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"
#include "ui/RefreshScrollArea.h"

namespace {


class GroupDetailActions : public GroupFixture
{
protected:
    // The group tab's list, signed in, with a group of the user's own beside the demo group, as the root
    // of a stack of the window's size; not loaded yet.
    std::unique_ptr<NavigationStack> groupListWithAGroupOfOurOwn()
    {
        signInToService();
        server.groups().createGroup(QStringLiteral("100001"), { "100002" }, QStringLiteral("家人"));
        auto stack = std::make_unique<NavigationStack>(new GroupTalkController);
        stack->resize(320, 504);
        return stack;
    }
    // The detail of a group on a navigation stack, once the service's answer drew its grid.
    GroupTalkDetialController *openDetail(const QString &groupId, int entries)
    {
        auto seed = std::make_shared<GroupObject>();
        seed->setGroupId(groupId);
        auto *detail = new GroupTalkDetialController(seed);
        nav = std::make_unique<NavigationStack>(detail);
        nav->resize(320, 600);
        detail->loadViewIfNeeded();
        EXPECT_TRUE(testutil::waitUntil(
            [&] { return detail->grid() && detail->grid()->dataArray().size() == entries; }, testutil::kWaitMs));
        return detail;
    }

    static void setLimit(std::optional<int> limit)
    {
        UserInfoManager::sharedInstance()->setClusterInfo(limit
                ? std::optional<QVariantMap>(QVariantMap { { QStringLiteral("maxusercount"), *limit } })
                : std::nullopt);
    }

    static QList<PickerMember> picks(const QStringList &ids)
    {
        QList<PickerMember> out;
        for (const QString &id : ids)
            out.append(PickerMember { nullptr, id, QString() });
        return out;
    }

    static AlertView *onlyAlert()
    {
        const QList<AlertView *> alerts = AlertView::visibleAlerts();
        return alerts.size() == 1 ? alerts.first() : nullptr;
    }

    std::unique_ptr<NavigationStack> nav;
};

TEST_F(GroupDetailActions, InvitationsStayUnderTheMemberLimit)
{
    signInToService();
    // The creator and two members; the creator sees three members, add and cut.
    const QString groupId = server.groups().createGroup(
        QStringLiteral("100001"), { "100002", "100003" }, QStringLiteral("家人"));
    GroupTalkBL::create()->getGroupListFromWeb();
    // The limit is the configuration's "maxusercount"; the group's own number (the service's 100)
    // never lifts it.
    const struct
    {
        const char *name;
        std::optional<int> limit; // the configuration's
        QStringList picked; // empty: the picker must not open
        QString alert; // empty: the picks are sent
    } cases[] = {
        { "no limit reads 0", std::nullopt, {}, QString() },
        { "limit reached", 3, {}, QString() },
        { "three picks for two places", 5, { "100004", "100005", "100006" },
            QStringLiteral("您只能再邀请2人加入") },
        { "two picks for two places", 5, { "100004", "100005" }, QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setLimit(c.limit);
        const int before = requestsTo(QStringLiteral("/cluster/join_group.php"));
        GroupTalkDetialController *detail = openDetail(groupId, 5);
        const QString groupsOwn = QStringLiteral("%1人").arg(GroupStore::kMaxGroupUsers);
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return detail->rowValue(QStringLiteral("群人数上限")) == groupsOwn; }, testutil::kWaitMs));
        detail->headerViewBtnAdd();
        if (c.picked.isEmpty()) {
            EXPECT_EQ(nav->topViewController(), detail);
            ASSERT_TRUE(QvProgressHUD::existingInstance());
            EXPECT_EQ(QvProgressHUD::existingInstance()->labelText(), QStringLiteral("群人数已达上限"));
            continue;
        }
        auto *picker = qobject_cast<SelectContactsView *>(nav->topViewController());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->selectContactsMode(), int(SelectContactsView::InviteToGroup));
        detail->btnStartAction(picks(c.picked), picker);
        if (!c.alert.isEmpty()) {
            AlertView *alert = onlyAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message(), c.alert);
            alert->dismissWithClickedButtonIndex(0);
            EXPECT_EQ(nav->topViewController(), picker);
            EXPECT_TRUE(detail->inviteFriendFlag());
            EXPECT_EQ(requestsTo(QStringLiteral("/cluster/join_group.php")), before);
            continue;
        }
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return detail->grid() && detail->grid()->dataArray().size() == 7; }, testutil::kWaitMs));
        EXPECT_EQ(requestsTo(QStringLiteral("/cluster/join_group.php")), before + 1);
        EXPECT_EQ(nav->topViewController(), detail);
    }
}

// The service's configuration gives "maxusercount" the limit of its groups: the limit a group's
// detail shows is the one its invitations are held to.
TEST_F(GroupDetailActions, TheConfiguredLimitIsTheOneTheGroupShows)
{
    signInToService();
    const HttpReply config = HttpClient::get(server.baseUrl() + QStringLiteral("/system/gkconfig.php"), 5000, {});
    ASSERT_EQ(config.status, 200);
    GkJsonParser::parserJson(QString::fromUtf8(config.body));
    const int limit = UserInfoManager::sharedInstance()->getMaxGroupChatMemberCount();
    GroupTalkDetialController *detail = openDetail(QStringLiteral("200001"), 6);
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return detail->rowValue(QStringLiteral("群人数上限")) == QStringLiteral("%1人").arg(limit); },
        testutil::kWaitMs))
        << "configured " << limit << ", shown " << detail->rowValue(QStringLiteral("群人数上限")).toStdString();
}

TEST_F(GroupDetailActions, AJoinAnswered101ReloadsTheGroup)
{
    signInToService();
    setLimit(100);
    GroupTalkDetialController *detail = openDetail(QStringLiteral("200001"), 6);
    fault(FaultInjector::Kind::Errno, QStringLiteral("/cluster/join_group.php"), 1, 101);
    const int loads = requestsTo(QStringLiteral("/cluster/get_groupinfo.php"));
    detail->inviteFriend(picks({ QStringLiteral("100007") }));
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return requestsTo(QStringLiteral("/cluster/get_groupinfo.php")) > loads; }, testutil::kWaitMs));
    EXPECT_TRUE(detail->inviteFriendFlag());
}

TEST_F(GroupDetailActions, TheCreatorRemovesAMemberAndStaysInRemovalMode)
{
    signInToService();
    GroupTalkDetialController *detail = openDetail(QStringLiteral("200001"), 6);
    detail->grid()->cutButtonAction();
    GroupMemberPtr removed;
    for (const GroupMemberPtr &m : detail->grid()->dataArray())
        if (m->userId() == QStringLiteral("100003"))
            removed = m;
    ASSERT_TRUE(removed);
    detail->headerTapRemoveMember(removed);
    ASSERT_TRUE(testutil::waitUntil([&] { return detail->grid()->dataArray().size() == 5; }, testutil::kWaitMs));
    EXPECT_EQ(lastParam(QStringLiteral("/cluster/quit_group.php"), "groupid"), QStringLiteral("200001"));
    // The new grid shows its remove buttons again: another member's button is out.
    ASSERT_GE(detail->grid()->dataArray().size(), 2);
    EXPECT_TRUE(detail->grid()->cellShown(1).removeButton);
    EXPECT_TRUE(renderWidget(nav.get(), QStringLiteral("group_detail_removing")));
}

TEST_F(GroupDetailActions, ARefusedNicknameIsPutBack)
{
    signInToService();
    GroupTalkDetialController *detail = openDetail(QStringLiteral("200001"), 6);
    const QString before = detail->rowValue(QStringLiteral("我在本群的昵称"));
    ModifyGroupTalkInfoViewController *editor = detail->openEditor(QStringLiteral("我在本群的昵称"));
    editor->loadViewIfNeeded();
    EXPECT_EQ(editor->textField()->text(), before);
    fault(FaultInjector::Kind::ServerError, QStringLiteral("/cluster/mod_userinfo.php"), 1);
    editor->textField()->setText(QStringLiteral("大哥"));
    editor->completeModifiction();
    EXPECT_EQ(detail->rowValue(QStringLiteral("我在本群的昵称")), before);
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return requestsTo(QStringLiteral("/cluster/mod_userinfo.php")) == 1; }, testutil::kWaitMs));
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            return GroupTalkDetialController::ownNickName(detail->groupObject(), QStringLiteral("100001"))
                == before;
        },
        testutil::kWaitMs));
}

// A refused rename's error carries no description, whatever the service said: the notice reads as the
// generic failure, never empty.
TEST_F(GroupDetailActions, ARefusedRenameShowsTheGenericFailure)
{
    signInToService();
    GroupTalkDetialController *detail = openDetail(QStringLiteral("200001"), 6);
    const struct
    {
        QString content;
        QString shown;
    } cases[] = {
        { QStringLiteral("群名称含有敏感词"), QStringLiteral("服务器忙，请稍后再试！") },
        { QString(), QStringLiteral("服务器忙，请稍后再试！") },
    };
    int requests = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        fault(FaultInjector::Kind::Errno, QStringLiteral("/cluster/mod_groupinfo.php"), 1, 103, QString(), c.content);
        ModifyGroupTalkInfoViewController *name = detail->openEditor(QStringLiteral("修改群名称"));
        name->loadViewIfNeeded();
        name->textField()->setText(QStringLiteral("周末饭局"));
        name->completeModifiction();
        ++requests;
        ASSERT_TRUE(testutil::waitUntil(
            [&] {
                return requestsTo(QStringLiteral("/cluster/mod_groupinfo.php")) == requests
                    && QvProgressHUD::existingInstance()
                    && QvProgressHUD::existingInstance()->labelText() == c.shown;
            },
            testutil::kWaitMs))
            << (QvProgressHUD::existingInstance() ? QvProgressHUD::existingInstance()->labelText().toStdString() : "");
    }
}

TEST_F(GroupDetailActions, ARemovedUserIsToldAndNoCallStarts)
{
    signInToService();
    putRunningCall(QStringLiteral("meet_100002_88"), QStringLiteral("200001"), QStringLiteral("100002"));
    UserInfoManager::sharedInstance()->storeKickedMeetID(QStringLiteral("meet_100002_88"));
    GroupTalkDetialController *detail = openDetail(QStringLiteral("200001"), 6);
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return detail->startButton() && detail->startButton()->text() == QStringLiteral("加入群聊"); },
        testutil::kWaitMs));
    detail->startGroupChat();
    AlertView *alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), QStringLiteral("您被管理员移出群了"));
    EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("知道了"));
    EXPECT_EQ(detail->currentAlert(), alert);
    QCoreApplication::processEvents();
    EXPECT_EQ(lastStartedCall().callDir, 0);

    // An incoming call closes the open question unanswered.
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfGroupTalkHideAlertView"));
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    EXPECT_FALSE(detail->currentAlert());
    detail->deleteButton()->click();
    ASSERT_TRUE(onlyAlert());
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfGroupTalkHideAlertView"));
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(requestsTo(QStringLiteral("/cluster/quit_group.php")), 0);
}

// When the service answers that the group is no longer the user's (he was put out, or it was
// dismissed), the open detail says so and goes back to the list, which no longer shows the group.
TEST_F(GroupDetailActions, ADetailOfAGroupNoLongerTheUsersSaysSoAndGoes)
{
    signInToService();
    const struct
    {
        const char *name;
        std::function<void(GroupStore &groups, const QString &groupId)> change;
        QString told;
    } cases[] = {
        { "put out by the creator",
            [](GroupStore &groups, const QString &id) { groups.removeMembers(id, { QStringLiteral("100001") }); },
            QStringLiteral("您被管理员移出群了") },
        { "dismissed", [](GroupStore &groups, const QString &id) { groups.deleteGroup(id); },
            QStringLiteral("群不存在") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString groupId
            = server.groups().createGroup(QStringLiteral("100002"), { "100001", "100003" }, QStringLiteral("家人"));
        const auto listed = [&](GroupTalkController *list) {
            const QList<GroupObjectPtr> groups = list->groups();
            return std::any_of(
                groups.begin(), groups.end(), [&](const GroupObjectPtr &g) { return g->groupId() == groupId; });
        };
        auto *list = new GroupTalkController;
        NavigationStack stack(list);
        stack.resize(320, 504);
        list->loadViewIfNeeded();
        ASSERT_TRUE(testutil::waitUntil([&] { return listed(list); }, testutil::kWaitMs));
        auto seed = std::make_shared<GroupObject>();
        seed->setGroupId(groupId);
        auto *detail = new GroupTalkDetialController(seed);
        stack.pushViewController(detail, false);
        detail->loadViewIfNeeded();
        // Three members and the add cell; the user is not the creator.
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return detail->grid() && detail->grid()->dataArray().size() == 4; }, testutil::kWaitMs));

        c.change(server.groups(), groupId);
        // The end of a group call has the open detail load its group again.
        platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfCurrentGroupChatEnd"));
        ASSERT_TRUE(testutil::waitUntil([] { return onlyAlert() != nullptr; }, testutil::kWaitMs));
        EXPECT_EQ(onlyAlert()->message(), c.told);
        onlyAlert()->dismissWithClickedButtonIndex(0);
        EXPECT_TRUE(testutil::waitUntil([&] { return stack.topViewController() == list; }, testutil::kWaitMs));
        EXPECT_TRUE(testutil::waitUntil([&] { return !listed(list); }, testutil::kWaitMs));
    }
}

// Groups that arrive while the list is shown make it taller than the window, and the scroll bar that comes
// narrows it: its rows narrow with it, so that what stands at their right end (a call's time, the talking
// marks) never lies under the bar.
TEST_F(GroupDetailActions, RowsNarrowWithTheScrollBarThatNewGroupsBring)
{
    const auto stack = groupListWithAGroupOfOurOwn();
    auto *list = qobject_cast<GroupTalkController *>(stack->topViewController());
    stack->show();
    list->loadViewIfNeeded();
    ASSERT_TRUE(testutil::waitUntil([&] { return list->groups().size() >= 2; }, testutil::kWaitMs));
    QListView *view = list->listView();
    const auto rowWidth = [view] { return view->visualRect(view->model()->index(0, 0)).width(); };
    EXPECT_EQ(rowWidth(), view->viewport()->width());

    for (int i = 0; i < 12; ++i)
        server.groups().createGroup(QStringLiteral("100001"), { "100002" }, QStringLiteral("群%1").arg(i));
    const int answers = list->reloadAnswers();
    list->ymrRefreshTableHeaderDidTriggerRefresh(nullptr);
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return list->reloadAnswers() > answers && list->groups().size() >= 14; }, testutil::kWaitMs));
    ASSERT_TRUE(testutil::waitUntil([&] { return list->tableView()->verticalScrollBar()->isVisible(); }))
        << "the list did not outgrow the window";
    EXPECT_TRUE(testutil::waitUntil([&] { return rowWidth() == view->viewport()->width(); }))
        << rowWidth() << " wide rows in a list " << view->viewport()->width() << " wide";
}

TEST_F(GroupDetailActions, TheTabDotGoesOutOnlyWithTheLastTip)
{
    const auto stack = groupListWithAGroupOfOurOwn();
    auto *list = qobject_cast<GroupTalkController *>(stack->topViewController());
    list->loadViewIfNeeded();
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return !list->titleView()->connecting() && list->groups().size() >= 2; }, testutil::kWaitMs));
    auto *store = UserInfoManager::sharedInstance();
    store->saveGroupChatRedDot(true);
    const QString first = list->groups().at(0)->groupId();
    const QString second = list->groups().at(1)->groupId();
    for (const QString &id : { first, second })
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfGroupTalkControllerNoneAcceptMarkRedDotAndRefreshInfo"),
            QVariantMap { { QStringLiteral("groupId"), id },
                { QStringLiteral("content"), QStringLiteral("小明~~~~邀请您加入群聊") } });
    // A tip without its group or its text adds nothing.
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfGroupTalkControllerNoneAcceptMarkRedDotAndRefreshInfo"),
        QVariantMap { { QStringLiteral("content"), QStringLiteral("x~~~~y") } });
    EXPECT_EQ(list->groupRedDotDictionary().size(), 2);

    const struct
    {
        QString opened;
        bool dotAfter;
    } steps[] = { { first, true }, { second, false } };
    for (const auto &s : steps) {
        GroupObjectPtr g;
        for (const auto &candidate : list->groups())
            if (candidate->groupId() == s.opened)
                g = candidate;
        ASSERT_TRUE(g);
        list->viewWillAppear(false);
        list->tapGroup(g);
        ASSERT_TRUE(testutil::waitUntil([&] { return stack->topViewController() != list; }, testutil::kWaitMs));
        EXPECT_EQ(store->getGroupChatRedDot(), s.dotAfter) << s.opened.toStdString();
        // The detail's back button returns to the list and has it reload.
        const int answers = list->reloadAnswers();
        auto *back = qobject_cast<QAbstractButton *>(
            stack->topViewController()->navigationItem().leftItems.value(0).data());
        ASSERT_TRUE(back);
        back->click();
        EXPECT_EQ(stack->topViewController(), list);
        ASSERT_TRUE(testutil::waitUntil([&] { return list->reloadAnswers() > answers; }, testutil::kWaitMs));
    }
}

// Two demo users through the service: the first renames the group and sets a nickname in the
// detail's editors; the second, signed in afterwards on a database of his own, sees both.
TEST_F(GroupDetailActions, ARenameAndANicknameReachTheOtherMemberAfterReload)
{
    signInToService();
    {
        GroupTalkDetialController *detail = openDetail(QStringLiteral("200001"), 6);
        ModifyGroupTalkInfoViewController *name = detail->openEditor(QStringLiteral("修改群名称"));
        name->loadViewIfNeeded();
        name->textField()->setText(QStringLiteral("周末饭局"));
        name->completeModifiction();
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return requestsTo(QStringLiteral("/cluster/mod_groupinfo.php")) == 1; }, testutil::kWaitMs));
        ModifyGroupTalkInfoViewController *nick = detail->openEditor(QStringLiteral("我在本群的昵称"));
        nick->loadViewIfNeeded();
        nick->textField()->setText(QStringLiteral("大厨"));
        nick->completeModifiction();
        ASSERT_TRUE(testutil::waitUntil(
            [&] {
                return detail->rowValue(QStringLiteral("我在本群的昵称")) == QStringLiteral("大厨")
                    && requestsTo(QStringLiteral("/cluster/mod_userinfo.php")) == 1;
            },
            testutil::kWaitMs));
        EXPECT_EQ(detail->rowValue(QStringLiteral("群名称")), QStringLiteral("周末饭局"));
        EXPECT_TRUE(renderWidget(nav.get(), QStringLiteral("group_detail_renamed")));
        nav.reset();
    }

    // The second member on his own database.
    DBManager::resetForTesting();
    storeAccount("13800000002");
    DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    signInToService();
    ASSERT_EQ(UserInfoManager::sharedInstance()->getLoginUserId(), QStringLiteral("100002"));
    auto list = std::make_unique<GroupTalkController>();
    list->resize(320, 460);
    list->loadViewIfNeeded();
    ASSERT_TRUE(testutil::waitUntil([&] { return !list->titleView()->connecting(); }, testutil::kWaitMs));
    const int row = list->model()->rowOf(QStringLiteral("200001"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(list->rowView(row).name, QStringLiteral("周末饭局"));

    GroupTalkDetialController *detail = openDetail(QStringLiteral("200001"), 5);
    EXPECT_EQ(detail->rowValue(QStringLiteral("群名称")), QStringLiteral("周末饭局"));
    GroupMemberPtr creator = detail->grid()->dataArray().first();
    EXPECT_EQ(creator->userId(), QStringLiteral("100001"));
    EXPECT_EQ(creator->showName(), QStringLiteral("大厨"));
}

} // namespace
