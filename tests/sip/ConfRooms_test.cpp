// The service's conference rooms over real framed SIP on loopback TCP: rooms opened and joined by
// INVITE, invitees called in from the room id, members leaving, kicked and lost, the refusals a room
// reports, commands from outside or out of shape, and the mix itself on real scrambled RTP.
#include <gtest/gtest.h>

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sip/confcodec/ConfCodec.h"
#include "service/GroupCallRecords.h"
#include "service/GroupStore.h"
#include "service/WebApiServer.h"
#include "service/sip/SipConfRooms.h"
#include "service/sip/SipService.h"
#include "sip/stack/pjlib/sock_io.h"
#include "tests/sip/RawSipPeer.h"
#include "tests/sip/RegistrarFixture.h"
#include "tests/sip/ToneMember.h"

namespace {

// Every command and report the peer received from a room, decoded.
std::vector<confcodec::Command> commandsFrom(RawSipPeer &peer, const std::string &room)
{
    // The peer's whole message log is decoded again on every call, so callers can poll this and
    // see the list grow. Messages from another sender, or whose body doesn't decode to a command,
    // are skipped without a failure.
    std::vector<confcodec::Command> out;
    for (const RawSipPeer::Message &m : peer.messages()) {
        confcodec::Command c;
        if (m.fromUser == room
            && confcodec::decode(QByteArray::fromStdString(m.body), &c) == confcodec::Decoded::Command)
            out.push_back(c);
    }
    return out;
}

// The USER_STATUS entries as "user key=value" lines, in arrival order.
std::vector<std::string> statusLines(RawSipPeer &peer, const std::string &room)
{
    // One command gives a line for each status value of each member: an entry for 1002 with join 1
    // and online 1 becomes "1002 join=1" and "1002 online=1". Repeats are kept, so the result is a
    // history and not the current state.
    std::vector<std::string> lines;
    for (const confcodec::Command &c : commandsFrom(peer, room)) {
        // commandsFrom already matched the SIP sender. The session id inside the body has to name
        // the same room too, so a report sent from the right id but about another session isn't
        // counted.
        if (c.command != QLatin1String(confcodec::kUserStatus) || c.sessionId.toStdString() != room)
            continue;
        for (const confcodec::Member &m : c.members)
            for (const confcodec::StatusValue &s : m.status)
                lines.push_back(
                    m.userId.toStdString() + " " + s.key.toStdString() + "=" + std::to_string(s.value));
    }
    return lines;
}

// Searches the whole history, so a line that came in before this call counts at once. It therefore
// can't show that a line arrived a second time; a test that needs that has to use a status not yet
// seen by that peer.
bool waitForStatus(RawSipPeer &peer, const std::string &room, const std::string &line)
{
    const bool seen = testutil::waitUntil([&] {
        const auto lines = statusLines(peer, room);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
    // The lines are read again after the wait has run out, so the failure text lists what had
    // arrived by then. The failure is recorded here as non-fatal, and a caller stops its test only
    // by wrapping the call in ASSERT_TRUE.
    if (!seen) {
        std::string all;
        for (const std::string &l : statusLines(peer, room))
            all += "\n  " + l;
        ADD_FAILURE() << "no \"" << line << "\" from " << room << "; saw:" << all;
    }
    return seen;
}

// The first ON_ERROR from the room: code and detail.
std::optional<std::pair<int, std::string>> waitForError(RawSipPeer &peer, const std::string &room)
{
    // Stays empty when no error arrives in time and, unlike waitForStatus, records no failure, so
    // callers assert on the result before reading it. The wait ends with the first pass over the
    // messages that finds an error; if that pass finds several, the last one is kept.
    std::optional<std::pair<int, std::string>> found;
    testutil::waitUntil([&] {
        for (const confcodec::Command &c : commandsFrom(peer, room))
            if (c.command == QLatin1String(confcodec::kOnError) && c.sessionId.toStdString() == room)
                found = std::pair { c.error.toInt(), c.detail.toStdString() };
        return found.has_value();
    });
    return found;
}

// An empty group or invitee list leaves its header out altogether instead of sending it empty. A
// plain join is roomHeaders("", {}) and carries Message-Type alone.
pjsip_hdr_list roomHeaders(const std::string &group, const QStringList &invitees)
{
    pjsip_hdr_list headers { { "Message-Type", "Web" } };
    if (!group.empty())
        headers.emplace_back("Group-Id", group);
    if (!invitees.isEmpty())
        headers.emplace_back("Invite-Users", confcodec::encodeInviteUsers(invitees).toStdString());
    return headers;
}

// Wraps hand-written JSON in Base64 without passing it through the codec's own encoder. That lets
// tests send bodies with the wrong types, an unknown command or too many members.
std::string commandBody(const std::string &json)
{
    return QByteArray::fromStdString(json).toBase64().toStdString();
}

// Rooms attached to a test registrar, with helpers that make registered peers and compare the
// room's member list. Tests read outcomes from both ends: what the peers received over SIP, and
// what SipConfRooms holds in memory.
class ConfRoomsTest : public ::testing::Test
{
protected:
    // Runs before the test body makes its first peer, so the compression lock exists and the rooms
    // are installed by the time anybody connects.
    void SetUp() override
    {
        sock_compress_lock_create();
        // Only these two get a password here; the tests register 1001 to 1003 as well without
        // setting one in this fixture. The password follows the pattern "tok-1004".
        for (const char *user : { "1004", "1005" })
            service.setPassword(user, std::string("tok-") + user);
        rooms.install();
    }
    void TearDown() override { sock_compress_lock_destroy(); }

    // A registered peer that answers the room's calls with codes.
    std::unique_ptr<RawSipPeer> peer(const std::string &user, std::vector<int> autoAnswer = { 180, 200 },
        const std::string &userAgent = {})
    {
        auto p = std::make_unique<RawSipPeer>(user, service.port, "U" + user);
        p->setAutoAnswer(std::move(autoAnswer));
        p->setUserAgent(userAgent);
        // An ASSERT can't be used in a function that returns a value, so a failed registration is
        // recorded and the peer is returned all the same.
        EXPECT_TRUE(p->registerNow());
        return p;
    }
    // Users come in the order the room lists them. With joinedOnly false the list also holds those
    // invited but not yet in. A room that doesn't exist gives an empty list, just as one without
    // matching members would.
    std::vector<std::string> membersOf(const std::string &room, bool joinedOnly = true)
    {
        std::vector<std::string> users;
        if (const auto info = rooms.room(room))
            for (const auto &m : info->members)
                if (m.joined || !joinedOnly)
                    users.push_back(m.user);
        return users;
    }
    bool waitForMembers(const std::string &room, std::vector<std::string> users)
    {
        // Both lists must equal the expected one: the full list shows that no further invitation
        // is still pending, the joined list that everybody named has answered. While 1003 rings in
        // a room of 1001 and 1002, the full list has three entries and the wait goes on. Order
        // counts, so users are named in the order the room holds them.
        return testutil::waitUntil(
            [&] { return membersOf(room, false) == users && membersOf(room) == users; });
    }

    // Declared before rooms, which is built from its server, registrar and router; members are
    // destroyed in reverse order, so the rooms go first.
    TestRegistrar service;
    SipConfRooms rooms { service.server, service.registrar, service.router };
};

} // namespace

// Four invitees cover four outcomes in one call: 1002 answers, 1003 is busy, 1004 declines and
// 1005 isn't registered yet. 1005 registers only in the second half, so the same user is first
// reported offline and later joins by calling the room.
TEST_F(ConfRoomsTest, AnInviteOpensTheRoomWhichCallsTheInviteesInFromItsId)
{
    auto alice = peer("1001");
    // A user agent's 100 Trying comes before its ringing; neither is an answer.
    auto bob = peer("1002", { 100, 180, 200 });
    auto carol = peer("1003", { 100, 486 });
    auto dave = peer("1004", { 603 });
    const std::string room = "meet_1001_1";
    alice->call(room, roomHeaders("g7", { "1002", "1003", "1004", "1005" }));
    ASSERT_TRUE(alice->waitForState(PJSIP_INV_STATE_CONFIRMED));
    EXPECT_NE(alice->remoteSdpText().find("silk/16000"), std::string::npos) << alice->remoteSdpText();

    // Ringing, answered (an entry: join 1), busy, declined, and not registered at all, in the codes the
    // apps read: 404 busy, 402 declined, 403 offline.
    EXPECT_TRUE(waitForStatus(*alice, room, "1002 join=183"));
    EXPECT_TRUE(waitForStatus(*alice, room, "1002 join=1"));
    EXPECT_TRUE(waitForStatus(*alice, room, "1002 online=1"));
    // The room translates SIP answers instead of passing them on: the 486 from 1003 is reported as
    // join=404 and the 603 from 1004 as join=402.
    EXPECT_TRUE(waitForStatus(*alice, room, "1003 join=404"));
    EXPECT_TRUE(waitForStatus(*alice, room, "1004 join=402"));
    EXPECT_TRUE(waitForStatus(*alice, room, "1005 join=403"));
    // The opener's own entry is reported to it too.
    EXPECT_TRUE(waitForStatus(*alice, room, "1001 join=1"));
    // The refused and offline invitees must be off the list altogether, not merely unjoined,
    // because waitForMembers compares the full list too.
    ASSERT_TRUE(waitForMembers(room, { "1001", "1002" }));

    // The invitee sees the room's call from the room id, with who invited it for which group.
    ASSERT_EQ(bob->incoming().size(), 1u);
    EXPECT_EQ(bob->incoming()[0].fromUser, room);
    // The display name carries inviter and group with a bar between them. In a room without a
    // group the bar stays and nothing follows it, as in "1002|".
    EXPECT_EQ(bob->incoming()[0].displayName, "1001|g7");
    EXPECT_TRUE(bob->waitForState(PJSIP_INV_STATE_CONFIRMED));
    // The newcomer learns who is in already, and hears of its own entry.
    EXPECT_TRUE(waitForStatus(*bob, room, "1001 online=1"));
    EXPECT_TRUE(waitForStatus(*bob, room, "1002 join=1"));
    const auto info = rooms.room(room);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->creator, "1001");
    EXPECT_EQ(info->groupId, "g7");

    auto erin = peer("1005");
    // This INVITE names no group although the room belongs to g7, and it is still let in: the room
    // id alone picks the room.
    erin->call(room, roomHeaders("", {}));
    ASSERT_TRUE(erin->waitForState(PJSIP_INV_STATE_CONFIRMED));
    // A later INVITE joins the same room; everyone already in hears of it as an entry, the newcomer
    // too.
    for (RawSipPeer *in : { alice.get(), bob.get(), erin.get() }) {
        // 1001 already holds "1005 join=403" from the failed invitation. Only the later entry can
        // produce join=1, so this line can't be met by the older report.
        EXPECT_TRUE(waitForStatus(*in, room, "1005 join=1"));
        EXPECT_TRUE(waitForStatus(*in, room, "1005 online=1"));
    }
    EXPECT_TRUE(waitForMembers(room, { "1001", "1002", "1005" }));
    // One incoming call each, so the later entry of 1005 didn't make the room ring the two who had
    // refused.
    EXPECT_TRUE(carol->incoming().size() == 1 && dave->incoming().size() == 1);
}

// Takes the members out one at a time, each in a different way, with 1003 as the witness who stays
// to the end. The quit reports are read from a member still inside, since the one who left may
// have no connection to receive them.
TEST_F(ConfRoomsTest, MembersLeaveByByeUnregisteringOrLostConnectionAndTheLastOneEndsTheRoom)
{
    auto alice = peer("1001");
    auto bob = peer("1002");
    auto carol = peer("1003");
    const std::string room = "meet_1001_2";
    alice->call(room, roomHeaders("", { "1002", "1003" }));
    ASSERT_TRUE(waitForMembers(room, { "1001", "1002", "1003" }));

    ASSERT_EQ(bob->hangup(), PJ_SUCCESS);
    EXPECT_TRUE(bob->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    EXPECT_TRUE(waitForStatus(*alice, room, "1002 quit=1"));
    EXPECT_TRUE(waitForStatus(*carol, room, "1002 quit=1"));

    // A member whose registration ends, or whose connection goes, drops out as if it had left.
    auto dave = peer("1004");
    // 1004 enters by calling the room himself, without an invitation, and lands at the end of the
    // list. The place of 1002, who hung up, is gone, which gives 1001, 1003, 1004.
    dave->call(room, roomHeaders("", {}));
    ASSERT_TRUE(waitForMembers(room, { "1001", "1003", "1004" }));
    ASSERT_TRUE(dave->unregisterNow());
    EXPECT_TRUE(waitForStatus(*carol, room, "1004 quit=1"));
    EXPECT_TRUE(dave->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    alice->dropConnection();
    EXPECT_TRUE(waitForStatus(*carol, room, "1001 quit=1"));
    ASSERT_TRUE(waitForMembers(room, { "1003" }));

    ASSERT_EQ(carol->hangup(), PJ_SUCCESS);
    // Polled because the hangup travels over the network; the room goes only when the service has
    // handled the last member's leaving.
    EXPECT_TRUE(testutil::waitUntil([&] { return rooms.rooms().empty(); }));
}

// Sends commands as SIP messages to the room id and checks both the status of each message and its
// effect on everyone. The refused kick comes before the permitted one, while 1002 is still a
// member, so that refusal rests on his not being the creator.
TEST_F(ConfRoomsTest, MembersCommandTheRoomAndOnlyTheCreatorKicks)
{
    auto alice = peer("1001");
    auto bob = peer("1002");
    auto carol = peer("1003");
    const std::string room = "meet_1001_3";
    alice->call(room, roomHeaders("", { "1002" }));
    ASSERT_TRUE(waitForMembers(room, { "1001", "1002" }));

    // Any member invites; the room calls the user in from its id with the inviter's name.
    ASSERT_TRUE(bob->sendMessage(room,
        commandBody(R"({"Command":"INVITE_USER","ID":"00000000","SessionID":"meet_1001_3","UserID":"1002",)"
                    R"("Member":[{"UserID":"1003"}]})")));
    // The number counts the answers to this peer's own messages, starting at 1. The messages of
    // 1002 are therefore 1, 2 and 3, while the first one from 1001 is again 1.
    EXPECT_EQ(bob->waitForMessageStatus(1), 200);
    ASSERT_TRUE(waitForMembers(room, { "1001", "1002", "1003" }));
    // The name before the bar is the member who sent the command, not the creator who opened the
    // room.
    EXPECT_EQ(carol->incoming().at(0).displayName, "1002|");

    // A member takes and gives back the free microphone.
    ASSERT_TRUE(bob->sendMessage(room,
        confcodec::encode(confcodec::changeMic(QStringLiteral("meet_1001_3"), QStringLiteral("1002"), true))
            .toStdString()));
    EXPECT_EQ(bob->waitForMessageStatus(2), 200);
    EXPECT_TRUE(waitForStatus(*alice, room, "1002 flowmic=1"));

    ASSERT_TRUE(bob->sendMessage(room,
        confcodec::encode(
            confcodec::kickUsers(QStringLiteral("meet_1001_3"), QStringLiteral("1002"), { "1001" }))
            .toStdString()));
    // The kick aimed at the creator is refused with 403; the check at the end of the test that
    // 1001 is still connected shows that it had no effect.
    EXPECT_EQ(bob->waitForMessageStatus(3), 403);
    ASSERT_TRUE(alice->sendMessage(room,
        confcodec::encode(
            confcodec::kickUsers(QStringLiteral("meet_1001_3"), QStringLiteral("1001"), { "1002" }))
            .toStdString()));
    EXPECT_EQ(alice->waitForMessageStatus(1), 200);
    EXPECT_TRUE(bob->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    // The removed member is told as well as those who stay, and the status is kicked=1 where a
    // member who leaves by himself gives quit=1.
    EXPECT_TRUE(waitForStatus(*bob, room, "1002 kicked=1"));
    EXPECT_TRUE(waitForStatus(*carol, room, "1002 kicked=1"));
    EXPECT_TRUE(waitForMembers(room, { "1001", "1003" }));
    EXPECT_TRUE(alice->waitForState(PJSIP_INV_STATE_CONFIRMED));
}

// With room for two, the opener and the first invitee fill the room, and 1003, next in the list,
// goes over the limit. The rest of the invitation still goes ahead: 1002 is called in and only the
// extra user is refused.
TEST_F(ConfRoomsTest, APastTheLimitInvitationIsRefusedWithTheRoomsContent)
{
    rooms.setMaxUserCount(2);
    auto alice = peer("1001");
    auto bob = peer("1002");
    auto carol = peer("1003");
    const std::string room = "meet_1001_4";
    alice->call(room, roomHeaders("", { "1002", "1003" }));
    ASSERT_TRUE(waitForMembers(room, { "1001", "1002" }));
    const auto error = waitForError(*alice, room);
    ASSERT_TRUE(error);
    // This 606 is the room's own error code inside the ON_ERROR message, not a SIP status. The
    // opener's call stands while he receives it.
    EXPECT_EQ(error->first, 606);
    EXPECT_NE(error->second.find("\"Content\""), std::string::npos) << error->second;
    EXPECT_TRUE(carol->incoming().empty());

    // Calling into the full room is refused the same way.
    carol->call(room, roomHeaders("", {}));
    EXPECT_TRUE(carol->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    // A refused caller gets two answers: SIP 486 ends the call, and a separate message from the
    // room id carries the 606 that tells him why.
    EXPECT_EQ(carol->lastStatus(), 486);
    const auto callerError = waitForError(*carol, room);
    ASSERT_TRUE(callerError);
    EXPECT_EQ(callerError->first, 606);
}

// 1004 tries to open a second room for group g9 while the first one runs. The error comes from the
// id he called, and its detail names the running room, so he can call that one instead.
TEST_F(ConfRoomsTest, AGroupWithARunningRoomIsSentToIt)
{
    auto alice = peer("1001");
    auto dave = peer("1004");
    alice->call("meet_1001_5", roomHeaders("g9", {}));
    // The first room has to be up before 1004 calls, or the group would have no running room to
    // send him to.
    ASSERT_TRUE(alice->waitForState(PJSIP_INV_STATE_CONFIRMED));

    dave->call("meet_1004_1", roomHeaders("g9", {}));
    EXPECT_TRUE(dave->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    const auto error = waitForError(*dave, "meet_1004_1");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->first, 603);
    EXPECT_EQ(error->second.find("meet_1001_5") != std::string::npos, true) << error->second;
    EXPECT_FALSE(rooms.room("meet_1004_1"));
}

// Holds as many calls as the limit allows at the same time and then tries one more. The extra id
// ends in x9, which is a new room only while the limit is at most 9: the loop then uses x0 to x8
// at most. With a higher limit the last call would go to a room already open.
TEST_F(ConfRoomsTest, OneUserIsInAFewRoomsAtMost)
{
    auto alice = peer("1001");
    for (int i = 0; i < SipConfRooms::kMaxRoomsPerUser; ++i) {
        alice->call("meet_1001_x" + std::to_string(i), roomHeaders("", {}));
        // The second argument picks the call by its index, because the earlier calls stay up while
        // the next one is made.
        ASSERT_TRUE(alice->waitForState(PJSIP_INV_STATE_CONFIRMED, std::size_t(i)));
    }
    alice->call("meet_1001_x9", roomHeaders("", {}));
    EXPECT_TRUE(alice->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    EXPECT_EQ(alice->lastStatus(), 486);
    // The refused call opened no room and closed none of those already running.
    EXPECT_EQ(rooms.rooms().size(), std::size_t(SipConfRooms::kMaxRoomsPerUser));
}

// The minimum is 2.0: 1.9.9 falls below it, 2.0.1 is above it, and a peer that sends no user agent
// is treated like an old one. The other invitee is still called in, so outdated clients don't hold
// up the rest.
TEST_F(ConfRoomsTest, InviteesBelowTheClientVersionAreNamedNotCalled)
{
    rooms.setMinClientVersion("2.0");
    auto alice = peer("1001", {}, "Quarzel-iOS/2.0");
    auto old = peer("1002", { 200 }, "Quarzel-iOS/1.9.9");
    auto current = peer("1003", { 200 }, "Quarzel-iOS/2.0.1");
    auto unnamed = peer("1004", { 200 });
    const std::string room = "meet_1001_6";
    alice->call(room, roomHeaders("", { "1002", "1003", "1004" }));
    ASSERT_TRUE(waitForMembers(room, { "1001", "1003" }));
    const auto error = waitForError(*alice, room);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->first, 602);
    // The detail is a JSON array of the user ids left out. It is compared after parsing, so
    // spacing doesn't matter, but the ids must stand in the order they were invited.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(error->second)).array(),
        (QJsonArray { QStringLiteral("1002"), QStringLiteral("1004") }));
    EXPECT_TRUE(old->incoming().empty());
    EXPECT_TRUE(unnamed->incoming().empty());
}

// Runs every bad command against one and the same room, which must look the same after each of
// them. A case that did change something would show in its own trace and could also upset the
// cases after it.
TEST_F(ConfRoomsTest, CommandsFromOutsideOrOutOfShapeAreDroppedAndChangeNothing)
{
    auto alice = peer("1001");
    auto bob = peer("1002");
    auto outsider = peer("1003");
    const std::string room = "meet_1001_7";
    alice->call(room, roomHeaders("", { "1002" }));
    ASSERT_TRUE(waitForMembers(room, { "1001", "1002" }));

    std::string manyMembers;
    // Builds {"UserID":"u0"},{"UserID":"u1"} and so on up to u299, with no comma before the first
    // entry. The JSON is well formed, so the number of members is what is out of shape.
    for (int i = 0; i < 300; ++i)
        manyMembers += std::string(i ? "," : "") + R"({"UserID":"u)" + std::to_string(i) + "\"}";
    // The sender is borrowed from the peers above, and status is the SIP answer expected for the
    // message.
    struct Case
    {
        const char *name;
        RawSipPeer *sender;
        std::string target;
        std::string body;
        int status;
    };
    // A kick that would be valid from 1001 in this room. The cases that reuse it differ only in
    // who sends it or where it goes, so that alone explains the refusal.
    const std::string kick = commandBody(
        R"({"Command":"KICK_USER","ID":"00000000","SessionID":"meet_1001_7","UserID":"1001","Member":[{"UserID":"1002"}]})");
    // The statuses fall into three groups: 400 for a body that can't be read as a permitted shape,
    // 403 for a readable command the sender may not give there, and 404 for a target that isn't a
    // room id. "meet_1001_8" has the right shape but isn't open, hence 403, while "meet_x" gets
    // 404. The oversized body is made of letters that Base64 allows, so it tests length and not
    // the alphabet.
    const Case cases[] = {
        { "not a member", outsider.get(), room, kick, 403 },
        { "a room that is not open", alice.get(), "meet_1001_8", kick, 403 },
        { "a room id out of shape", alice.get(), "meet_x", kick, 404 },
        { "not Base64", bob.get(), room, "%%% not base64 %%%", 400 },
        { "oversized", bob.get(), room, std::string(SipConfRooms::kMaxCommandBody + 1000, 'A'), 400 },
        { "not a command", bob.get(), room,
            commandBody(R"({"Command":"DESTROY_ROOM","SessionID":"meet_1001_7"})"), 400 },
        { "wrongly typed", bob.get(), room,
            commandBody(
                R"({"Command":"KICK_USER","SessionID":"meet_1001_7","UserID":"1002","Member":"1001"})"),
            400 },
        { "too many members", alice.get(), room,
            commandBody(R"({"Command":"INVITE_USER","SessionID":"meet_1001_7","UserID":"1001","Member":[)"
                + manyMembers + "]}"),
            400 },
        { "another room's session", alice.get(), room,
            commandBody(
                R"({"Command":"KICK_USER","SessionID":"meet_1001_9","UserID":"1001","Member":[{"UserID":"1002"}]})"),
            403 },
        { "someone else's microphone", bob.get(), room,
            commandBody(
                R"({"Command":"CHANGE_MIC","SessionID":"meet_1001_7","UserID":"1002","On":[{"UserID":"1001","MicType":"flow"}]})"),
            403 },
        { "a report to the room", bob.get(), room,
            commandBody(
                R"({"Command":"USER_STATUS","SessionID":"meet_1001_7","UserID":"1002","Member":[{"UserID":"1001","Status":{"kicked":"1"}}]})"),
            403 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share a sender, so the answers he already has are counted first; with
        // three in hand, the wait is for the fourth, which belongs to this message.
        const std::size_t answered = c.sender->messageStatuses().size();
        ASSERT_TRUE(c.sender->sendMessage(c.target, c.body));
        EXPECT_EQ(c.sender->waitForMessageStatus(answered + 1), c.status);
        EXPECT_EQ(membersOf(room), (std::vector<std::string> { "1001", "1002" }));
        // Both members are looked at because the microphone case is sent by 1002 but names 1001.
        EXPECT_FALSE(rooms.room(room)->members[0].mic || rooms.room(room)->members[1].mic);
    }
    // Still the one room: the commands aimed at, or naming, rooms that aren't open didn't create
    // them.
    EXPECT_EQ(rooms.rooms().size(), 1u);
    EXPECT_TRUE(outsider->incoming().empty());
}

// No room is opened here. 1002 sends the status straight to user 1001, and it must arrive as if it
// came from the room id in the body; statusLines would drop it if it bore the sender's own id.
TEST_F(ConfRoomsTest, ASwitchRefusalReachesThePeerFromTheRoomId)
{
    auto alice = peer("1001");
    auto bob = peer("1002");
    // Only the member named in the body varies. 1002 sends both messages, so the first speaks for
    // himself and the second for 1003.
    const auto refusal = [](const char *member) {
        return commandBody(
            std::string(R"({"Command":"USER_STATUS","ID":"00000000","SessionID":"meet_1001_9",)")
            + R"("UserID":"1001","Member":[{"UserID":")" + member + R"(","Status":{"join":"402"}}]})");
    };
    ASSERT_TRUE(bob->sendMessage("1001", refusal("1002")));
    EXPECT_EQ(bob->waitForMessageStatus(1), 200);
    EXPECT_TRUE(waitForStatus(*alice, "meet_1001_9", "1002 join=402"));

    // Nobody refuses in another's name.
    ASSERT_TRUE(bob->sendMessage("1001", refusal("1003")));
    EXPECT_EQ(bob->waitForMessageStatus(2), 403);
    // Read after the 403 has come back. The first refusal did reach 1001, so an empty count here
    // isn't due to a broken path between the two peers.
    const auto lines = statusLines(*alice, "meet_1001_9");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "1003 join=402"), 0);
}

// Each member sends a tone of his own pitch and records the mix he gets back. The strength at each
// pitch in a recording then tells whose voice is in it, and his own must be missing.
TEST_F(ConfRoomsTest, EachMemberHearsTheOthersButNeverItself)
{
    // Declared before the members that are given its path, so the directory outlives them.
    QTemporaryDir dir;
    const std::string room = "meet_1001_10";
    const std::vector<std::pair<std::string, double>> people
        = { { "1001", 600 }, { "1002", 1000 }, { "1003", 1500 } };
    std::vector<std::unique_ptr<RawSipPeer>> peers;
    std::vector<std::unique_ptr<ToneMember>> media;
    for (const auto &[user, hz] : people) {
        peers.push_back(peer(user, { 200 }));
        media.push_back(std::make_unique<ToneMember>(dir.path(), user, hz));
        // Set before any call is made, so that the port is known when the peer describes its
        // media. The peers, the media and the people share one index, which the loops below rely
        // on.
        peers.back()->setMediaPort(media.back()->port());
    }
    peers[0]->call(room, roomHeaders("", { "1002", "1003" }));
    ASSERT_TRUE(waitForMembers(room, { "1001", "1002", "1003" }));
    for (std::size_t i = 0; i < peers.size(); ++i) {
        ASSERT_TRUE(peers[i]->waitForState(PJSIP_INV_STATE_CONFIRMED));
        // Starting needs the room's SDP, which is why the call must be confirmed first.
        ASSERT_TRUE(media[i]->start(peers[i]->remoteSdpText())) << peers[i]->remoteSdpText();
    }
    // Three seconds of the mix for everyone (50 packets a second).
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            // All of them have to reach 150 packets, so the slowest decides when the wait ends;
            // 150 at 50 a second is the three seconds wanted, within a limit of 15.
            return std::all_of(
                media.begin(), media.end(), [](const auto &m) { return m->packetsReceived() >= 150; });
        },
        15000));
    // Every member is stopped before any recording is measured.
    for (auto &m : media)
        m->stop();

    for (std::size_t i = 0; i < people.size(); ++i) {
        SCOPED_TRACE(people[i].first);
        const double own = media[i]->amplitude(people[i].second);
        for (std::size_t j = 0; j < people.size(); ++j) {
            if (j == i)
                continue;
            const double other = media[i]->amplitude(people[j].second);
            EXPECT_GT(other, 2000.0) << "hears " << people[j].first;
            // Relative to each other voice instead of fixed: if another's tone measures 4000, the
            // member's own must stay under 200. The fixed floor of 2000 above keeps a silent
            // recording from passing.
            EXPECT_LT(own, other / 20) << "own " << own << " vs " << other;
        }
    }
    // A look at the room's own counter for 1002, with a looser bound than the 150 packets each
    // member waited for.
    const auto counts = rooms.mediaCounts(room, "1002");
    ASSERT_TRUE(counts);
    EXPECT_GT(counts->packetsReceived, 100u);
}

