// Journeys about who acts in a group, through the real app against voxlin-service: a member put out of
// a group while its detail is open rings nobody from it, and a rename the service refused is not saved
// by the next change of the group.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "AppFixture.h"
#include "support/TestUtil.h"

namespace {

class JourneyGroupMembers : public AppFixture
{
protected:
    // The group's detail, opened from its row on the group tab once the service's members fill it.
    static void openDetail(AppProcess &app, const QString &group, int members)
    {
        ASSERT_TRUE(app.tab(2));
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("GroupTalkController"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("row"), group } }, 60000)) << app.last().toStdString();
        ASSERT_TRUE(app.clickRow(group)) << app.last().toStdString();
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("GroupTalkDetialController"), 60000)) << app.last().toStdString();
        ASSERT_TRUE(app.waitForText(QStringLiteral("群详情(%1人)").arg(members), 60000)) << app.last().toStdString();
    }

    // The requests the service took on this path, oldest first.
    QJsonArray requestsTo(const QString &path)
    {
        QJsonArray out;
        for (const QJsonValue &r : QJsonDocument::fromJson(service.control(QStringLiteral("/control/requests"))).array())
            if (r.toObject().value(QStringLiteral("path")).toString() == path)
                out.append(r);
        return out;
    }
};

} // namespace

// The creator puts a member out while the member looks at the group's detail. The member's tap on
// 发起群聊 is refused by the service: his call screen says why and goes, nobody is rung, the detail says
// so too and leaves, and the group is gone from his list. The next call in the group rings its members.
TEST_F(JourneyGroupMembers, AMemberPutOutWhileTheDetailIsOpenRingsNobodyFromIt)
{
    const QString name = QStringLiteral("周末球队");
    const auto made = service.controlPost(QStringLiteral("/control/group"),
        { { QStringLiteral("createuserid"), demoUserId(1) },
            { QStringLiteral("members"), QJsonArray { demoUserId(2), demoUserId(3) } },
            { QStringLiteral("name"), name } });
    ASSERT_EQ(made.first, 200) << made.second.toStdString();
    const std::string group
        = QJsonDocument::fromJson(made.second).object().value(QStringLiteral("groupid")).toString().toStdString();
    ASSERT_FALSE(group.empty());
    GroupCallPeer &creator = scriptedApp(1);
    GroupCallPeer &member = scriptedApp(3);
    AppProcess &b = signedIn(2);
    ASSERT_NO_FATAL_FAILURE(openDetail(b, name, 3));

    creator.send("quitgroup " + group + " " + demoUserId(2).toStdString());
    ASSERT_EQ(creator.next("result quitgroup"), "result quitgroup 0");
    ASSERT_TRUE(b.clickText(QStringLiteral("发起群聊"))) << b.last().toStdString();
    EXPECT_TRUE(b.waitFor({ { QStringLiteral("screen"), QStringLiteral("GroupChatViewController") },
        { QStringLiteral("has"), QJsonObject { { QStringLiteral("contains"), QStringLiteral("您被管理员移出群了") } } } }))
        << b.last().toStdString();
    shot(b, QStringLiteral("group-call-refused-to-a-member-put-out"));
    // The detail, loading the group again once the call is gone, hears it is no longer his.
    const QJsonObject understood { { QStringLiteral("text"), QStringLiteral("知道了") } };
    ASSERT_TRUE(b.waitFor({ { QStringLiteral("has"), understood } })) << b.last().toStdString();
    EXPECT_TRUE(b.waitForText(QStringLiteral("您被管理员移出群了"))) << b.last().toStdString();
    shot(b, QStringLiteral("group-detail-of-a-member-put-out"));
    ASSERT_TRUE(b.click(understood)) << b.last().toStdString();
    EXPECT_TRUE(b.waitForScreen(QStringLiteral("GroupTalkController"))) << b.last().toStdString();
    EXPECT_TRUE(b.waitForRowGone(name)) << b.last().toStdString();

    // No room of the group runs, and the first call the member hears of is the creator's next one.
    for (const QJsonValue &room :
        QJsonDocument::fromJson(service.control(QStringLiteral("/control/rooms"))).object().value(QStringLiteral("rooms")).toArray())
        EXPECT_NE(room.toObject().value(QStringLiteral("group")).toString().toStdString(), group);
    creator.send("start " + group + " " + demoUserId(3).toStdString());
    const std::string started = creator.next("call 1 " + group + " ");
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(member.next("call "), "call 2 " + group + " " + GroupCallPeer::sessionOf(started));
}

