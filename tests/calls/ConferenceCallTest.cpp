// Group voice conferences end to end: this process is the app (session manager, conference engine,
// call-control functions), other members are SIP peer processes running the engine, and the rooms
// are the service's. Rooms with invitees, a two-party call switched into a room, kick, leave and
// the microphone, and the errors the room reports.
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <string>

#include "calls/conference/ZQConference.h"
#include "support/SipPeerProcess.h"
#include "tests/calls/SipSessionFixture.h"

namespace {

class ConferenceCall : public SipSessionFixture
{
protected:
    void SetUp() override
    {
        SipSessionFixture::SetUp();
        if (HasFatalFailure())
            return;
        sipLogin();
        ASSERT_TRUE(waitRegistered());
    }
    void TearDown() override
    {
        peers.clear();
        SipSessionFixture::TearDown();
    }

    // A member in a process of its own, signed in and running the conference engine.
    PeerProcess &addPeer(const std::string &user)
    {
        const QString token = server.database().issueToken(QString::fromStdString(user));
        peers.push_back(std::make_unique<PeerProcess>(
            liveServer().toStdString(), user, token.toStdString(), "0086138000000" + user.substr(4)));
        PeerProcess &peer = *peers.back();
        EXPECT_EQ(peer.next("reg"), "reg 200");
        peer.send("conf attach");
        EXPECT_EQ(peer.next("result conf-attach"), "result conf-attach 0");
        return peer;
    }

    // Waits for a conference event of the app that starts with prefix, after the ones already
    // taken; returns it and takes it.
    QString waitConf(const QString &prefix)
    {
        // The wait may ask more than once: the look-up changes nothing.
        const auto index = [&] {
            for (qsizetype i = m_confSeen; i < delegate.conf.size(); ++i)
                if (delegate.conf[i].startsWith(prefix))
                    return i;
            return qsizetype(-1);
        };
        if (!testutil::waitUntil([&] { return index() >= 0; }, 30000)) {
            ADD_FAILURE() << "no app conference event \"" << prefix.toStdString()
                          << "\"; seen: " << delegate.conf.join(" | ").toStdString();
            return {};
        }
        const qsizetype i = index();
        m_confSeen = i + 1;
        return delegate.conf[i];
    }

    // Waits for a conference event that starts with prefix, in whatever order it came.
    bool sawConf(const QString &prefix)
    {
        return testutil::waitUntil([&] {
            return std::any_of(delegate.conf.cbegin(), delegate.conf.cend(),
                [&](const QString &event) { return event.startsWith(prefix); });
        });
    }

    std::optional<SipConfRooms::MemberInfo> member(const std::string &room, const std::string &user)
    {
        const auto info = sip.rooms().room(room);
        if (!info)
            return std::nullopt;
        for (const auto &m : info->members)
            if (m.user == user)
                return m;
        return std::nullopt;
    }
    bool waitJoined(const std::string &room, const std::string &user, bool joined = true)
    {
        return testutil::waitUntil(
            [&] {
                const auto m = member(room, user);
                return joined ? (m && m->joined) : !m;
            },
            8000);
    }

    // An invitee answers the room's call.
    void join(
        PeerProcess &peer, const std::string &inviter, const std::string &group, const std::string &room)
    {
        const std::string inviting = peer.next("conf inviting");
        EXPECT_EQ(inviting.rfind("conf inviting " + inviter + " " + group + " " + room + " ", 0), 0u)
            << inviting;
        peer.send("conf invitedenter " + group + " " + room);
        EXPECT_EQ(peer.next("result conf-invitedenter"), "result conf-invitedenter 0");
        EXPECT_EQ(peer.next("conf entered"), "conf entered - " + room);
    }

    std::vector<std::unique_ptr<PeerProcess>> peers;

private:
    qsizetype m_confSeen = 0;
};

const std::string kRoom = "meet_100001_1700000001";

} // namespace

