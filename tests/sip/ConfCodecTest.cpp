// The conference command and header-list codec: what a room and a client write must read back the
// same, the "Status" keys must land in the right fields, and hostile bodies must be refused or
// passed on, never half-applied.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "sip/confcodec/ConfCodec.h"

using namespace confcodec;

namespace {

// Puts a JSON text into the base64 form that decode() and decodeInviteUsers() take, so the cases
// below can stay readable.
QByteArray b64(const char *json)
{
    return QByteArray(json).toBase64();
}

// Reads a body without decode(), so the key names are checked against literals and not against the
// codec's own reading. A body that does not parse gives an empty object, whose lookups yield empty
// texts and fail the comparisons.
QJsonObject bodyObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(body)).object();
}

} // namespace

// Parts are counted by underscores, and an empty last one counts: "meet_a_" gives "meet", "a" and
// "". More than three parts are accepted, and the prefix must match from the first letter and in
// case.
TEST(ConfCodec, RoomIdNeedsThePrefixAndThreeParts)
{
    struct Case
    {
        const char *id;
        bool room;
    } cases[] = {
        { "meet_1_2", true },
        { "meet_abc_1700000000_x", true },
        { "meet_a_", true },
        { "meet_abc", false }, // one more part without an underscore: a two-party caller
        { "meet", false },
        { "xmeet_a_b", false },
        { "", false },
        { "MEET_a_b", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(isRoomId(QString::fromLatin1(c.id)), c.room) << c.id;
}

TEST(ConfCodec, InviterDisplaySplitsAtTheBar)
{
    EXPECT_EQ(splitInviterDisplay(QStringLiteral("1001|g7")).inviter, QStringLiteral("1001"));
    EXPECT_EQ(splitInviterDisplay(QStringLiteral("1001|g7")).groupId, QStringLiteral("g7"));
    // Without a bar the text is not taken for the inviter: both the name and the group have to
    // come from the split form, so "1001" alone yields an empty inviter.
    EXPECT_TRUE(splitInviterDisplay(QStringLiteral("1001")).inviter.isEmpty());
    EXPECT_TRUE(splitInviterDisplay(QStringLiteral("|")).groupId.isEmpty());
}

TEST(ConfCodec, HeaderListsCarryOnlyThePresentHeadersInOrder)
{
    struct Case
    {
        QString group;
        QStringList users;
        QStringList keys;
    } cases[] = {
        { {}, {}, { "Message-Type" } },
        { "g1", {}, { "Message-Type", "Group-Id" } },
        { {}, { "2001" }, { "Message-Type", "Invite-Users" } },
        { "g1", { "2001", "2002" }, { "Message-Type", "Group-Id", "Invite-Users" } },
    };
    for (const Case &c : cases) {
        // An empty group or an empty user list must leave its header out altogether, not send it
        // with an empty value. The key lists are compared whole, so an extra header or a changed
        // order fails as well.
        const QList<Header> headers = roomCallHeaders(c.group, c.users);
        QStringList keys;
        for (const Header &h : headers)
            keys.append(h.key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(headers.first().value, QStringLiteral("Web"));

        // The list is written to JSON and read back; equality covers keys, values and order
        // together.
        QList<Header> back;
        std::optional<int> scode;
        ASSERT_TRUE(parseHeaderList(headerListJson(headers), &back, &scode));
        EXPECT_EQ(back, headers);
        EXPECT_FALSE(scode.has_value()); // room calls carry no tag
        // Invite-Users comes last whenever it is present, so headers.last() is that header. Its
        // value is the encoded list, and a refused decode gives an empty optional, which never
        // equals the users.
        if (!c.users.isEmpty()) {
            EXPECT_EQ(decodeInviteUsers(headers.last().value.toLatin1()), c.users);
        }
    }
    QList<Header> back;
    std::optional<int> scode;
    // The tag comes back through scode alone, so the header list read from the same JSON still
    // holds just Message-Type.
    ASSERT_TRUE(parseHeaderList(messageHeaderJson("None", kTagSwitchRequest), &back, &scode));
    EXPECT_EQ(back, (QList<Header> { { "Message-Type", "None" } }));
    EXPECT_EQ(scode, kTagSwitchRequest);
    // The wrapper reads the exact keys.
    EXPECT_EQ(
        QJsonDocument::fromJson(messageHeaderJson("Web", kTagRoomCommand)).object().value("scode").toInt(),
        kTagRoomCommand);
}

TEST(ConfCodec, InviteUsersRefusesWhatIsNotAnArrayOfTexts)
{
    // One wrong element refuses the whole list: ["a",null] must not come back as a list with "a"
    // in it.
    for (const char *bad : { "[1,2]", "{\"a\":1}", "\"x\"", "[\"a\",null]" })
        EXPECT_FALSE(decodeInviteUsers(b64(bad)).has_value()) << bad;
    EXPECT_FALSE(decodeInviteUsers("not base64 !").has_value());
    QByteArray many = "[";
    // The loop runs to kMaxMembers inclusive and so writes kMaxMembers + 1 texts, the smallest
    // count over the bound. The comma is left out only before the first.
    for (int i = 0; i <= kMaxMembers; ++i)
        many += (i ? ",\"" : "\"") + QByteArray::number(i) + '"';
    EXPECT_FALSE(decodeInviteUsers(QByteArray(many + "]").toBase64()).has_value());
    // An empty array is a valid list, told apart from a refusal: the optional holds an empty
    // QStringList.
    EXPECT_EQ(decodeInviteUsers(b64("[]")), QStringList());
}

TEST(ConfCodec, TheClientsCommandsReadBackWithTheirFields)
{
    // Each command goes through encode() and decode(). The wire name is also checked on the raw
    // JSON, because a name misspelt alike in both directions would survive the round trip.
    const QString room = QStringLiteral("meet_1001_1");
    struct Case
    {
        Command command;
        const char *name;
    } cases[] = {
        { inviteUsers(room, "1001", { "2001", "2002" }), kInviteUser },
        { kickUsers(room, "1001", { "2002" }), kKickUser },
        { changeMic(room, "1001", true), kChangeMic },
        { changeMic(room, "1001", false), kChangeMic },
        { refuseSwitch(room, "1002", "1001"), kUserStatus },
        { userStatus(room, "1001", "g9", { { "2001", { { "join", 183 }, { "lowver", 1 } }, {} } }),
            kUserStatus },
        { onError(room, "1001", "g9", 603, R"({"SessionID":"meet_9_9"})"), kOnError },
    };
    for (const Case &c : cases) {
        const QByteArray body = encode(c.command);
        const QJsonObject object = bodyObject(body);
        EXPECT_EQ(object.value("ID").toString(), QStringLiteral("00000000"));
        EXPECT_EQ(object.value("Command").toString(), QLatin1String(c.name));
        Command back;
        // Stops the test on failure, since the checks below would otherwise read a command that
        // was never filled in.
        ASSERT_EQ(decode(body, &back), Decoded::Command) << body.constData();
        EXPECT_EQ(back.command, c.command.command);
        // The ON_ERROR case has a SessionID of its own, meet_9_9, inside its detail. The room must
        // still be the one given to the command.
        EXPECT_EQ(back.sessionId, room);
        EXPECT_EQ(back.userId, c.command.userId);
        EXPECT_EQ(back.groupId, c.command.groupId);
        EXPECT_EQ(back.members.size(), c.command.members.size());
        for (qsizetype i = 0; i < back.members.size(); ++i) {
            EXPECT_EQ(back.members[i].userId, c.command.members[i].userId);
            // Only the number of status entries is compared here; how their values are read is the
            // subject of StatusKeysApplyInTheirFixedOrder.
            EXPECT_EQ(back.members[i].status.size(), c.command.members[i].status.size());
        }
        EXPECT_EQ(back.micOn.size(), c.command.micOn.size());
        EXPECT_EQ(back.micOff.size(), c.command.micOff.size());
        EXPECT_EQ(back.error, c.command.error);
    }
    // Microphone requests name the requester with the free-microphone type.
    const QJsonObject mic = bodyObject(encode(changeMic(room, "1001", false)));
    // Indexing a missing array or key in a QJsonValue gives an undefined value, and toString()
    // makes that an empty text, so a wrong shape fails the comparison instead of crashing.
    EXPECT_EQ(mic.value("Off")[0]["UserID"].toString(), QStringLiteral("1001"));
    EXPECT_EQ(mic.value("Off")[0]["MicType"].toString(), QStringLiteral("flow"));
    EXPECT_FALSE(mic.contains("On"));
    // The refusal names the peer as "UserID" and the refuser as the member that will not join.
    const QJsonObject refusal = bodyObject(encode(refuseSwitch(room, "1002", "1001")));
    EXPECT_EQ(refusal.value("UserID").toString(), QStringLiteral("1002"));
    // The join code has to travel as a text: toString() on a JSON number returns an empty string,
    // so a bare 402 would fail here.
    EXPECT_EQ(refusal.value("Member")[0]["Status"]["join"].toString(), QStringLiteral("402"));
    // "lowver" is the one number among the "Status" texts; details keep their JSON.
    Command error;
    ASSERT_EQ(decode(encode(onError(room, "1", "", 602, R"(["a","b"])")), &error), Decoded::Command);
    EXPECT_EQ(QJsonDocument::fromJson(error.detail).array().size(), 2);
    // No detail must read back as no detail, not as an empty object or array.
    ASSERT_EQ(decode(encode(onError(room, "1", "", 606, {})), &error), Decoded::Command);
    EXPECT_TRUE(error.detail.isEmpty());
}

// Puts each status text into a complete USER_STATUS body, decodes it and reduces the command to
// one state per user. The result must depend on which keys are present, never on where they stand
// in the text.
TEST(ConfCodec, StatusKeysApplyInTheirFixedOrder)
{
    const struct
    {
        const char *status;
        // -1 means that no key has set the field. A "lowver" is applied after "join" and replaces
        // its value whether it is 1 or 0: join 200 becomes 602 with lowver 1, and falls back to -1
        // with lowver 0.
        int join, quit, kicked, mic, online;
    } cases[] = {
        { R"({})", -1, -1, -1, -1, -1 },
        { R"({"join":"183"})", 183, -1, -1, -1, -1 },
        { R"({"quit":"1","online":"0"})", -1, 1, -1, -1, 0 },
        { R"({"kicked":"1"})", -1, -1, 1, -1, -1 },
        { R"({"kick":"1","kicked":"0"})", -1, -1, 1, -1, -1 }, // "kick" comes later and wins
        { R"({"mic":"1","flowmic":"1"})", -1, -1, -1, 2, -1 },
        { R"({"flowmic":"0"})", -1, -1, -1, 0, -1 },
        { R"({"fixmic":"1"})", -1, -1, -1, 1, -1 },
        { R"({"flowmic":"1","fixmic":"1"})", -1, -1, -1, 2, -1 }, // order of the table, not of the text
        { R"({"join":"200","lowver":1})", 602, -1, -1, -1, -1 },
        { R"({"lowver":0})", -1, -1, -1, -1, -1 },
        { R"({"join":"200","lowver":0})", -1, -1, -1, -1, -1 },
        { R"({"other":"5"})", -1, -1, -1, -1, -1 },
    };
    for (const auto &c : cases) {
        // The case's text becomes the Status of the single member "u"; the closing part ends the
        // member, the array and the command.
        const QByteArray json
            = QByteArray(
                  R"({"Command":"USER_STATUS","SessionID":"meet_a_b","Member":[{"UserID":"u","Status":)")
            + c.status + "}]}";
        Command command;
        ASSERT_EQ(decode(json.toBase64(), &command), Decoded::Command) << c.status;
        const QMap<QString, UserStatus> states = userStatuses(command);
        // Exactly one entry has to exist before value("u") is read, because QMap::value() returns
        // a default state for a missing key.
        ASSERT_EQ(states.size(), 1);
        const UserStatus s = states.value("u");
        EXPECT_EQ(s.join(), c.join) << c.status;
        EXPECT_EQ(s.quit(), c.quit) << c.status;
        EXPECT_EQ(s.kicked(), c.kicked) << c.status;
        EXPECT_EQ(s.mic(), c.mic) << c.status;
        EXPECT_EQ(s.online(), c.online) << c.status;
    }
}

// Bodies that are no command go on as push commands; commands that break their types are dropped
// whole; members without an id or a state are skipped; bodies over the bound are dropped.
TEST(ConfCodec, HostileBodiesAreSortedNeverHalfApplied)
{
    // The name decides first: without a known "Command" text the body is NotCommand, whatever else
    // it holds. After a known name, a wrong type makes it Malformed. "join" and "Error" must be
    // numbers written as texts, so 183 and "x1" both fail, while "lowver" must be a real number,
    // so "1" fails.
    struct Case
    {
        QByteArray body;
        Decoded expected;
        // Compared only for Decoded::Command. Of the three USER_STATUS members a, one without an
        // id, and b, only b has both an id and a status, hence 1. INVITE_USER needs just the id,
        // so its member a counts without a status.
        int members;
    } cases[] = {
        { "", Decoded::NotCommand, 0 },
        { "%%%not base64", Decoded::NotCommand, 0 },
        { b64("[1,2]"), Decoded::NotCommand, 0 },
        { b64("{\"Command\":7}"), Decoded::NotCommand, 0 },
        { b64("{\"Command\":\"PUSH_THING\"}"), Decoded::NotCommand, 0 },
        { b64("{\"cmd\":\"refresh\"}"), Decoded::NotCommand, 0 },
        { b64("{\"Command\":\"USER_STATUS\""), Decoded::NotCommand, 0 }, // cut JSON
        { b64(R"({"Command":"USER_STATUS","SessionID":5})"), Decoded::Malformed, 0 },
        { b64(R"({"Command":"ON_ERROR","Error":606})"), Decoded::Malformed, 0 },
        { b64(R"({"Command":"ON_ERROR","Error":"six"})"), Decoded::Malformed, 0 },
        { b64(R"({"Command":"INVITE_USER","UserID":["x"]})"), Decoded::Malformed, 0 },
        { b64(R"({"Command":"USER_STATUS","Member":{"UserID":"a"}})"), Decoded::Malformed, 0 },
        { b64(R"({"Command":"USER_STATUS","Member":["a"]})"), Decoded::Malformed, 0 },
        { b64(R"({"Command":"USER_STATUS","Member":[{"UserID":1,"Status":{}}]})"), Decoded::Malformed, 0 },
        { b64(R"({"Command":"USER_STATUS","Member":[{"UserID":"a","Status":[]}]})"), Decoded::Malformed, 0 },
        { b64(R"({"Command":"USER_STATUS","Member":[{"UserID":"a","Status":{"join":183}}]})"),
            Decoded::Malformed, 0 },
        { b64(R"({"Command":"USER_STATUS","Member":[{"UserID":"a","Status":{"lowver":"1"}}]})"),
            Decoded::Malformed, 0 },
        { b64(R"({"Command":"USER_STATUS","Member":[{"UserID":"a","Status":{"join":"x1"}}]})"),
            Decoded::Malformed, 0 },
        { b64(R"({"Command":"USER_STATUS","Member":[{"UserID":"a"},{"Status":{}},{"UserID":"b","Status":{}}]})"),
            Decoded::Command, 1 },
        { b64(R"({"Command":"USER_STATUS"})"), Decoded::Command, 0 },
        { b64(R"({"Command":"INVITE_USER","Member":[{"UserID":"a"},{"x":1}]})"), Decoded::Command, 1 },
        { QByteArray(kMaxBodyBytes + 1, 'A'), Decoded::Oversized, 0 },
    };
    for (const Case &c : cases) {
        Command command;
        // Fresh for each body, so a reason left by an earlier case cannot satisfy the check below.
        QString why;
        EXPECT_EQ(decode(c.body, &command, &why), c.expected)
            << QByteArray::fromBase64(c.body).left(120).constData();
        if (c.expected == Decoded::Command) {
            EXPECT_EQ(command.members.size(), c.members);
        } else if (c.expected != Decoded::NotCommand) {
            // A dropped body must say why. NotCommand is left out of this demand, as such a body
            // is passed on and not refused.
            EXPECT_FALSE(why.isEmpty());
        }
    }
    // Builds kMaxMembers + 1 members that are each valid, so the count alone causes the refusal.
    // The whole command is Malformed; the list is not cut down to the bound.
    QByteArray many = R"({"Command":"INVITE_USER","Member":[)";
    for (int i = 0; i <= kMaxMembers; ++i)
        many += (i ? "," : "") + QByteArray(R"({"UserID":"u"})");
    Command command;
    EXPECT_EQ(decode(QByteArray(many + "]}").toBase64(), &command), Decoded::Malformed);
}