// Doesn't use the fixture because the registrar must be given the manual clock when it is built.
// Ring time then passes only when the test moves the clock, so waiting for messages can't use it
// up.
TEST(ConfRoomsRinging, AnUnansweredInvitationIsCancelledInTimeAndALostInviteeIsReported)
{
    sock_compress_lock_create();
    {
        // Declared first, and so destroyed last, since the service keeps working with its address.
        // The inner block makes all of them go before the compression lock is destroyed.
        ManualStackClock clock;
        TestRegistrar service { &clock };
        SipConfRooms rooms { service.server, service.registrar, service.router };
        rooms.install();
        // A deployment's own ring time, not the default one.
        constexpr int kRingMs = 5000;
        rooms.setRingTimeout(kRingMs);
        std::vector<std::unique_ptr<RawSipPeer>> peers;
        for (const char *user : { "1001", "1002", "1003" }) {
            peers.push_back(std::make_unique<RawSipPeer>(user, service.port));
            // The two invitees only ever send 180, so their calls ring until the room or the
            // connection ends them.
            peers.back()->setAutoAnswer(
                std::string(user) == "1001" ? std::vector<int> {} : std::vector<int> { 180 });
            ASSERT_TRUE(peers.back()->registerNow());
        }
        RawSipPeer &alice = *peers[0], &bob = *peers[1], &carol = *peers[2];
        const std::string room = "meet_1001_11";
        alice.call(room, roomHeaders("", { "1002", "1003" }));
        ASSERT_TRUE(waitForStatus(alice, room, "1002 join=183"));
        ASSERT_TRUE(waitForStatus(alice, room, "1003 join=183"));

        // Cut off while ringing and before the clock has moved, so the 403 can come only from the
        // lost connection and not from the ring time.
        carol.dropConnection();
        EXPECT_TRUE(waitForStatus(alice, room, "1003 join=403"));
        // Still ringing a moment before the time is up.
        ASSERT_TRUE(service.server.endpoint().advanceClockForTesting(kRingMs - 1));
        const auto ringing = rooms.room(room);
        ASSERT_TRUE(ringing);
        // The opener and the one still ringing; the invitee whose connection went is already off
        // the list. At 4999 ms nothing has run out, and the single millisecond that follows makes
        // 5000.
        EXPECT_EQ(ringing->members.size(), 2u);
        ASSERT_TRUE(service.server.endpoint().advanceClockForTesting(1));
        EXPECT_TRUE(bob.waitForState(PJSIP_INV_STATE_DISCONNECTED));
        // Rung out: no answer, not offline.
        EXPECT_TRUE(waitForStatus(alice, room, "1002 join=401"));
        const auto info = rooms.room(room);
        ASSERT_TRUE(info);
        // Asserted before the first entry is read, so a wrong size stops the test instead of
        // reading past the end.
        ASSERT_EQ(info->members.size(), 1u);
        EXPECT_EQ(info->members[0].user, "1001");
        peers.clear();
    }
    sock_compress_lock_destroy();
}