TEST_F(ConferenceCall, ARoomCallsItsInviteesInAndTheyJoin)
{
    PeerProcess &b = addPeer("100002");
    PeerProcess &c = addPeer("100003");
    ASSERT_EQ(confEnter("g1", QString::fromStdString(kRoom), { "100002", "100003" }), 0);
    EXPECT_EQ(waitConf("entered"), "entered - " + QString::fromStdString(kRoom));
    join(b, "100001", "g1", kRoom);
    join(c, "100001", "g1", kRoom);
    ASSERT_TRUE(waitJoined(kRoom, "100002"));
    ASSERT_TRUE(waitJoined(kRoom, "100003"));
    const auto info = sip.rooms().room(kRoom);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->groupId, "g1");
    EXPECT_EQ(info->members.size(), 3u);
    // The starter hears of each member that joins.
    const QString status = waitConf("status");
    EXPECT_TRUE(status.contains(QString::fromStdString(kRoom))) << status.toStdString();
    // One room at a time.
    EXPECT_EQ(confEnter("g1", "meet_100001_2", {}), ZQConference::AlreadyInConference);
}

TEST_F(ConferenceCall, ATwoPartyCallIsSwitchedIntoARoom)
{
    PeerProcess &b = addPeer("100002");
    ASSERT_EQ(sipMakeCall("100002"), 0);
    ASSERT_EQ(b.next("incoming").rfind("incoming 100001 ", 0), 0u);
    b.send("answer 200");
    ASSERT_TRUE(testutil::waitUntil([&] { return !delegate.states.empty() && delegate.states.back() == 9; }));
    ASSERT_TRUE(manager->getZQObject()->onP2pCalling());

    ASSERT_EQ(confP2PEnter("", QString::fromStdString(kRoom), { "100002" }), 0);
    EXPECT_EQ(waitConf("p2p"), "p2p 100001 - " + QString::fromStdString(kRoom) + " 1");
    EXPECT_EQ(b.next("conf p2p"), "conf p2p 100001 - " + kRoom + " 3");
    EXPECT_EQ(waitConf("p2p"), "p2p 100001 - " + QString::fromStdString(kRoom) + " 2");
    // The room is called half a second after the two-party call ended, on the app's timers.
    EXPECT_FALSE(sip.rooms().room(kRoom).has_value());
    // What the layer reported before the two-party call was hung up is already queued; it reaches the
    // engine before the real half-second wait runs out, so it does here before the clock moves.
    QCoreApplication::sendPostedEvents();
    timers.advance(ZQConference::kEnteringDelayMs);
    EXPECT_EQ(waitConf("entered"), "entered - " + QString::fromStdString(kRoom));
    // The room calls the peer in; its engine recognises the awaited room.
    const std::string arrived = b.next("conf p2p");
    EXPECT_EQ(arrived, "conf p2p 100001 - " + kRoom + " 0");
    b.send("conf invitedenter - " + kRoom);
    EXPECT_EQ(b.next("result conf-invitedenter"), "result conf-invitedenter 0");
    EXPECT_EQ(b.next("conf entered"), "conf entered - " + kRoom);
    EXPECT_TRUE(waitJoined(kRoom, "100002"));
    EXPECT_FALSE(manager->getZQObject()->onP2pCalling());
}

TEST_F(ConferenceCall, KickLeaveAndTheMicrophone)
{
    PeerProcess &b = addPeer("100002");
    PeerProcess &c = addPeer("100003");
    ASSERT_EQ(confEnter("g1", QString::fromStdString(kRoom), { "100002", "100003" }), 0);
    join(b, "100001", "g1", kRoom);
    join(c, "100001", "g1", kRoom);
    ASSERT_TRUE(waitJoined(kRoom, "100003"));

    ASSERT_EQ(confGrabMic(1), 0);
    ASSERT_TRUE(testutil::waitUntil([&] {
        const auto m = member(kRoom, "100001");
        return m && m->mic;
    }));
    EXPECT_NE(b.next("conf status").find("100001:"), std::string::npos);
    ASSERT_EQ(confReleaseMic(), 0);
    ASSERT_TRUE(testutil::waitUntil([&] {
        const auto m = member(kRoom, "100001");
        return m && !m->mic;
    }));

    ASSERT_EQ(confKick({ "100003" }), 0);
    const std::string ending = c.next("conf ending");
    EXPECT_EQ(ending.rfind("conf ending - " + kRoom + " ", 0), 0u) << ending;
    EXPECT_TRUE(waitJoined(kRoom, "100003", false));

    b.send("conf leave");
    EXPECT_EQ(b.next("result conf-leave"), "result conf-leave 0");
    EXPECT_TRUE(waitJoined(kRoom, "100002", false));
    ASSERT_EQ(confLeave(), 0);
    EXPECT_TRUE(testutil::waitUntil([&] { return !sip.rooms().room(kRoom).has_value(); }));
}

