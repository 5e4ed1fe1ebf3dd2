// Every kind of call, in every state, cut by a restart of the service at a moment picked from a fixed
// seed, over real app processes: every screen on every side ends once its app has registered again,
// and the next calls ring everyone. Each cell is one test of its own (service and apps fresh), so
// that a cell that fails names itself.
//
// Kinds: a two-party call, a two-party call turned into a group call, a group call of the demo group, and
// a group call of the demo group into which a friend who is no member of it was invited.
// States: ringing (the caller waits while the callee, or each invitee, rings; for a turned call a
// third member invited into its room rings; the invited friend rings) and talking. Moments: at once, after a seeded number of
// round trips to the apps, and while the apps are reconnecting (stopped, each app has seen its
// registration go, then started).
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "RestartingServiceFixture.h"

namespace {

enum class Kind { TwoParty, Turned, Group, InvitedFriend };
enum class State { Ringing, Talking };
enum class Moment { AtOnce, Later, WhileReconnecting };

struct Cell
{
    Kind kind;
    State state;
    Moment moment;
};

std::string cellName(const Cell &c)
{
    static const char *kinds[] = { "TwoParty", "Turned", "Group", "InvitedFriend" };
    static const char *states[] = { "Ringing", "Talking" };
    static const char *moments[] = { "AtOnce", "Later", "WhileReconnecting" };
    return std::string(kinds[int(c.kind)]) + states[int(c.state)] + moments[int(c.moment)];
}

std::vector<Cell> allCells()
{
    std::vector<Cell> cells;
    for (Kind k : { Kind::TwoParty, Kind::Turned, Kind::Group, Kind::InvitedFriend })
        for (State s : { State::Ringing, State::Talking })
            for (Moment m : { Moment::AtOnce, Moment::Later, Moment::WhileReconnecting })
                cells.push_back({ k, s, m });
    return cells;
}

const std::string kGroup = "200001";

class JourneyCallRestartMatrix : public RestartingServiceFixture, public ::testing::WithParamInterface<Cell>
{
protected:
    // From the registration to each screen's end: a bound for an end that never comes, far above
    // what is measured (the service answers at once).
    static constexpr qint64 kEndBoundMs = 20000;

    // The seed of a cell: its place in the matrix, so that a run repeats.
    static unsigned seedOf(const Cell &c)
    {
        return 1 + 9 * unsigned(c.kind) + 3 * unsigned(c.state) + unsigned(c.moment);
    }

    struct Side
    {
        GroupCallPeer *app;
        std::string name;
        std::string endLine; // "p2pended" or "ended"
        qint64 endedAfterMs = -1;
    };

    // A two-party call from app 1 to app 2, ringing at both ends; talking once app 2 took it.
    void twoPartyCall(GroupCallPeer &a, GroupCallPeer &b, bool talk)
    {
        a.send("p2pcall " + demoUserId(2).toStdString() + " " + demoMobile(2).toStdString());
        ASSERT_FALSE(b.next("p2p 2 " + demoUserId(1).toStdString()).empty());
        ASSERT_FALSE(a.next("p2pstate 7").empty());
        if (!talk)
            return;
        b.send("p2paccept");
        ASSERT_FALSE(a.next("p2pstate 9").empty());
        ASSERT_FALSE(b.next("p2pstate 9").empty());
    }

    void restart(Moment moment, unsigned seed, const std::vector<GroupCallPeer *> &apps)
    {
        std::mt19937 random(seed);
        switch (moment) {
        case Moment::AtOnce:
            ASSERT_TRUE(service.restart(ServiceProcess::Stop::Kill));
            break;
        case Moment::Later: {
            // Some while into the state: a seeded number of round trips to every app.
            const int rounds = 1 + int(random() % 8);
            std::printf("[ moment   ] %d round trips before the restart\n", rounds);
            for (int r = 0; r < rounds; ++r)
                for (GroupCallPeer *app : apps) {
                    app->send("ping");
                    ASSERT_FALSE(app->next("result ping").empty());
                }
            ASSERT_TRUE(service.restart(ServiceProcess::Stop::Kill));
            break;
        }
        case Moment::WhileReconnecting:
            ASSERT_TRUE(service.restart(ServiceProcess::Stop::Kill, [&] {
                for (GroupCallPeer *app : apps)
                    EXPECT_FALSE(app->next("reg lost").empty());
            }));
            break;
        }
    }
};

} // namespace