// The service refuses a rename (errno 106): the detail shows the name the service holds again, and the next
// change of 免打扰, which sends the group's name with it, leaves the group's name as it was. The refusal
// comes at once, or only after the switch was tapped (a slow service): the switch's change then waits for
// it and goes with the name the service holds, never with the name it is refusing.
TEST_F(JourneyGroupMembers, ARefusedRenameIsNotSavedByTheNextChange)
{
    const QString held = QStringLiteral("Voxlin演示群");
    const QString refused = QStringLiteral("Weekend5");
    const QString path = QStringLiteral("/cluster/mod_groupinfo.php");
    const struct
    {
        const char *name;
        bool refusalHeld;
        const char *acceptmsg;
    } cases[] = {
        { "the refusal at once", false, "0" },
        { "the switch tapped while the refusal is held", true, "1" },
    };
    AppProcess &a = signedIn(1);
    ASSERT_NO_FATAL_FAILURE(openDetail(a, held, 4));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = requestsTo(path).size();
        ASSERT_TRUE(a.clickName(QStringLiteral("群名称"))) << a.last().toStdString();
        ASSERT_TRUE(a.waitForScreen(QStringLiteral("ModifyGroupTalkInfoViewController"))) << a.last().toStdString();
        a.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Ctrl+A") } });
        a.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Backspace") } });
        ASSERT_TRUE(a.type(refused));
        const auto fault = service.controlPost(QStringLiteral("/control/fault"),
            { { QStringLiteral("kind"), QStringLiteral("errno") }, { QStringLiteral("errno"), 106 },
                { QStringLiteral("path"), path }, { QStringLiteral("delayMs"), c.refusalHeld ? 120000 : 0 } });
        ASSERT_EQ(fault.first, 200);
        ASSERT_TRUE(a.clickText(QStringLiteral("完成"))) << a.last().toStdString();
        ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkDetialController"))) << a.last().toStdString();
        ASSERT_TRUE(testutil::waitUntil([&] { return requestsTo(path).size() == before + 1; }, 30000));
        EXPECT_EQ(requestsTo(path).at(before).toObject().value(QStringLiteral("params")).toObject().value(QStringLiteral("groupname")),
            refused);
        if (!c.refusalHeld) {
            EXPECT_TRUE(a.waitFor({ { QStringLiteral("has"), QJsonObject { { QStringLiteral("text"), held } } } }))
                << a.last().toStdString();
        }

        ASSERT_TRUE(a.clickName(QStringLiteral("disturbSwitch"))) << a.last().toStdString();
        if (c.refusalHeld) {
            // The tap is in (the app has answered since), and then the refusal comes.
            a.state();
            ASSERT_EQ(service.controlPost(QStringLiteral("/control/release"), {}).first, 200);
            EXPECT_TRUE(a.waitFor({ { QStringLiteral("has"), QJsonObject { { QStringLiteral("text"), held } } } }))
                << a.last().toStdString();
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return requestsTo(path).size() == before + 2; }, 30000));
        const QJsonObject sent = requestsTo(path).at(before + 1).toObject().value(QStringLiteral("params")).toObject();
        EXPECT_EQ(sent.value(QStringLiteral("groupname")).toString(), held);
        EXPECT_EQ(sent.value(QStringLiteral("acceptmsg")).toString().toStdString(), c.acceptmsg);
    }

    // The list pulled from the service names the group as it was.
    ASSERT_TRUE(a.ask(QStringLiteral("back")).value(QStringLiteral("ok")).toBool());
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkController"))) << a.last().toStdString();
    const QString list = QStringLiteral("/cluster/get_grouplist.php");
    const qsizetype pulled = requestsTo(list).size();
    a.ask(QStringLiteral("drag"),
        { { QStringLiteral("x1"), 160 }, { QStringLiteral("y1"), 120 }, { QStringLiteral("x2"), 160 },
            { QStringLiteral("y2"), 400 } });
    ASSERT_TRUE(testutil::waitUntil([&] { return requestsTo(list).size() > pulled; }, 30000));
    ASSERT_TRUE(a.waitFor({ { QStringLiteral("lacks"),
        QJsonObject { { QStringLiteral("class"), QStringLiteral("YmrRefreshTableHeaderView") } } } }))
        << a.last().toStdString();
    EXPECT_TRUE(a.waitFor({ { QStringLiteral("row"), held } })) << a.last().toStdString();
    EXPECT_TRUE(a.waitForRowGone(refused)) << a.last().toStdString();
}
