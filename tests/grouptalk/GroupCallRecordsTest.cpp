// The service keeps a group's running call from its room's events, and tells the group's members.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "service/GroupCallRecords.h"
#include "service/GroupStore.h"
#include "support/WebServiceFixture.h"

namespace {

using Event = SipConfRooms::RoomEvent;

// Each test drives `records` with hand-made room events, then reads the outcome from two sides:
// the rows in the server's group store and the commands caught in `pushes`.
class GroupCallRecordsTest : public WebServiceFixture
{
protected:
    // Fixes the room, the group 200001 and the opener 100001, so a test varies only what happened
    // and to whom.
    Event event(Event::Kind kind, const std::string &user, int code = 0, bool missed = false)
    {
        return { kind, "meet_100001_1", "200001", "100001", user, code, missed };
    }
    QString statusOf(const QString &user)
    {
        const auto call = server.groups().meetCall(QStringLiteral("meet_100001_1"));
        if (!call)
            return QStringLiteral("<no call>");
        for (const GroupStore::CallMember &m : call->members)
            if (m.userId == user)
                return m.callStatus;
        return QStringLiteral("<none>");
    }
    // Keeps only the command names, in the order they were pushed, so a comparison also catches an
    // extra or misplaced push.
    QStringList pushesTo(const QString &user) const
    {
        QStringList out;
        for (const auto &[to, command] : pushes)
            if (to == user)
                out << command.value(QStringLiteral("cmd")).toString();
        return out;
    }

    // Must stay declared above `records`: members are destroyed in reverse order, so the list
    // outlives the callback that writes to it.
    std::vector<std::pair<QString, QJsonObject>> pushes;
    GroupCallRecords records { server.groups(), server.database(),
        [this](const QString &user, const QJsonObject &c) {
            pushes.emplace_back(user, c);
            return true;
        } };
};

TEST_F(GroupCallRecordsTest, RowsFollowTheRoom)
{
    struct Step
    {
        Event::Kind kind;
        const char *user;
        // Goes into the event as it is: the reason for NotJoined, which becomes the row's status,
        // and 1 for Mic, which leaves the status at 200.
        int code;
        const char *status; // of that user afterwards
    };
    // One continuous call, so the order matters: each step works on the rows the earlier ones
    // left. 100002 goes 180, 183, 200 and loses its row when kicked, while 100003 keeps a row with
    // 401 after failing to join.
    const Step steps[] = {
        { Event::Opened, "100001", 0, "<none>" },
        { Event::Joined, "100001", 0, "200" },
        { Event::Calling, "100002", 0, "180" },
        { Event::Ringing, "100002", 0, "183" },
        { Event::Joined, "100002", 0, "200" },
        { Event::Mic, "100002", 1, "200" },
        { Event::Calling, "100003", 0, "180" },
        { Event::NotJoined, "100003", 401, "401" },
        { Event::Calling, "100004", 0, "180" },
        { Event::NotJoined, "100004", 403, "403" },
        { Event::Kicked, "100002", 0, "<none>" },
        { Event::Left, "100001", 0, "<none>" },
    };
    for (const Step &s : steps) {
        // All steps share one expectation line; the trace tells which user and event kind failed.
        SCOPED_TRACE(std::string(s.user) + " " + std::to_string(int(s.kind)));
        records.onRoomEvent(event(s.kind, s.user, s.code));
        EXPECT_EQ(statusOf(QLatin1String(s.user)), QLatin1String(s.status));
    }
    const auto call = server.groups().meetCall(QStringLiteral("meet_100001_1"));
    ASSERT_TRUE(call);
    // 100001 has already left by now, yet the call remains and still names its creator.
    EXPECT_EQ(call->creatorId, QStringLiteral("100001"));
    // The 401 came without the missed flag, so no missed-call push follows the start notice.
    EXPECT_EQ(pushesTo(QStringLiteral("100003")), QStringList { QStringLiteral("groupcall_start") });

    // Ended names no user: it removes the whole call, including the rows left by 100003 and
    // 100004.
    records.onRoomEvent(event(Event::Ended, std::string()));
    EXPECT_EQ(statusOf(QStringLiteral("100003")), QStringLiteral("<no call>"));
    // 100002 was kicked earlier and is still told of the end, so the notice doesn't depend on
    // having a row in the call.
    EXPECT_EQ(pushesTo(QStringLiteral("100002")),
        QStringList({ QStringLiteral("groupcall_start"), QStringLiteral("groupcall_end") }));
}

TEST_F(GroupCallRecordsTest, MissedInvitationsAndMembersWhoTakeNoMessagesGetTheirTip)
{
    records.onRoomEvent(event(Event::Opened, "100001"));
    // Drops what opening the call pushed, so the count below covers the missed invitation alone.
    pushes.clear();
    records.onRoomEvent(event(Event::NotJoined, "100002", 403, true));
    ASSERT_EQ(pushes.size(), 1u);
    const QJsonObject missed = pushes.front().second;
    EXPECT_EQ(missed.value(QStringLiteral("cmd")).toString(), QStringLiteral("group_missed_call"));
    const QJsonObject data = missed.value(QStringLiteral("data")).toObject();
    EXPECT_EQ(data.value(QStringLiteral("groupid")).toString(), QStringLiteral("200001"));
    EXPECT_EQ(data.value(QStringLiteral("callerID")).toString(), QStringLiteral("100001"));
    // The #username# marker is expected unreplaced in the pushed text.
    EXPECT_EQ(
        data.value(QStringLiteral("tipcontent")).toString(), QStringLiteral("#username#邀请您加入群聊"));
    EXPECT_EQ(data.value(QStringLiteral("groupname")).toString(), QStringLiteral("Voxlin演示群"));

    pushes.clear();
    server.groups().setAcceptMsg(QStringLiteral("200001"), QStringLiteral("100003"), false);
    EXPECT_TRUE(records.mayRing("200001", "100002", "100001"));
    // Asking is not a pure query: for a member who takes no messages it answers false and also
    // pushes the tip checked next.
    EXPECT_FALSE(records.mayRing("200001", "100003", "100001"));
    EXPECT_EQ(pushesTo(QStringLiteral("100003")), QStringList { QStringLiteral("group_noacceptmsg") });
    // Rooms without a group keep nothing.
    records.onRoomEvent({ Event::Opened, "meet_100001_2", "", "100001", "100001", 0, false });
    EXPECT_FALSE(server.groups().meetCall(QStringLiteral("meet_100001_2")));
}

} // namespace

