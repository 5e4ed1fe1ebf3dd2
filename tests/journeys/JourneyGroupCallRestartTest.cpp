// A group call cut by a restart of the service, through the real app and scripted apps: nobody leaves
// by hand, yet every member's call ends by itself, and the members are free for the next call.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <cstdio>
#include <functional>

#include "RestartingServiceFixture.h"

namespace {

class JourneyGroupCallRestart : public RestartingServiceFixture
{
protected:
    // A member whose room is gone leaves after half a minute without its media at the latest; the
    // bound tells that apart from a call that never ends.
    static constexpr qint64 kEndBoundMs = 35000;
};

} // namespace

// One app and two scripted apps in a call of the demo group; the service dies (SIGKILL, no word to
// anyone) and comes back on its ports and state. Its rooms went with it. Each member's call screen
// ends by itself within the bound, and a call started in the group afterwards rings every member
// instead of finding them busy in the dead room.
TEST_F(JourneyGroupCallRestart, EveryMemberLeavesARoomTheServiceLostAndANewCallRingsThemAll)
{
    const QString group = QStringLiteral("200001");
    GroupCallPeer &b = scriptedApp(2);
    GroupCallPeer &c = scriptedApp(3);
    AppProcess &a = signedIn(1);

    ASSERT_TRUE(a.tab(2));
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkController"))) << a.last().toStdString();
    ASSERT_TRUE(a.waitFor({ { QStringLiteral("row"), QStringLiteral("Voxlin演示群") } }, 60000))
        << a.last().toStdString();
    ASSERT_TRUE(a.clickRow(QStringLiteral("Voxlin演示群"))) << a.last().toStdString();
    ASSERT_TRUE(a.waitForText(QStringLiteral("群详情(4人)"), 60000)) << a.last().toStdString();
    const QJsonObject start { { QStringLiteral("text"), QStringLiteral("发起群聊") }, { QStringLiteral("reveal"), true } };
    ASSERT_TRUE(testutil::waitUntil([&] { return a.click(start); })) << a.last().toStdString();

    const std::string ring = "call 2 " + group.toStdString() + " ";
    const std::string session = GroupCallPeer::sessionOf(b.next(ring));
    ASSERT_EQ(c.next(ring), ring + session);
    for (GroupCallPeer *peer : { &b, &c }) {
        peer->send("accept");
        ASSERT_FALSE(peer->next("entered " + session).empty());
    }
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupChatViewController"), 60000)) << a.last().toStdString();
    for (const QString &name : { QStringLiteral("演示 用户2"), QStringLiteral("演示 用户3") }) {
        ASSERT_TRUE(a.waitFor({ { QStringLiteral("screen"), QStringLiteral("GroupChatViewController") },
            { QStringLiteral("rowMatches"), QRegularExpression::escape(name) + QStringLiteral("\\t\\d\\d:\\d\\d") } }))
            << a.last().toStdString();
    }

    QElapsedTimer sinceStop;
    ASSERT_NO_FATAL_FAILURE(
        serviceRestart::restart(service, {}, "group call", ServiceProcess::Stop::Kill, &sinceStop));

    // Each member's end, looked at in turn until all have ended or the bound has passed.
    const QJsonObject callScreenGone { { QStringLiteral("lacks"),
        QJsonObject { { QStringLiteral("class"), QStringLiteral("GroupChatHeadView") } } } };
    struct Member
    {
        const char *name;
        std::function<bool()> ended;
        qint64 endedAfterMs = -1;
    };
    Member members[] = {
        { "the app", [&] { return a.waitFor(callScreenGone, 0); } },
        { "scripted app 2", [&] { return b.hasSaid("ended"); } },
        { "scripted app 3", [&] { return c.hasSaid("ended"); } },
    };
    testutil::waitUntil(
        [&] {
            bool all = true;
            for (Member &m : members) {
                if (m.endedAfterMs < 0 && m.ended())
                    m.endedAfterMs = sinceStop.elapsed();
                all = all && m.endedAfterMs >= 0;
            }
            return all;
        },
        int(kEndBoundMs + 5000));
    for (const Member &m : members) {
        if (m.endedAfterMs < 0) {
            ADD_FAILURE() << m.name << ": still in the call " << sinceStop.elapsed() << " ms after the service stopped";
            continue;
        }
        std::printf("[ measured ] %s: the call ended %lld ms after the service stopped\n", m.name,
            static_cast<long long>(m.endedAfterMs));
        EXPECT_LE(m.endedAfterMs, kEndBoundMs) << m.name;
    }
    ASSERT_FALSE(HasFailure());
    // The app is back where the call began, with the tip it got.
    EXPECT_TRUE(b.saw("tip 当前会话结束"));
    EXPECT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkDetialController"))) << a.last().toStdString();

    // A new call in the group: the others ring, none reads busy.
    b.send("start " + group.toStdString() + " " + demoUserId(1).toStdString() + "," + demoUserId(3).toStdString());
    const std::string again = GroupCallPeer::sessionOf(c.next(ring));
    EXPECT_NE(again, session);
    EXPECT_TRUE(a.waitForScreen(QStringLiteral("GroupDialingViewController"), 60000)) << a.last().toStdString();
    for (const std::string &user : { demoUserId(1).toStdString(), demoUserId(3).toStdString() }) {
        std::string text;
        EXPECT_TRUE(testutil::waitUntil([&] { return (text = b.rowText(user)) == "正在振铃..."; }))
            << user << " reads " << text;
    }
}

