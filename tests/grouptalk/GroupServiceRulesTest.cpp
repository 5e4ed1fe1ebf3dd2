// Who may do what at the service's group endpoints, and the user-id lists it accepts.
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTimeZone>

#include <cstdlib>

#include <gtest/gtest.h>

#include "GroupFixture.h"
#include "grouptalk/GroupTalkDAO.h"
#include "service/GroupRoutes.h"

namespace {

using GroupServiceRules = GroupFixture;
using RulesError = GroupTalkDAO::Error;

// The optional result keeps two outcomes apart: an empty value is accepted as an empty list, while
// a refused one gives nullopt. Each refused row breaks one rule, so a failure points to that rule.
TEST(GroupServiceLists, OnlyBase64JsonArraysOfIdsAreAccepted)
{
    auto b64 = [](const char *json) { return QString::fromLatin1(QByteArray(json).toBase64()); };
    // Builds a well-formed array of the 201 ids "0" to "200", so that its length is the one thing
    // wrong with it. Each id is added with a comma after it, and the last comma is cut off because
    // JSON does not allow it.
    QString many = QStringLiteral("[");
    for (int i = 0; i < 201; ++i)
        many += QStringLiteral("\"%1\",").arg(i);
    many.chop(1);
    many += u']';
    // Ids may be JSON strings or numbers and come out as strings: 100003 gives "100003". Form
    // decoding turns "+" into a blank, so "WyJ PiJd" has to be read as "WyJ+PiJd", which is the
    // Base64 of ["~>"]. Without that step, ids whose encoding holds a plus would be lost.
    const struct
    {
        const char *label;
        QString value;
        std::optional<QStringList> expected;
    } cases[] = {
        { "empty value", QString(), QStringList() },
        { "ids", b64("[\"100002\",100003]"), QStringList { "100002", "100003" } },
        { "a blank for a plus", QStringLiteral("WyJ PiJd"), QStringList { QStringLiteral("~>") } },
        { "not Base64", QStringLiteral("!!!"), std::nullopt },
        { "an object", b64("{\"a\":1}"), std::nullopt },
        { "a nested list", b64("[[1]]"), std::nullopt },
        { "too many ids", QString::fromLatin1(many.toUtf8().toBase64()), std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(GroupRoutes::decodeUserIds(c.value), c.expected);
    }
}

// The demo group belongs to 100001 and holds 100001 to 100004.
TEST_F(GroupServiceRules, MembersSeeTheGroupAndOnlyTheCreatorRemovesOthers)
{
    const QString demo = QStringLiteral("200001");
    const GroupTalkDAO dao;
    struct Case
    {
        const char *label;
        const char *mobile;
        // Makes the call and has its callback copy the answer into the caller's error variable.
        // Nothing waits for it, so the callback must run before the request returns.
        std::function<void(RulesError &)> request;
        int code;
    };
    // The rows run in order against the same group. The two renames use the same call and account
    // and differ only in the target: 100002 may rename himself (0) but not 100003 (106).
    const Case cases[] = {
        { "a stranger reads the group", "13800000005",
            [&](RulesError &e) { dao.getGroupInfoByGroupID(demo, true, [&](auto, const RulesError &r) { e = r; }); },
            105 },
        { "a stranger adds himself", "13800000005",
            [&](RulesError &e) { dao.joinGroup(demo, false, { "100005" }, [&](auto, const RulesError &r) { e = r; }); },
            105 },
        { "a member dismisses it", "13800000002",
            [&](RulesError &e) { dao.dismissGroup(demo, [&](auto, const RulesError &r) { e = r; }); }, 106 },
        { "a member removes another", "13800000002",
            [&](RulesError &e) { dao.quitGroup(demo, { "100003" }, [&](auto, const RulesError &r) { e = r; }); }, 106 },
        { "a member renames another", "13800000002",
            [&](RulesError &e) {
                dao.modifyMemberInfo(demo, QStringLiteral("100003"), QStringLiteral("x"),
                    [&](auto, const RulesError &r) { e = r; });
            },
            106 },
        { "a member renames himself", "13800000002",
            [&](RulesError &e) {
                dao.modifyMemberInfo(demo, QStringLiteral("100002"), QStringLiteral("二"),
                    [&](auto, const RulesError &r) { e = r; });
            },
            0 },
        { "a member reads the calls", "13800000003",
            [&](RulesError &e) { dao.getMeetCallInfoListByGroupId(demo, [&](auto, const RulesError &r) { e = r; }); },
            0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The account changes with each row, so it is stored and signed in again before the
        // request; otherwise the request would go out as the previous row's user.
        storeAccount(c.mobile);
        signInToService();
        RulesError error;
        c.request(error);
        // Success is also reported as an error object, with code 0. An empty one means that no
        // result arrived, and it must be ruled out before the code is read.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code);
    }
    // The refused join, dismissal and removal must also leave the stored group untouched, not just
    // return the right codes.
    EXPECT_EQ(server.groups().members(demo).size(), 4);
}

// Meet calls seeded through the control listener come back through the group's call list.
TEST_F(GroupServiceRules, SeededMeetCallsAreListed)
{
    signInToService();
    const auto call = GroupRoutes::meetCallFromJson(QJsonDocument::fromJson(R"({"groupid":"200001",
        "meetcallid":"meet_100002_1700000000","createuserid":"100002","createtime":"2026-01-01 10:00:00",
        "members":[{"userid":"100002","micr":"fix","callstatus":"200","version":"1.0","entertime":"2026-01-01 10:00:01"},
                   {"userid":"100003"}]})")
                                                        .object());
    ASSERT_TRUE(call);
    server.groups().putMeetCall(*call);
    // Stays unset until the callback runs, which tells a missing answer from an empty list.
    std::optional<QList<MeetCallObjectPtr>> calls;
    GroupTalkDAO().getMeetCallInfoListByGroupId(
        QStringLiteral("200001"), [&](const auto &list, const RulesError &) { calls = list; });
    ASSERT_TRUE(calls && calls->size() == 1);
    const QList<GroupMemberPtr> members = *calls->first()->memberList;
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0]->micType(), QStringLiteral("fix"));
    EXPECT_EQ(members[0]->enterTime(), QStringLiteral("2026-01-01 10:00:01"));
    // The seeded JSON gives 100003 no callstatus, so this is the default filled in for it.
    EXPECT_EQ(members[1]->callStatus(), QStringLiteral("180"));
    // The group shows the running call's member count.
    GroupObjectPtr group;
    GroupTalkDAO().getGroupInfoByGroupID(
        QStringLiteral("200001"), false, [&](const GroupObjectPtr &g, const RulesError &) { group = g; });
    ASSERT_TRUE(group);
    // The call lists two members but counts 1: 100002 has callstatus 200 and an enter time, while
    // 100003 was seeded with neither.
    EXPECT_EQ(group->currentCallCount(), 1);
}