// Runs the real web and SIP services together and drives the rooms through HTTP. Commands posted
// there name the member they act for, and the same rules about creator and membership must hold as
// for that member's own SIP messages.
TEST(ConfRoomsService, TheControlListenerListsRoomsAndInjectsMembersCommands)
{
    sock_compress_lock_create();
    WebApiServer web;
    SipService sip(web.database());
    ASSERT_NE(sip.start(), 0);
    WebApiServer::Options options;
    // The routes call into the SIP service, so it has to stay up as long as the web server
    // answers; the end of the test stops the web server first.
    options.extraControlRoutes = [&sip](httplib::Server &server) { sip.installControlRoutes(server); };
    ASSERT_TRUE(web.start(options));
    // Demo members sign in to the web API first: the SIP password is their login token.
    std::vector<std::unique_ptr<RawSipPeer>> peers;
    for (const char *user : { "100001", "100002" }) {
        peers.push_back(std::make_unique<RawSipPeer>(user, sip.port()));
        // The token is issued and set before registering, since the registration has to prove it.
        peers.back()->setPassword(web.database().issueToken(QString::fromLatin1(user)).toStdString());
        peers.back()->setAutoAnswer({ 200 });
        ASSERT_TRUE(peers.back()->registerNow());
    }
    const std::string room = "meet_100001_1";
    peers[0]->call(room, roomHeaders("g1", { "100002" }));
    ASSERT_TRUE(peers[1]->waitForState(PJSIP_INV_STATE_CONFIRMED));

    httplib::Client control("127.0.0.1", web.controlPort());
    const auto listed = control.Get("/control/rooms");
    ASSERT_TRUE(listed);
    const QJsonArray list
        = QJsonDocument::fromJson(QByteArray::fromStdString(listed->body))["rooms"].toArray();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]["id"].toString(), QString::fromStdString(room));
    EXPECT_EQ(list[0]["group"].toString(), QStringLiteral("g1"));
    // Both the opener and the invitee are counted, which is why the test first waits for the
    // invitee's call to be confirmed.
    EXPECT_EQ(list[0]["members"].toArray().size(), 2);

    // The same user goes in as the sender and as the command's UserID, so the two never disagree.
    // The kick list names the creator too, to show that he can't remove himself this way. A
    // request that gets no reply returns 0, which matches none of the expected statuses.
    const auto kick = [&](const char *from) {
        const std::string body = std::string(R"({"room":"meet_100001_1","from":")") + from
            + R"(","command":{"Command":"KICK_USER","ID":"00000000","SessionID":"meet_100001_1","UserID":")"
            + from + R"(","Member":[{"UserID":"100002"},{"UserID":"100001"}]}})";
        const auto reply = control.Post("/control/room-command", body, "application/json");
        return reply ? reply->status : 0;
    };
    // Refusals come back as HTTP 400 here, whatever the reason, where a member sending the same
    // command over SIP gets 403.
    EXPECT_EQ(kick("100002"), 400); // not the room's creator
    EXPECT_EQ(kick("100003"), 400); // not in the room
    EXPECT_EQ(kick("100001"), 200);
    EXPECT_TRUE(peers[1]->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    // The creator was on his own kick list and is still connected; only 100002 was removed.
    EXPECT_TRUE(peers[0]->waitForState(PJSIP_INV_STATE_CONFIRMED));
    peers.clear();
    web.stop();
    sip.stop();
    sock_compress_lock_destroy();
}