// A rename out when the service dies: the service stored the new name as the request came and died
// before it answered. The detail has no answer to go by, so it asks the service, once it is back, what
// it holds, and shows that: the new name, not the old one back.
TEST_F(JourneyGroupCallRestart, ARenameOutWhenTheServiceDiesShowsWhatTheServiceHolds)
{
    const QString renamed = QStringLiteral("Weekend8");
    const QString path = QStringLiteral("/cluster/mod_groupinfo.php");
    AppProcess &a = signedIn(1);
    ASSERT_TRUE(a.tab(2));
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkController"))) << a.last().toStdString();
    ASSERT_TRUE(a.waitFor({ { QStringLiteral("row"), QStringLiteral("Voxlin演示群") } }, 60000)) << a.last().toStdString();
    ASSERT_TRUE(a.clickRow(QStringLiteral("Voxlin演示群"))) << a.last().toStdString();
    ASSERT_TRUE(a.waitForText(QStringLiteral("群详情(4人)"), 60000)) << a.last().toStdString();
    ASSERT_TRUE(a.clickName(QStringLiteral("群名称"))) << a.last().toStdString();
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("ModifyGroupTalkInfoViewController"))) << a.last().toStdString();
    a.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Ctrl+A") } });
    a.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Backspace") } });
    ASSERT_TRUE(a.type(renamed));
    // Stored as it comes, answered never: the service dies first.
    service.controlPost(QStringLiteral("/control/fault"),
        { { QStringLiteral("kind"), QStringLiteral("late") }, { QStringLiteral("path"), path },
            { QStringLiteral("delayMs"), 120000 } });
    ASSERT_TRUE(a.clickText(QStringLiteral("完成"))) << a.last().toStdString();
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkDetialController"))) << a.last().toStdString();
    const auto renameArrived = [&] {
        for (const QJsonValue &r : QJsonDocument::fromJson(service.control(QStringLiteral("/control/requests"))).array())
            if (r.toObject().value(QStringLiteral("path")).toString() == path)
                return true;
        return false;
    };
    ASSERT_TRUE(testutil::waitUntil(renameArrived));

    ASSERT_NO_FATAL_FAILURE(serviceRestart::restart(service, { &a }, "rename out", ServiceProcess::Stop::Kill));
    const QJsonObject nameRow { { QStringLiteral("text"), renamed } };
    EXPECT_TRUE(a.waitFor({ { QStringLiteral("has"), nameRow } }, 60000))
        << "the detail does not show the name the service holds: " << a.last().toStdString();
}