// A dismissed group's id is never handed out again: the apps keep pins, tips and call rows by group id,
// and a new group must not inherit them. Times are written as the apps read them, in UTC+8, whatever the
// zone the service runs in.
TEST_F(GroupServiceRules, GroupIdsAreNotReusedAndTimesAreBeijingTime)
{
    // A zone far from UTC+8, for the service and the app alike; put back afterwards.
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // Runs on every way out, including the early return of a failed ASSERT, so later tests do not
    // inherit the zone. A null old value means TZ was not set at all, and it is then removed
    // rather than set to an empty text.
    const auto restore = qScopeGuard([&] {
        if (oldZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldZone);
    });
    signInToService();
    const GroupTalkDAO dao;
    // Returns an empty id if the callback brings none, so both uses check for that before
    // comparing ids.
    auto create = [&] {
        QString id;
        dao.createGroupByUsersIdList({ "100002", "100003" }, [&](const QString &g, const RulesError &) { id = g; });
        return id;
    };
    const QString first = create();
    ASSERT_FALSE(first.isEmpty());
    RulesError dismissed;
    dao.dismissGroup(first, [&](auto, const RulesError &e) { dismissed = e; });
    // The dismissal must have succeeded: while the first group still exists, a different second id
    // would prove nothing about reuse.
    ASSERT_TRUE(dismissed && dismissed->code == 0);
    const QString second = create();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    // Compared as numbers, since as text "1000000" would sort before "999999".
    EXPECT_GT(second.toLongLong(), first.toLongLong());

    // A call makes the group's "lastmodefied"; the group list shows it as today's time.
    putRunningCall(QStringLiteral("meet_100001_1"), second, QStringLiteral("100001"));
    GroupObjectPtr group;
    dao.getGroupInfoByGroupID(second, false, [&](const GroupObjectPtr &g, const RulesError &) { group = g; });
    ASSERT_TRUE(group);
    QDateTime written = QDateTime::fromString(group->lastMeetCallTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(written.isValid()) << group->lastMeetCallTime().toStdString();
    // The text names no zone, so it was parsed as New York time. This keeps the clock digits and
    // changes only the zone they are read in: 10:00 becomes 10:00 at UTC+8, which is 02:00 UTC.
    // Converting the moment instead would keep the wrong instant.
    written.setTimeZone(QTimeZone(8 * 3600));
    // An hour either way allows for a slow run, yet a time written in New York's zone would be 12
    // or 13 hours off and fail.
    EXPECT_LT(std::abs(written.secsTo(QDateTime::currentDateTimeUtc())), 3600) << group->lastMeetCallTime().toStdString();
}

} // namespace