// Only a group's members act in its room, as the service wires its rooms to its groups: one put out of
// the group opens no room of it, joins none and invites nobody from inside, each refused with the
// "not in group" error; one put out while his invitation rings stops ringing, and his row goes. Nobody
// is rung in an outsider's name.
TEST(ConfRoomsService, OnlyTheGroupsMembersOpenJoinOrInviteIntoItsRoom)
{
    sock_compress_lock_create();
    {
        WebApiServer web;
        SipService sip(web.database());
        GroupCallRecords records(web.groups(), web.database(),
            [&sip](const QString &user, const QJsonObject &command) { return sip.pushCommand(user, command); });
        // Hooked to the rooms before the SIP service starts, so no call can get in ahead of the
        // group rules.
        records.install(sip.rooms());
        ASSERT_NE(sip.start(), 0);
        // Gives the web side a way to cancel an invitation in the rooms. The last part of the test
        // depends on it: the removal is made over HTTP, but the phone that must stop ringing is on
        // the SIP side.
        web.setSipSide({ {}, {}, [&sip](const QString &meetCallId, const QString &user) {
                            sip.rooms().cancelInvitation(meetCallId.toStdString(), user.toStdString());
                        } });
        ASSERT_TRUE(web.start({}));
        // The demo group 200001 holds 100001 (its creator) to 100004. 100002 lets the room's call ring.
        std::map<std::string, std::string> tokens;
        std::map<std::string, std::unique_ptr<RawSipPeer>> peers;
        for (const char *user : { "100001", "100002", "100003", "100004" }) {
            // One token serves twice, as the SIP password here and as the login for the web
            // requests below.
            tokens[user] = web.database().issueToken(QString::fromLatin1(user)).toStdString();
            auto peer = std::make_unique<RawSipPeer>(user, sip.port());
            peer->setPassword(tokens[user]);
            peer->setAutoAnswer(std::string(user) == "100002" ? std::vector<int> { 180 } : std::vector<int> { 200 });
            ASSERT_TRUE(peer->registerNow());
            peers[user] = std::move(peer);
        }
        RawSipPeer &creator = *peers["100001"], &ringing = *peers["100002"], &inside = *peers["100003"],
                   &outside = *peers["100004"];
        httplib::Client api("127.0.0.1", web.httpPort());
        // The creator removes members as his app does.
        const auto remove = [&](const char *user) {
            // The ids travel as a Base64 JSON array, so removing one user encodes ["100004"].
            const std::string ids = QByteArray(R"([")" + QByteArray(user) + R"("])").toBase64().toStdString();
            const auto reply = api.Get("/cluster/quit_group.php?groupid=200001&userids=" + ids,
                { { "X-API-USERID", "100001" }, { "X-API-TOKEN", tokens["100001"] } });
            ASSERT_TRUE(reply);
            EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(reply->body))["errno"].toInt(), 0)
                << reply->body;
        };
        const std::string room = "meet_100001_1";
        creator.call(room, roomHeaders("200001", { "100003" }));
        // 100003 has to be in the room before being removed from the group. Removal from the group
        // doesn't end a call already joined, and that is what lets the third case speak from
        // inside.
        ASSERT_TRUE(inside.waitForState(PJSIP_INV_STATE_CONFIRMED));
        remove("100004");
        remove("100003");

        // Each action returns the SIP status it was refused with: the call's last status for the
        // two INVITEs, the message's answer for the command. One loop can then check them all
        // alike.
        const struct
        {
            const char *name;
            RawSipPeer *actor;
            std::string room; // where the refusal comes from
            std::function<int()> act; // the SIP status it is answered with
        } cases[] = {
            { "opens a room of the group", &outside, "meet_100004_1",
                [&] {
                    outside.call("meet_100004_1", roomHeaders("200001", { "100002" }));
                    EXPECT_TRUE(outside.waitForState(PJSIP_INV_STATE_DISCONNECTED));
                    return outside.lastStatus();
                } },
            { "joins the group's running room", &outside, room,
                [&] {
                    outside.call(room, roomHeaders("200001", {}));
                    EXPECT_TRUE(outside.waitForState(PJSIP_INV_STATE_DISCONNECTED));
                    return outside.lastStatus();
                } },
            { "invites from inside the room", &inside, room,
                [&] {
                    EXPECT_TRUE(inside.sendMessage(room,
                        commandBody(R"({"Command":"INVITE_USER","ID":"00000000","SessionID":"meet_100001_1",)"
                                    R"("UserID":"100003","Member":[{"UserID":"100002"}]})")));
                    return inside.waitForMessageStatus(1);
                } },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.act(), 403);
            // The first two cases share a peer but wait on different room ids, so the error from
            // the first can't stand in for the second.
            const auto error = waitForError(*c.actor, c.room);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->first, confcodec::kErrorNotGroupMember);
            EXPECT_FALSE(sip.rooms().room("meet_100004_1"));
            // 100002 is the user invited in the first and third cases, so a single incoming call
            // would mean that a refused request still rang somebody.
            EXPECT_TRUE(ringing.incoming().empty());
        }

        // A member rung into the call stops ringing once put out of the group, and his row goes.
        ASSERT_TRUE(creator.sendMessage(room,
            commandBody(R"({"Command":"INVITE_USER","ID":"00000000","SessionID":"meet_100001_1",)"
                        R"("UserID":"100001","Member":[{"UserID":"100002"}]})")));
        ASSERT_EQ(creator.waitForMessageStatus(1), 200);
        // Waits for the ringing report so that the removal falls inside the ringing, not before
        // the call has gone out.
        ASSERT_TRUE(waitForStatus(creator, room, "100002 join=183"));
        remove("100002");
        EXPECT_TRUE(ringing.waitForState(PJSIP_INV_STATE_DISCONNECTED));
        // The invitation must be gone from two places: the room's live member list here, and the
        // stored call in the groups below. The room itself goes on, as its creator is still in it.
        const auto info = sip.rooms().room(room);
        ASSERT_TRUE(info);
        EXPECT_TRUE(std::none_of(info->members.begin(), info->members.end(),
            [](const SipConfRooms::MemberInfo &m) { return m.user == "100002"; }));
        const auto call = web.groups().meetCall(QString::fromStdString(room));
        ASSERT_TRUE(call);
        EXPECT_TRUE(std::none_of(call->members.begin(), call->members.end(),
            [](const GroupStore::CallMember &m) { return m.userId == QLatin1String("100002"); }));
        peers.clear();
        web.stop();
        sip.stop();
    }
    sock_compress_lock_destroy();
}