// A call lives as long as its room. After a restart of the service no room is left, and the rows of
// the calls that ran before would offer a call to join and list members in a call nobody is in: at
// start every call no live room holds goes with its member rows, and a live room's call stays.
TEST_F(GroupCallRecordsTest, CallsThatNoLiveRoomHoldsEndAtStart)
{
    for (const char *room : { "meet_100001_1", "meet_100001_2" }) {
        // The first element spells out `std::pair` because the bare braces after it can't
        // determine the list's type.
        for (const auto &[kind, user] : { std::pair { Event::Opened, "100001" }, { Event::Joined, "100001" },
                 { Event::Calling, "100002" }, { Event::Joined, "100002" } })
            records.onRoomEvent({ kind, room, "200001", "100001", user, 0, false });
    }
    ASSERT_EQ(server.groups().meetCalls(QStringLiteral("200001")).size(), 2);
    // Rows are counted, not distinct people: the same two users in two rooms make 4.
    ASSERT_EQ(server.groups().callingUsers(QStringLiteral("200001")), 4);

    // The argument lists the rooms still live; the other room's call goes with its two rows,
    // leaving 2 of 4.
    records.endCallsWithoutRoom({ "meet_100001_2" });
    const auto calls = server.groups().meetCalls(QStringLiteral("200001"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.front().meetCallId, QStringLiteral("meet_100001_2"));
    EXPECT_EQ(server.groups().callingUsers(QStringLiteral("200001")), 2);

    // An empty list means no room is live and ends every call; it doesn't mean "nothing to do".
    records.endCallsWithoutRoom({});
    EXPECT_TRUE(server.groups().meetCalls(QStringLiteral("200001")).isEmpty());
    EXPECT_EQ(server.groups().callingUsers(QStringLiteral("200001")), 0);
}