TEST_P(JourneyCallRestartMatrix, EveryScreenEndsAndTheNextCallsRingEveryone)
{
    const Cell cell = GetParam();
    GroupCallPeer &a = scriptedApp(1);
    GroupCallPeer &b = scriptedApp(2);
    GroupCallPeer &c = scriptedApp(3);
    std::vector<Side> sides;
    GroupCallPeer *friendOf = nullptr;
    const bool talk = cell.state == State::Talking;

    switch (cell.kind) {
    case Kind::TwoParty:
        ASSERT_NO_FATAL_FAILURE(twoPartyCall(a, b, talk));
        sides = { { &a, "caller", "p2pended" }, { &b, "callee", "p2pended" } };
        break;
    case Kind::Turned: {
        ASSERT_NO_FATAL_FAILURE(twoPartyCall(a, b, true));
        a.send("togroup");
        const std::string room = GroupCallPeer::sessionOf(a.next("call 1 - "));
        ASSERT_FALSE(room.empty());
        ASSERT_FALSE(a.next("entered " + room).empty());
        ASSERT_FALSE(b.next("entered " + room).empty());
        sides = { { &a, "turner", "ended" }, { &b, "peer", "ended" } };
        if (!talk) {
            a.send("invite " + demoUserId(3).toStdString());
            ASSERT_EQ(a.next("result invite"), "result invite 0");
            ASSERT_FALSE(c.next("call 2 - " + room).empty());
            sides.push_back({ &c, "invitee", "ended" });
        }
        break;
    }
    case Kind::Group: {
        a.send("start " + kGroup + " " + demoUserId(2).toStdString() + "," + demoUserId(3).toStdString());
        const std::string ring = "call 2 " + kGroup + " ";
        const std::string session = GroupCallPeer::sessionOf(b.next(ring));
        ASSERT_FALSE(session.empty());
        ASSERT_EQ(c.next(ring), ring + session);
        ASSERT_FALSE(a.next("entered " + session).empty());
        if (talk) {
            for (GroupCallPeer *invitee : { &b, &c }) {
                invitee->send("accept");
                ASSERT_FALSE(invitee->next("entered " + session).empty());
            }
        }
        sides = { { &a, "starter", "ended" }, { &b, "member 2", "ended" }, { &c, "member 3", "ended" } };
        break;
    }
    case Kind::InvitedFriend: {
        // Demo user 5 is a friend of the starter and no member of the group: the group's own lists are
        // not his to read.
        friendOf = &scriptedApp(5);
        a.send("start " + kGroup + " " + demoUserId(2).toStdString());
        const std::string ring = "call 2 " + kGroup + " ";
        const std::string session = GroupCallPeer::sessionOf(b.next(ring));
        ASSERT_FALSE(session.empty());
        ASSERT_FALSE(a.next("entered " + session).empty());
        a.send("invite " + demoUserId(5).toStdString());
        ASSERT_EQ(a.next("result invite"), "result invite 0");
        ASSERT_EQ(GroupCallPeer::sessionOf(friendOf->next("call 2 ")), session);
        if (talk) {
            for (GroupCallPeer *invitee : { &b, friendOf }) {
                invitee->send("accept");
                ASSERT_FALSE(invitee->next("entered " + session).empty());
            }
        }
        sides = { { &a, "starter", "ended" }, { &b, "member 2", "ended" }, { friendOf, "invited friend", "ended" } };
        break;
    }
    }

    std::vector<GroupCallPeer *> apps { &a, &b, &c };
    if (friendOf)
        apps.push_back(friendOf);
    ASSERT_NO_FATAL_FAILURE(restart(cell.moment, seedOf(cell), apps));
    // Each app registers again; the screens end from there.
    QElapsedTimer sinceRegistered;
    for (GroupCallPeer *app : apps)
        ASSERT_FALSE(app->next("registered", 60000).empty());
    sinceRegistered.start();
    testutil::waitUntil(
        [&] {
            bool all = true;
            for (Side &s : sides) {
                if (s.endedAfterMs < 0 && s.app->hasSaid(s.endLine))
                    s.endedAfterMs = sinceRegistered.elapsed();
                all = all && s.endedAfterMs >= 0;
            }
            return all;
        },
        int(kEndBoundMs + 5000));
    for (const Side &s : sides) {
        if (s.endedAfterMs < 0) {
            ADD_FAILURE() << s.name << ": still on its call screen " << sinceRegistered.elapsed()
                          << " ms after every app registered again; its last lines:\n"
                          << s.app->recentLines(40);
            continue;
        }
        std::printf("[ measured ] %s %s: ended %lld ms after the registrations\n", cellName(cell).c_str(),
            s.name.c_str(), static_cast<long long>(s.endedAfterMs));
        EXPECT_LE(s.endedAfterMs, kEndBoundMs) << s.name;
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(HasFailure());

    // The next calls ring everyone: a group call to both members, then a two-party call.
    a.send("start " + kGroup + " " + demoUserId(2).toStdString() + "," + demoUserId(3).toStdString());
    const std::string ring = "call 2 " + kGroup + " ";
    const std::string again = GroupCallPeer::sessionOf(b.next(ring));
    ASSERT_FALSE(again.empty()) << "member 2 was not rung";
    ASSERT_EQ(c.next(ring), ring + again) << "member 3 was not rung";
    for (GroupCallPeer *invitee : { &b, &c }) {
        invitee->send("refuse");
        ASSERT_FALSE(invitee->next("ended").empty());
    }
    // The caller leaves the room; the next call is placed once the service holds it no more, as a user's
    // next tap comes. A leave that reached the caller before it had entered the room is sent again.
    const auto roomGone = [&] {
        for (const QJsonValue &room :
            QJsonDocument::fromJson(service.control(QStringLiteral("/control/rooms"))).object().value(QStringLiteral("rooms")).toArray())
            if (room.toObject().value(QStringLiteral("group")).toString().toStdString() == kGroup)
                return false;
        return true;
    };
    bool left = false;
    for (int tries = 0; tries < 3 && !left; ++tries) {
        a.send("leave");
        left = testutil::waitUntil(roomGone, 10000);
    }
    ASSERT_TRUE(left) << "the group's room outlived the caller's leave; its last lines:\n" << a.recentLines(30);
    a.send("p2pcall " + demoUserId(2).toStdString() + " " + demoMobile(2).toStdString());
    ASSERT_FALSE(b.next("p2p 2 " + demoUserId(1).toStdString()).empty())
        << "the callee was not rung; the caller's last lines:\n"
        << a.recentLines(30);
    b.send("p2prefuse");
    ASSERT_FALSE(a.next("p2pended").empty()) << "the callee's last lines:\n" << b.recentLines(30);
    // The invited friend is free as well: a call to him rings rather than finding him busy.
    if (friendOf) {
        a.send("p2pcall " + demoUserId(5).toStdString() + " " + demoMobile(5).toStdString());
        ASSERT_FALSE(friendOf->next("p2p 2 " + demoUserId(1).toStdString()).empty())
            << "the invited friend was not rung; his last lines:\n" << friendOf->recentLines(30);
        friendOf->send("p2prefuse");
        ASSERT_FALSE(a.next("p2pended").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, JourneyCallRestartMatrix, ::testing::ValuesIn(allCells()),
    [](const ::testing::TestParamInfo<Cell> &info) { return cellName(info.param); });

namespace {

using JourneyCallDuringReconnect = RestartingServiceFixture;

} // namespace

// The service comes back and takes the callee's REGISTER, but its answer is lost on the way: the service
// holds his registration while his app still waits for the answer. A call placed to him then reaches his
// connection and rings there as any other, so he can take it (or it ends as a missed call), rather than
// being dropped unanswered while the caller's screen fails.
TEST_F(JourneyCallDuringReconnect, ACallToAUserWhoseRegistrationAnswerWasLostRings)
{
    GroupCallPeer &a = scriptedApp(1);
    GroupCallPeer &b = scriptedApp(2);
    ASSERT_TRUE(service.restart(ServiceProcess::Stop::Kill, {},
        { QStringLiteral("--lose-register-answer"), demoUserId(2) }));
    ASSERT_FALSE(a.next("registered", 60000).empty()) << a.recentLines(30);
    const QString bound = QStringLiteral("/control/binding?user=") + demoUserId(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return service.control(bound).contains("true"); }, 60000))
        << "the callee's REGISTER never reached the service";

    a.send("p2pcall " + demoUserId(2).toStdString() + " " + demoMobile(2).toStdString());
    ASSERT_FALSE(b.next("p2p 2 " + demoUserId(1).toStdString()).empty())
        << "the call did not ring; the callee's last lines:\n" << b.recentLines(30) << "\nthe caller's:\n"
        << a.recentLines(30);
    b.send("p2prefuse");
    ASSERT_FALSE(a.next("p2pended").empty()) << b.recentLines(30);
}
