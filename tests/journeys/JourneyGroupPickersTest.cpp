// Journeys through the group tab's friend pickers in the real app: a group made from "+" is listed
// once the service has it, and every picker that invites friends names them as the address book does;
// a call's member list shows entry times on the device's own clock, wherever the device is.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRect>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "AppFixture.h"
#include "support/DeviceZone.h"
#include "support/GroupCallPeer.h"

namespace {

class JourneyGroupPickers : public AppFixture
{
protected:
    // Opens the demo group's detail from the group tab, once its members are in.
    static void openDemoGroup(AppProcess &app)
    {
        ASSERT_TRUE(app.tab(2));
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("GroupTalkController"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("row"), QStringLiteral("Voxlin演示群") } }, 60000))
            << app.last().toStdString();
        ASSERT_TRUE(app.clickRow(QStringLiteral("Voxlin演示群"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("GroupTalkDetialController"), 60000)) << app.last().toStdString();
        ASSERT_TRUE(app.waitForText(QStringLiteral("群详情(4人)"), 60000)) << app.last().toStdString();
    }

    // A tap on the member grid's add cell (the first cell without a name), as a user taps it.
    static bool tapAddCell(AppProcess &app)
    {
        const QJsonArray grids = app.ask(QStringLiteral("find"), { { QStringLiteral("class"), QStringLiteral("GroupDetialHeadView") } })
                                     .value(QStringLiteral("widgets"))
                                     .toArray();
        if (grids.isEmpty())
            return false;
        const QJsonObject g = grids.first().toObject();
        const QRect grid(g.value(QStringLiteral("x")).toInt(), g.value(QStringLiteral("y")).toInt(),
            g.value(QStringLiteral("w")).toInt(), g.value(QStringLiteral("h")).toInt());
        for (const QJsonValue &v : app.ask(QStringLiteral("rows")).value(QStringLiteral("rows")).toArray()) {
            const QJsonObject row = v.toObject();
            const QRect cell(row.value(QStringLiteral("x")).toInt(), row.value(QStringLiteral("y")).toInt(),
                row.value(QStringLiteral("w")).toInt(), row.value(QStringLiteral("h")).toInt());
            if (row.value(QStringLiteral("text")).toString().isEmpty() && grid.contains(cell.center()))
                return app.ask(QStringLiteral("clickat"),
                              { { QStringLiteral("x"), cell.center().x() }, { QStringLiteral("y"), cell.center().y() } })
                    .value(QStringLiteral("ok"))
                    .toBool();
        }
        return false;
    }

    // The picker shows a row for this friend under one name or the other: the roster is in. A picker
    // is made from the roster as it opens, so one opened before the friends came is closed and opened
    // again, as a user would.
    static void openWithFriend(AppProcess &app, const std::function<bool(AppProcess &)> &open,
        const QString &backScreen, const QString &eitherName)
    {
        const bool in = testutil::waitUntil(
            [&] {
                if (!app.waitForScreen(backScreen) || !open(app)
                    || !app.waitForScreen(QStringLiteral("SelectContactsView")))
                    return false;
                if (app.waitFor({ { QStringLiteral("rowMatches"), eitherName } }, 3000))
                    return true;
                app.ask(QStringLiteral("back"));
                return false;
            },
            90000);
        ASSERT_TRUE(in) << app.last().toStdString();
    }

    // The picker names both friends as the book does, and neither by his own nickname.
    static void expectBookNames(AppProcess &app, const char *where)
    {
        for (const QString &name : { QStringLiteral("演示 用户5"), QStringLiteral("演示 用户6") })
            EXPECT_TRUE(app.waitFor({ { QStringLiteral("row"), name } }, 5000)) << where << ": " << app.last().toStdString();
        for (const QString &nickname : { QStringLiteral("演示五号"), QStringLiteral("演示六号") })
            EXPECT_TRUE(app.ask(QStringLiteral("rows"), { { QStringLiteral("contains"), nickname } })
                            .value(QStringLiteral("rows"))
                            .toArray()
                            .isEmpty())
                << where << ": " << nickname.toStdString();
    }

    // The "HH:mm" texts of New York's clock from `from` to now, a minute apart.
    static QStringList newYorkMinutesSince(const QDateTime &from)
    {
        const QTimeZone newYork("America/New_York");
        QStringList minutes;
        for (QDateTime t = from; t <= QDateTime::currentDateTimeUtc().addSecs(60); t = t.addSecs(60))
            minutes << t.toTimeZone(newYork).toString(QStringLiteral("HH:mm"));
        return minutes;
    }

};

