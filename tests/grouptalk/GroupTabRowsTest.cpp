// The group list's pure rules: session ids, the order of the rows, the row's time label and tip line,
// and the detail grid's entries.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>

#include <QMouseEvent>
#include <QTimeZone>

#include "GroupFixture.h"
#include "grouptalk/GroupDetialHeadView.h"
#include "grouptalk/GroupTalkCellContentView.h"
#include "grouptalk/GroupTalkController.h"
#include "grouptalk/GroupTalkDetialController.h"
#include "platform/TimerSource.h"
#include "support/DeviceZone.h"
#include "support/Renders.h"
#include "tests/support/control/WidgetAudit.h"

namespace {

class ClockedTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::TimerSource::setInstance(&clock); }
    void TearDown() override { platform::TimerSource::setInstance(nullptr); }
    platform::ManualTimerSource clock;
};

using SessionIds = ClockedTest;

// Two calls started within one second must not share a room.
TEST_F(SessionIds, NeverRepeatWithinAProcess)
{
    clock.advance(1'700'000'000'000);
    EXPECT_EQ(GroupTalkController::stringWithUUID(), QStringLiteral("1700000000"));
    // The process may have made ids already (other tests, on the real clock): each new one is the clock's
    // second or, within a second already used, the next after the last.
    const auto stamp = [](const QString &id, const QString &prefix) {
        EXPECT_TRUE(id.startsWith(prefix)) << id.toStdString();
        return id.mid(prefix.size()).toLongLong();
    };
    const qint64 first = stamp(
        GroupTalkController::groupChatSessionID(QStringLiteral("100001"), QStringLiteral("200001")),
        QStringLiteral("meet_100001_"));
    const qint64 second
        = stamp(GroupTalkController::groupChatSessionID(QStringLiteral("100001"), QString()), QStringLiteral("meet_100001_"));
    EXPECT_GE(first, 1700000000);
    EXPECT_EQ(second, first + 1);
    clock.advance(10'000);
    EXPECT_EQ(stamp(GroupTalkController::groupChatSessionID(QStringLiteral("7"), QString()), QStringLiteral("meet_7_")),
        std::max<qint64>(1700000010, second + 1));
}

GroupObjectPtr timedGroup(const char *id, const char *lastCall)
{
    auto g = std::make_shared<GroupObject>();
    g->setGroupId(QLatin1String(id));
    g->setLastMeetCallTime(QLatin1String(lastCall));
    return g;
}

// Pins are stamped on the device's clock, last calls on the service's (UTC+8): the order is that of the
// moments, wherever the device is.
TEST(GroupOrder, PinnedFirstThenTheLaterOfPinAndLastCall)
{
    struct Case
    {
        const char *what;
        const char *zone; // the device's
        QList<std::pair<const char *, const char *>> groups; // id, last call
        QList<std::pair<const char *, const char *>> pins; // id, pin time
        QStringList order;
    };
    const char *beijing = "Asia/Shanghai";
    const char *newYork = "America/New_York"; // 13 hours behind Beijing in March
    const QList<Case> cases {
        { "by last call", beijing,
            { { "a", "2014-03-01 10:00:00" }, { "b", "2014-03-02 10:00:00" }, { "c", "" } }, {},
            { "b", "a", "c" } },
        { "old group pinned later leads", beijing,
            { { "a", "2010-01-01 00:00:00" }, { "b", "2014-03-02 10:00:00" } },
            { { "a", "2014-01-01 00:00:00" } }, { "a", "b" } },
        { "two pins by the later of both times", beijing,
            { { "a", "2014-05-01 00:00:00" }, { "b", "2010-01-01 00:00:00" },
                { "c", "2015-01-01 00:00:00" } },
            { { "a", "2014-01-01 00:00:00" }, { "b", "2014-06-01 00:00:00" } }, { "b", "a", "c" } },
        { "bad pin time counts as 0", beijing,
            { { "a", "2014-05-01 00:00:00" }, { "b", "2014-04-01 00:00:00" } },
            { { "b", "garbage" } }, { "b", "a" } },
        // a was pinned at 23:00 Beijing time, after its call at 20:00; b's call at 22:00 is older.
        { "abroad, a pin after a call whose text reads later", newYork,
            { { "a", "2014-03-01 20:00:00" }, { "b", "2014-03-01 22:00:00" } },
            { { "a", "2014-03-01 10:00:00" }, { "b", "2010-01-01 00:00:00" } }, { "a", "b" } },
        // b was pinned at 01:30 Beijing time on the 2nd, after a's call at 01:00.
        { "abroad, a pin after a call whose text reads a day later", newYork,
            { { "a", "2014-03-02 01:00:00" }, { "b", "2010-01-01 00:00:00" } },
            { { "a", "2014-03-01 11:00:00" }, { "b", "2014-03-01 12:30:00" } }, { "b", "a" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceZone zone(c.zone);
        QList<GroupObjectPtr> groups;
        for (const auto &[id, last] : c.groups)
            groups.append(timedGroup(id, last));
        QHash<QString, GroupTopObjectPtr> pins;
        for (const auto &[id, at] : c.pins)
            pins.insert(QLatin1String(id),
                std::make_shared<GroupTopObject>(
                    GroupTopObject { QLatin1String(id), QLatin1String(at), true }));
        GroupTalkController::orderGroups(groups, pins);
        QStringList got;
        for (const auto &g : groups)
            got.append(g->groupId());
        EXPECT_EQ(got, c.order);
    }
}

TEST(GroupRowTime, TodayYesterdayTheDayBeforeAndDates)
{
    // The texts are read in UTC+8; compare in that zone's terms by building them from the device's
    // zone moment.
    const QDateTime now = QDateTime(QDate(2014, 3, 10), QTime(12, 0), Qt::LocalTime);
    auto text = [](const QDateTime &local) {
        return local.toTimeZone(QTimeZone(8 * 3600)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    struct Case
    {
        QDateTime when;
        bool fullYear;
        QString expected;
    };
    const QList<Case> cases {
        { QDateTime(QDate(2014, 3, 10), QTime(9, 30), Qt::LocalTime), false, QStringLiteral("09:30") },
        { QDateTime(QDate(2014, 3, 9), QTime(23, 0), Qt::LocalTime), false, QStringLiteral("昨天") },
        { QDateTime(QDate(2014, 3, 8), QTime(1, 0), Qt::LocalTime), false, QStringLiteral("前天") },
        { QDateTime(QDate(2014, 3, 5), QTime(8, 0), Qt::LocalTime), false, QStringLiteral("14-3-5") },
        { QDateTime(QDate(2014, 3, 5), QTime(8, 0), Qt::LocalTime), true, QStringLiteral("2014-3-5") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(GroupTalkCellContentView::timeProsess(text(c.when), c.fullYear, now), c.expected)
            << c.expected.toStdString();
    EXPECT_EQ(GroupTalkCellContentView::timeProsess(QString(), false, now), QString());
}

TEST(GroupRowTip, SplitsWhoFromWhatAndCutsWhoAt72Points)
{
    GroupTalkCellContentView row;
    auto group = timedGroup("1", "");
    row.loadData(group);
    EXPECT_EQ(row.labelName()->text(), QStringLiteral("Voxlin群"));

    row.setGroupChatTipMessage(QStringLiteral("小明~~~~邀请您加入群聊"));
    EXPECT_FALSE(row.groupTipLabel()->isHidden());
    EXPECT_TRUE(row.labelCallCount()->isHidden());
    EXPECT_EQ(row.labelInviteDes()->text(), QStringLiteral("邀请您加入群聊"));
    EXPECT_EQ(row.labelInviteDes()->x(), row.groupTipLabel()->x() + row.groupTipLabel()->width());
    EXPECT_LT(row.groupTipLabel()->width(), 72);

    row.setGroupChatTipMessage(QStringLiteral("一个名字非常非常非常非常长的群成员~~~~邀请您加入群聊"));
    EXPECT_EQ(row.groupTipLabel()->width(), 72);
    EXPECT_EQ(row.labelInviteDes()->geometry(), QRect(66 + 72, 39, 98, 15));

    // Not a tip: no separator, or an empty part. With no talking count the name stands level with
    // the icon's middle.
    for (const QString &bad : { QStringLiteral("小明邀请您"), QStringLiteral("~~~~邀请您"),
             QStringLiteral("小明~~~~"), QString() }) {
        row.setGroupChatTipMessage(bad);
        EXPECT_TRUE(row.groupTipLabel()->isHidden()) << bad.toStdString();
        EXPECT_TRUE(row.labelInviteDes()->isHidden());
        EXPECT_EQ(row.labelName()->geometry(), QRect(66, 9, 188, 46));
    }
}

// A group's name longer than its place (one made of its members' names, or a long one typed) ends in
// "…" on the row's own widget as on the painted row, beside the time, with or without a talking count.
TEST(GroupRowName, ALongNameEndsInAnEllipsis)
{
    for (const int talking : { 0, 3 }) {
        SCOPED_TRACE(talking);
        GroupTalkCellContentView row;
        auto group = timedGroup("1", "");
        group->setName(QStringLiteral("演示一号、演示四号、演示三号、演示五号"));
        group->setCurrentCallCount(talking);
        row.loadData(group);
        row.show();
        std::string clipped;
        for (const widgetaudit::Fault &f : widgetaudit::audit(&row)) {
            if (f.kind == u"clipped")
                clipped += (f.widget + u' ' + f.detail).toStdString() + '\n';
        }
        EXPECT_EQ(clipped, "");
        EXPECT_TRUE(row.labelName()->text().endsWith(u'…')) << row.labelName()->text().toStdString();
    }
}

TEST(GroupRowCalling, CountAnimationAndMuteMarkMovesLeft)
{
    GroupTalkCellContentView row;
    auto group = timedGroup("1", "");
    group->setName(QStringLiteral("家人"));
    group->setCurrentCallCount(1);
    group->setReceiveMsg(false);
    row.loadData(group);
    EXPECT_EQ(row.labelCallCount()->text(), QStringLiteral("当前有1人在聊天"));
    EXPECT_TRUE(row.callingAnimating());
    EXPECT_FALSE(row.muteView()->isHidden());
    EXPECT_EQ(row.muteView()->pos(), QPoint(274, 40));
    group->setCurrentCallCount(0);
    group->setReceiveMsg(true);
    row.loadData(group);
    EXPECT_FALSE(row.callingAnimating());
    EXPECT_TRUE(row.muteView()->isHidden());
    EXPECT_EQ(row.muteView()->pos(), QPoint(294, 40));
}

GroupObjectPtr membersGroup(const QString &creator, const QStringList &ids)
{
    auto g = std::make_shared<GroupObject>();
    g->setGroupId(QStringLiteral("9"));
    g->setCreatorUsersID(creator);
    QList<GroupMemberPtr> members;
    for (const QString &id : ids) {
        auto m = std::make_shared<GroupMember>();
        m->setUserId(id);
        members.append(m);
    }
    g->setMemberList(members);
    return g;
}

TEST(GroupGrid, EntriesAndHeights)
{
    struct Case
    {
        const char *what;
        QString creator;
        QStringList members;
        QString viewer;
        bool editable;
        QStringList entries;
        int height;
    };
    const QString add = GroupDetialHeadView::kAddUserId, cut = GroupDetialHeadView::kCutUserId;
    const QList<Case> cases {
        { "3 seen by the creator", "1", { "1", "2", "3" }, "1", true, { "1", "2", "3", add, cut }, 186 },
        { "3 seen by a member", "1", { "1", "2", "3" }, "2", true, { "1", "2", "3", add }, 93 },
        { "read-only", "1", { "1", "2", "3" }, "1", false, { "1", "2", "3" }, 93 },
        { "8 and the creator", "1", { "1", "2", "3", "4", "5", "6", "7", "8" }, "1", true,
            { "1", "2", "3", "4", "5", "6", "7", "8", add, cut }, 279 },
        { "duplicates once, empty ids stay", "1", { "1", "2", "2", "3", "2", "", "" }, "2", false,
            { "1", "2", "3", "", "" }, 186 },
        { "creator swapped to the front", "3", { "1", "2", "3", "4" }, "1", false, { "3", "2", "1", "4" },
            93 },
    };
    for (const Case &c : cases) {
        const auto entries
            = GroupDetialHeadView::buildEntries(membersGroup(c.creator, c.members), c.editable, c.viewer);
        QStringList ids;
        for (const auto &m : entries)
            ids.append(m->userId());
        EXPECT_EQ(ids, c.entries) << c.what;
        EXPECT_EQ(GroupDetialHeadView::gridHeight(int(entries.size())), c.height) << c.what;
    }
}

// What the detail screen hears from its grid.
struct GridTaps : GroupHeaderViewDelegate
{
    QStringList heard;
    void headerTapToCell(const GroupMemberPtr &m) override { heard << QStringLiteral("open ") + m->userId(); }
    void headerTapRemoveMember(const GroupMemberPtr &m) override { heard << QStringLiteral("remove ") + m->userId(); }
    void headerViewBtnAdd() override { heard << QStringLiteral("add"); }
};

// The cells are painted rows of one view, four to a row; the calling mark and the remove button share a
// cell's corner, the user's own cell and the add and cut cells never show either; taps reach the screen
// by where they land, and a press lifted elsewhere does nothing.
TEST(GroupGrid, CellsShowTheirMarksAndAnswerTapsInBothModes)
{
    const QString before = UserInfoManager::sharedInstance()->getLoginUserId();
    UserInfoManager::sharedInstance()->setLoginUserId(QStringLiteral("1"));
    GroupObjectPtr group = membersGroup(QStringLiteral("1"), { "1", "2", "3", "4" });
    GroupDetialHeadView grid(group, { "1", "2" }, true, nullptr);
    GridTaps taps;
    grid.setDelegate(&taps);
    grid.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(grid.dataArray().size(), 6);
    EXPECT_EQ(grid.size(), QSize(300, 186));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(grid.cellRect(k), QRect(73 * (k % 4), 93 * (k / 4), 73, 93)) << k;
    EXPECT_TRUE(grid.viewport()->findChildren<QWidget *>().isEmpty());

    // Cells: own (in the call), calling, plain, plain, add, cut; each (calling mark, remove button).
    const auto marks = [&] {
        QList<std::pair<bool, bool>> out;
        for (int k = 0; k < 6; ++k)
            out.append({ grid.cellShown(k).callingMark, grid.cellShown(k).removeButton });
        return out;
    };
    using M = QList<std::pair<bool, bool>>;
    const M normal { { false, false }, { true, false }, { false, false }, { false, false }, { false, false },
        { false, false } };
    const M removing { { false, false }, { false, true }, { false, true }, { false, true }, { false, false },
        { false, false } };
    EXPECT_EQ(marks(), normal);

    QWidget *port = grid.viewport();
    const auto press = [&](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, port->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &event);
    };
    const auto tap = [&](QPoint at) {
        press(QEvent::MouseButtonPress, at);
        press(QEvent::MouseButtonRelease, at);
    };
    const auto centre = [&](int k) { return grid.cellRect(k).center(); };

    tap(centre(5)); // cut: the remove buttons show
    EXPECT_EQ(marks(), removing);
    tap(grid.removeButtonRect(2).center());
    press(QEvent::MouseButtonPress, grid.removeButtonRect(3).center()); // lifted off: nothing
    press(QEvent::MouseButtonRelease, centre(0));
    tap(centre(3)); // the cell, not its button: the member opens
    tap(centre(4)); // add: the buttons go first
    EXPECT_EQ(marks(), normal);
    tap(centre(5));
    tap(centre(5)); // cut again: they go
    EXPECT_EQ(marks(), normal);
    EXPECT_EQ(taps.heard, (QStringList { "remove 3", "open 4", "add" }));

    grid.setMeetIds({ "3" });
    EXPECT_EQ(grid.cellShown(1).callingMark, false);
    EXPECT_EQ(grid.cellShown(2).callingMark, true);
    UserInfoManager::sharedInstance()->setLoginUserId(before);
}

TEST(GroupDetailRows, OwnNicknameFallsBackToProfileThenMe)
{
    auto g = membersGroup(QStringLiteral("1"), { QStringLiteral("1"), QStringLiteral("2") });
    EXPECT_EQ(GroupTalkDetialController::ownNickName(g, QStringLiteral("1")), QStringLiteral("我"));
    g->members().at(0)->userBaseInfo()->setNickname(QStringLiteral("阿一"));
    EXPECT_EQ(GroupTalkDetialController::ownNickName(g, QStringLiteral("1")), QStringLiteral("阿一"));
    g->members().at(0)->setGroupNickName(QStringLiteral("老大"));
    EXPECT_EQ(GroupTalkDetialController::ownNickName(g, QStringLiteral("1")), QStringLiteral("老大"));
    EXPECT_EQ(GroupTalkDetialController::ownNickName(g, QStringLiteral("5")), QString());
}

} // namespace