TEST_F(ConferenceCall, TheRoomReportsItsErrors)
{
    addPeer("100002");
    addPeer("100003");
    // 606: more people than the room takes.
    sip.rooms().setMaxUserCount(2);
    ASSERT_EQ(confEnter("g1", QString::fromStdString(kRoom), { "100002", "100003" }), 0);
    const QString full = waitConf("error");
    EXPECT_TRUE(full.contains(" 606 ")) << full.toStdString();
    EXPECT_TRUE(full.contains("Content")) << full.toStdString();
    confLeave();
    sip.rooms().setMaxUserCount(SipConfRooms::kDefaultMaxUserCount);

    // 602: invitees whose client is too old are named and not called.
    sip.rooms().setMinClientVersion("99.0");
    const std::string room2 = "meet_100001_1700000002";
    ASSERT_EQ(confEnter("g2", QString::fromStdString(room2), { "100002" }), 0);
    const QString old = waitConf("error");
    EXPECT_TRUE(old.contains(R"( 602 ["100002"])")) << old.toStdString();
    sip.rooms().setMinClientVersion({});
    confLeave();

    // 603: the group already talks in another room; the app is told which and its call ends.
    PeerProcess &b = *peers.front();
    const std::string running = "meet_100002_1700000003";
    // The first room called b before it refused the third member; until b has heard that call end,
    // b is busy and cannot start a room of its own.
    EXPECT_EQ(b.next("conf ending - " + kRoom), "conf ending - " + kRoom + " 10");
    b.send("conf enter g3 " + running);
    EXPECT_EQ(b.next("conf entered - " + running), "conf entered - " + running);
    const std::string room3 = "meet_100001_1700000004";
    ASSERT_EQ(confEnter("g3", QString::fromStdString(room3), {}), 0);
    EXPECT_EQ(waitConf("error"),
        QString::fromStdString("error 100001 g3 " + room3 + R"( 603 {"SessionID":")" + running + R"("})"));
    // The refused call ends too; the room may send its report before or after the answer.
    EXPECT_TRUE(sawConf(QString::fromStdString("ending - " + room3 + " ")));
    // The session manager let the engine go of the refused room.
    EXPECT_TRUE(manager->getZQObject()->confId().isEmpty());
}

// A peer's room invites the app: the session manager rings and notifies as for a call, the hub hears
// of the invitation, and accepting it enters the room.
TEST_F(ConferenceCall, AnInvitationToTheAppRingsAndIsAccepted)
{
    QStringList alerts;
    auto &hooks = PjSipObject::AlertHooks::instance();
    hooks.startVibrateAndPlaySound
        = [&](bool withSound) { alerts.append(withSound ? "ring" : "vibrate"); };
    hooks.startGroupChatIncomingCall = [&](const QString &inviter, const QString &gid) {
        alerts.append("notify " + inviter + ' ' + gid);
    };
    hooks.isApplicationActive = [] { return false; };
    PeerProcess &b = addPeer("100002");
    const std::string room = "meet_100002_1700000005";
    b.send("conf enter g7 " + room + " 100001");
    EXPECT_EQ(b.next("conf entered"), "conf entered - " + room);
    EXPECT_EQ(waitConf("inviting"), QString::fromStdString("inviting 100002 g7 " + room));
    EXPECT_EQ(alerts, (QStringList { "notify 100002 g7", "vibrate" }));
    ASSERT_EQ(confInvitedEnter("g7", QString::fromStdString(room)), 0);
    EXPECT_EQ(waitConf("entered"), QString::fromStdString("entered - " + room));
    EXPECT_TRUE(waitJoined(room, "100001"));
}

// The end of a conference lets the engine go of it and writes the leave result to the group-call
// log, except when the room refused because it already existed.
TEST_F(ConferenceCall, TheEndOfAConferenceLeavesAndLogs)
{
    QStringList lines;
    PjSipObject::ConfHooks::instance().setLogText = [&](const QString &text) { lines.append(text); };
    const struct
    {
        int code;
        QStringList logged;
    } cases[] = {
        { 10, { "离开会话 ret=32772" } },
        { 14, {} },
    };
    for (const auto &c : cases) {
        lines.clear();
        delegate.conf.clear();
        manager->On_Ending("g", "meet_1_2", c.code);
        EXPECT_EQ(lines, c.logged) << c.code;
        EXPECT_EQ(delegate.conf, QStringList { QStringLiteral("ending g meet_1_2 %1").arg(c.code) });
    }
}