// A group made from the group tab's "+" is in the list as soon as the service has made it: no pull, no
// other reload, so nobody makes it twice.
TEST_F(JourneyGroupPickers, AGroupMadeFromPlusIsListedAtOnce)
{
    AppProcess &a = signedIn(1);
    ASSERT_TRUE(a.tab(2));
    ASSERT_TRUE(a.waitFor({ { QStringLiteral("row"), QStringLiteral("Voxlin演示群") } }, 60000)) << a.last().toStdString();
    QJsonObject start;
    ASSERT_NO_FATAL_FAILURE(pickFriendsFromPlus(a, { QStringLiteral("演示 用户2"), QStringLiteral("演示 用户3") }, start));
    QElapsedTimer made;
    made.start();
    ASSERT_TRUE(a.click(start)) << a.last().toStdString();
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkController"), 60000)) << a.last().toStdString();
    ASSERT_TRUE(a.waitFor({ { QStringLiteral("row"), QStringLiteral("演示一号、演示二号、演示三号") } }))
        << a.last().toStdString();
    std::fprintf(stderr, "the made group was listed %lld ms after the tap\n", static_cast<long long>(made.elapsed()));
    EXPECT_TRUE(a.waitFor({ { QStringLiteral("row"), QStringLiteral("Voxlin演示群") } })) << a.last().toStdString();
}

// The group detail's add cell and the call's "+" open pickers that name a friend by the book's name for
// his number, as the group-creation picker does; and the call, on a device in New York, lists the time
// a member came in on New York's clock, not on the service's.
TEST_F(JourneyGroupPickers, EveryInvitePickerNamesAFriendAsTheBookDoes)
{
    std::unique_ptr<DeviceZone> abroad = std::make_unique<DeviceZone>("America/New_York");
    AppProcess &a = signedIn(1, 20, false, 6);
    abroad.reset();
    ASSERT_NO_FATAL_FAILURE(openDemoGroup(a));
    const QString either = QStringLiteral("(演示 用户5|演示五号)(\\t.*)?");
    ASSERT_NO_FATAL_FAILURE(openWithFriend(a, tapAddCell, QStringLiteral("GroupTalkDetialController"), either));
    expectBookNames(a, "the add cell's picker");
    ASSERT_TRUE(a.ask(QStringLiteral("back")).value(QStringLiteral("ok")).toBool());
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkDetialController"))) << a.last().toStdString();

    GroupCallPeer &b = scriptedApp(2);
    const QDateTime beforeEntry = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QJsonObject call { { QStringLiteral("text"), QStringLiteral("发起群聊") }, { QStringLiteral("reveal"), true } };
    ASSERT_TRUE(a.click(call)) << a.last().toStdString();
    ASSERT_FALSE(b.next("call 2 ").empty());
    b.send("accept");
    ASSERT_FALSE(b.next("entered ").empty());
    ASSERT_TRUE(a.waitFor({ { QStringLiteral("screen"), QStringLiteral("GroupChatViewController") },
        { QStringLiteral("rowMatches"), QStringLiteral("演示 用户2\\t\\d\\d:\\d\\d") } }, 60000))
        << a.last().toStdString();
    const QJsonArray rows
        = a.ask(QStringLiteral("rows"), { { QStringLiteral("contains"), QStringLiteral("演示 用户2\t") } }).value(QStringLiteral("rows")).toArray();
    ASSERT_FALSE(rows.isEmpty());
    const QString entered = rows.first().toObject().value(QStringLiteral("text")).toString().section(u'\t', 1, 1);
    EXPECT_TRUE(newYorkMinutesSince(beforeEntry).contains(entered))
        << "entered at " << entered.toStdString() << ", New York's clock read "
        << newYorkMinutesSince(beforeEntry).join(u' ').toStdString();

    const QJsonObject invite { { QStringLiteral("class"), QStringLiteral("ImageButton") },
        { QStringLiteral("in"), QStringLiteral("GroupChatHeadView") }, { QStringLiteral("index"), 1 } };
    ASSERT_TRUE(a.click(invite)) << a.last().toStdString();
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("SelectContactsView"))) << a.last().toStdString();
    expectBookNames(a, "the call's picker");
}

} // namespace
