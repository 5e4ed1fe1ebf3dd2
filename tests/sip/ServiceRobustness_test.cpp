// The service's SIP side under the faults of real networks and peers, over real loopback TCP with the
// service's own time on a manual clock: calls whose parties vanish without a word or fall silent,
// many users' calls that are never ended, a peer that stops reading, and the same transaction arriving
// on two connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sip/stack/pjsip/SipDigest.h"
#include "sip/stack/pjsip/SipMessageRules.h"
#include "tests/sip/RawFramedPeer.h"
#include "tests/sip/RawSipPeer.h"
#include "tests/sip/RegistrarFixture.h"

namespace {

class ServiceRobustnessTest : public ::testing::Test
{
protected:
    // The scripted peers' stacks frame through the socket layer, which needs its lock.
    void SetUp() override { sock_compress_lock_create(); }
    void TearDown() override { sock_compress_lock_destroy(); }

    std::size_t calls() { return service.router.callCount(); }

    ManualStackClock clock;
    TestRegistrar service { &clock };
};

} // namespace

TEST_F(ServiceRobustnessTest, ThreeHundredAbandonedCallsLeaveRoomForTheNextCall)
{
    service.router.setDialogIdleTimeoutMs(60000);
    // Few transactions, so that a leg left behind by any way soon turns the next call away.
    service.router.setForwardLimit(8);
    RawSipPeer alice("1001", service.port, "Alice");
    RawSipPeer bob("1002", service.port);
    ASSERT_TRUE(alice.registerNow());
    ASSERT_TRUE(bob.registerNow());

    // Each way leaves the router a call nobody will end with BYE or CANCEL; the router must end it
    // for the party still there and free its entry and its transactions.
    enum Way {
        CallerLostWhileRinging,
        CalleeLostWhileRinging,
        CalleeLostAfterAnswer,
        CallerUnregisters,
        DialogSitsIdle,
        Ways
    };
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        const Way way = Way(i % Ways);
        const bool ringing = way == CallerLostWhileRinging || way == CalleeLostWhileRinging;
        bob.setAutoAnswer(ringing ? std::vector<int> { 180 } : std::vector<int> { 180, 200 });
        alice.call("1002");
        if (way == CallerLostWhileRinging) {
            ASSERT_TRUE(bob.waitForState(PJSIP_INV_STATE_EARLY));
            alice.dropConnection();
            ASSERT_TRUE(bob.waitForState(PJSIP_INV_STATE_DISCONNECTED));
        } else if (way == CalleeLostWhileRinging) {
            ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_EARLY));
            bob.dropConnection();
            ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_DISCONNECTED));
        } else {
            ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_CONFIRMED));
            ASSERT_TRUE(bob.waitForState(PJSIP_INV_STATE_CONFIRMED));
            if (way == CalleeLostAfterAnswer) {
                bob.dropConnection();
                ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_DISCONNECTED));
            } else if (way == CallerUnregisters) {
                ASSERT_TRUE(alice.unregisterNow());
                ASSERT_TRUE(bob.waitForState(PJSIP_INV_STATE_DISCONNECTED));
            } else {
                // Calls are checked every kSweepMs, so the end comes within that much after the bound.
                ASSERT_TRUE(
                    service.server.endpoint().advanceClockForTesting(60000 + SipCallRouter::kSweepMs));
                ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_DISCONNECTED));
                ASSERT_TRUE(bob.waitForState(PJSIP_INV_STATE_DISCONNECTED));
            }
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return calls() == 0; }));
        // Whoever lost its connection or registration comes back, as the app does.
        const bool calleeLost = way == CalleeLostWhileRinging || way == CalleeLostAfterAnswer;
        if (!calleeLost)
            ASSERT_TRUE(alice.registerNow());
        if (calleeLost || way == DialogSitsIdle)
            ASSERT_TRUE(bob.registerNow());
    }

    // A normal call still goes through, and ends by BYE as usual.
    bob.setAutoAnswer({ 180, 200 });
    alice.call("1002");
    ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_CONFIRMED));
    EXPECT_EQ(alice.lastStatus(), 200);
    EXPECT_EQ(alice.hangup(), PJ_SUCCESS);
    EXPECT_TRUE(bob.waitForState(PJSIP_INV_STATE_DISCONNECTED));
    EXPECT_TRUE(testutil::waitUntil([&] { return calls() == 0; }));
}

// A caller whose connection breaks while its call rings leaves the callee a ringing leg that nobody
// else ends: the service cancels it whenever the break comes, and, as a CANCEL must, only once the
// callee has answered provisionally; a callee that answers 200 instead is hung up. (A break first met
// as a failed answer to the caller ended the caller's transaction, and the call then looked
// answered: the callee rang on.)
TEST_F(ServiceRobustnessTest, ACallerGoneWhileItsCallRingsHasTheCalleesLegCancelled)
{
    enum class Gone { BeforeTheForward, BeforeAnyProvisional, AfterTheProvisional };
    const struct
    {
        const char *name;
        Gone gone;
        int calleeAnswers; // after the break
    } cases[] = { { "reset before the service read the INVITE", Gone::BeforeTheForward, 180 },
        { "reset once the callee has the INVITE", Gone::BeforeAnyProvisional, 180 },
        { "reset once the caller heard 180", Gone::AfterTheProvisional, 180 },
        { "reset before the service read the INVITE, the callee answers 200", Gone::BeforeTheForward, 200 } };
    const auto invite = [](const std::string &callId) {
        return "INVITE sip:1002@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.1:9;branch=z9hG4bK" + callId
            + "\r\nFrom: <sip:1001@127.0.0.1>;tag=c1\r\nTo: <sip:1002@127.0.0.1>\r\nCall-ID: " + callId
            + "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContact: <sip:1001@127.0.0.1:9;transport=tcp>\r\n"
              "Content-Length: 0\r\n\r\n";
    };
    const auto startsWith = [](const std::optional<std::string> &message, const char *prefix) {
        return message && message->rfind(prefix, 0) == 0;
    };
    auto callee = RawFramedPeer::connectTo(service.port);
    ASSERT_TRUE(callee && callee->registerAs("1002", "tok-1002", service.address()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto caller = RawFramedPeer::connectTo(service.port);
        ASSERT_TRUE(caller && caller->registerAs("1001", "tok-1001", service.address()));
        const std::string callId = "gone" + SipDigest::randomHex(6);
        if (c.gone == Gone::BeforeTheForward) {
            // The service's worker waits meanwhile: it reads the INVITE from a connection already reset.
            std::lock_guard hold(service.server.endpoint().lock());
            ASSERT_TRUE(caller->send(invite(callId)));
            caller->reset();
        } else {
            ASSERT_TRUE(caller->send(invite(callId)));
        }
        const auto forwarded = callee->nextOf(callId);
        ASSERT_TRUE(startsWith(forwarded, "INVITE "));
        if (c.gone == Gone::AfterTheProvisional) {
            ASSERT_TRUE(callee->send(SipMessageRules::answer(*forwarded, 180)));
            std::optional<std::string> heard;
            while ((heard = caller->nextOf(callId)) && RawFramedPeer::statusOf(*heard) != 180) { }
            ASSERT_TRUE(heard);
        }
        if (c.gone != Gone::BeforeTheForward)
            caller->reset();
        ASSERT_TRUE(testutil::waitUntil([&] { return calls() == 0; }));
        if (c.gone != Gone::AfterTheProvisional) {
            // Nothing for this call may reach the callee before its provisional answer: the answer to a
            // request sent now comes first.
            ASSERT_TRUE(callee->send("OPTIONS sip:voxlin@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.1:9;"
                                     "branch=z9hG4bKp"
                + callId + "\r\nFrom: <sip:1002@127.0.0.1>;tag=p\r\nTo: <sip:voxlin@127.0.0.1>\r\nCall-ID: p"
                + callId + "\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n"));
            const auto probe = callee->next();
            ASSERT_TRUE(probe);
            EXPECT_EQ(RawFramedPeer::statusOf(*probe), 200) << *probe;
            ASSERT_TRUE(callee->send(SipMessageRules::answer(*forwarded, c.calleeAnswers,
                {}, { { "Contact", "<sip:1002@127.0.0.1:9;transport=tcp>" } })));
        }
        if (c.calleeAnswers == 200) {
            EXPECT_TRUE(startsWith(callee->nextOf(callId), "ACK "));
            const auto bye = callee->nextOf(callId);
            ASSERT_TRUE(startsWith(bye, "BYE ")) << bye.value_or("nothing");
            ASSERT_TRUE(callee->send(SipMessageRules::answer(*bye, 200)));
        } else {
            const auto cancel = callee->nextOf(callId);
            ASSERT_TRUE(startsWith(cancel, "CANCEL ")) << cancel.value_or("nothing");
            ASSERT_TRUE(callee->send(SipMessageRules::answer(*cancel, 200)));
            ASSERT_TRUE(callee->send(SipMessageRules::answer(*forwarded, 487)));
            EXPECT_TRUE(startsWith(callee->nextOf(callId), "ACK "));
        }
        // The leg has ended at the service: no transaction of it is left.
        EXPECT_TRUE(testutil::waitUntil([&] {
            std::lock_guard guard(service.server.endpoint().lock());
            return service.server.endpoint().transactionCount() == 0;
        }));
    }

    // The next call gets through.
    auto caller = RawFramedPeer::connectTo(service.port);
    ASSERT_TRUE(caller && caller->registerAs("1001", "tok-1001", service.address()));
    ASSERT_TRUE(caller->send(invite("next" + SipDigest::randomHex(6))));
    EXPECT_TRUE(startsWith(callee->next(), "INVITE "));
}

TEST_F(ServiceRobustnessTest, OneUsersPiledUpCallsDoNotTurnOthersAway)
{
    service.setPassword("1004", "tok-1004");
    RawSipPeer alice("1001", service.port, "Alice");
    RawSipPeer bob("1002", service.port);
    RawSipPeer carol("1003", service.port, "Carol");
    RawSipPeer dave("1004", service.port, "Dave");
    for (RawSipPeer *peer : { &alice, &bob, &carol, &dave })
        ASSERT_TRUE(peer->registerNow());
    carol.setAutoAnswer({ 180 });
    for (std::size_t i = 0; i < SipCallRouter::kMaxCallsPerUser; ++i) {
        alice.call("1003");
        ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_EARLY, i));
    }
    alice.call("1003");
    EXPECT_TRUE(alice.waitForState(PJSIP_INV_STATE_DISCONNECTED));
    EXPECT_EQ(alice.lastStatus(), 503);

    dave.setAutoAnswer({ 180, 200 });
    bob.call("1004");
    EXPECT_TRUE(bob.waitForState(PJSIP_INV_STATE_CONFIRMED));
}

TEST_F(ServiceRobustnessTest, APeerThatNeverReadsIsDroppedWithoutStallingTheOthers)
{
    RawSipPeer bob("1002", service.port);
    ASSERT_TRUE(bob.registerNow());
    auto slow = RawFramedPeer::connectTo(service.port, 4096);
    ASSERT_TRUE(slow);
    ASSERT_TRUE(slow->registerAs("1003", "tok-1003", service.address()));
    const SipFrontServer::ConnectionId connection = service.registrar.binding("1003")->connection;

    // From here on the peer reads nothing. Incompressible pushed messages fill its socket, then the
    // service's queue for it, which never grows past its bound.
    const std::string body = SipDigest::randomHex(3900);
    std::size_t sent = 0;
    bool queued = false;
    while (sent < 2000 && service.router.sendMessage("1003", body)) {
        ++sent;
        const std::size_t waiting = service.server.outgoingBytes(connection);
        ASSERT_LE(waiting, SipFrontServer::kMaxOutgoing);
        if (waiting > 0 && !queued) {
            queued = true;
            // The worker is free while the slow peer's packages wait: another user is served at once.
            ASSERT_TRUE(bob.registerNow());
            ASSERT_TRUE(service.router.sendMessage("1002", "still here"));
            ASSERT_TRUE(testutil::waitUntil([&] { return bob.messages().size() == 1; }));
        }
    }
    EXPECT_TRUE(queued);
    EXPECT_LT(sent, 2000u);
    EXPECT_TRUE(testutil::waitUntil([&] { return !service.registrar.binding("1003").has_value(); }));
    const auto open = service.server.connections();
    EXPECT_EQ(std::count(open.begin(), open.end(), connection), 0);
}

TEST_F(ServiceRobustnessTest, TransactionsAreMatchedPerConnectionAndEndOnceAnswered)
{
    auto first = RawFramedPeer::connectTo(service.port);
    auto second = RawFramedPeer::connectTo(service.port);
    ASSERT_TRUE(first && second);
    // The same request, branch and all, on two connections; its Via even claims a datagram transport,
    // which must not make the service resend its answer over TCP or keep the transaction waiting.
    const std::string options
        = "OPTIONS sip:voxlin@127.0.0.1 SIP/2.0\r\n"
          "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bKsame\r\n"
          "From: <sip:1001@127.0.0.1>;tag=a\r\nTo: <sip:voxlin@127.0.0.1>\r\n"
          "Call-ID: same\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(first->send(options));
    const auto one = first->next();
    ASSERT_TRUE(one);
    EXPECT_EQ(RawFramedPeer::statusOf(*one), 200);
    ASSERT_TRUE(second->send(options));
    const auto two = second->next();
    ASSERT_TRUE(two);
    EXPECT_EQ(RawFramedPeer::statusOf(*two), 200);
    EXPECT_TRUE(testutil::waitUntil([&] {
        std::lock_guard guard(service.server.endpoint().lock());
        return service.server.endpoint().transactionCount() == 0;
    }));
}

// 64 users holding eight answered calls each (as callers and callees) once filled a small global
// table, and then every later call of anyone was refused until the calls sat idle for hours. Only
// each user's own bound and the memory all calls hold may turn a call away.
TEST_F(ServiceRobustnessTest, ManyUsersWithSilentAnsweredCallsLeaveRoomForOthers)
{
    constexpr int kUsers = 64;
    constexpr int kCallsOut = int(SipCallRouter::kMaxCallsPerUser) / 2;
    std::vector<std::unique_ptr<RawSipPeer>> peers;
    for (int i = 0; i < kUsers + 2; ++i) {
        const std::string user = std::to_string(2000 + i);
        service.setPassword(user, "tok-" + user);
        peers.push_back(std::make_unique<RawSipPeer>(user, service.port, "User"));
        ASSERT_TRUE(peers.back()->registerNow()) << user;
        peers.back()->setAutoAnswer({ 180, 200 });
    }
    // Each of the 64 calls the next four round the ring: eight calls each, none of them ever ended.
    for (int i = 0; i < kUsers; ++i) {
        for (int k = 1; k <= kCallsOut; ++k) {
            peers[i]->call(std::to_string(2000 + (i + k) % kUsers));
            ASSERT_TRUE(peers[i]->waitForState(PJSIP_INV_STATE_CONFIRMED)) << i << " -> " << (i + k) % kUsers;
        }
    }
    ASSERT_EQ(calls(), std::size_t(kUsers * kCallsOut));

    RawSipPeer &fresh = *peers[kUsers];
    fresh.call(std::to_string(2000 + kUsers + 1));
    ASSERT_TRUE(fresh.waitForState(PJSIP_INV_STATE_CONFIRMED));
    EXPECT_EQ(fresh.lastStatus(), 200);

    // The users' own bounds still hold, as caller and as callee.
    const struct
    {
        int caller;
        int callee;
        int status;
    } refused[] = { { 0, kUsers + 1, 503 }, { kUsers + 1, 0, 486 } };
    for (const auto &r : refused) {
        peers[r.caller]->call(std::to_string(2000 + r.callee));
        ASSERT_TRUE(peers[r.caller]->waitForState(PJSIP_INV_STATE_DISCONNECTED)) << r.caller;
        EXPECT_EQ(peers[r.caller]->lastStatus(), r.status) << r.caller;
    }

    // The table as a whole is bounded by what its entries hold: with no room left, a call is refused.
    service.router.setCallMemoryLimit(service.router.callMemory());
    fresh.call(std::to_string(2000 + kUsers + 1));
    ASSERT_TRUE(fresh.waitForState(PJSIP_INV_STATE_DISCONNECTED));
    EXPECT_EQ(fresh.lastStatus(), 503);
}

// The media of a two-party call never passes the service, so the parties' connections are its sign of
// life: an answered call whose two parties both stopped sending anything (not even a keep-alive) is
// ended for both, while one party still heard keeps it (that party's own media watch ends it when
// the other is gone).
TEST_F(ServiceRobustnessTest, AnsweredCallsWhosePartiesBothFellSilentAreEnded)
{
    RawSipPeer alice("1001", service.port, "Alice");
    RawSipPeer bob("1002", service.port);
    bob.setAutoAnswer({ 180, 200 });
    const struct
    {
        const char *name;
        RawSipPeer *heard; // sends something late in the silence; nullptr: neither does
        bool ended;
    } cases[] = { { "both silent", nullptr, true }, { "the caller heard", &alice, false },
        { "the callee heard", &bob, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh registrations: the service's clock runs far ahead of the peers' refresh timers.
        ASSERT_TRUE(alice.registerNow());
        ASSERT_TRUE(bob.registerNow());
        alice.call("1002");
        ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_CONFIRMED));
        ASSERT_TRUE(bob.waitForState(PJSIP_INV_STATE_CONFIRMED));
        const std::int64_t late = SipCallRouter::kDefaultPartySilenceMs - 40000;
        ASSERT_TRUE(service.server.endpoint().advanceClockForTesting(late));
        ASSERT_EQ(calls(), 1u);
        if (c.heard)
            ASSERT_TRUE(c.heard->registerNow());
        // The sweep runs every kSweepMs: one of them falls after the bound.
        ASSERT_TRUE(service.server.endpoint().advanceClockForTesting(40000 + SipCallRouter::kSweepMs));
        if (c.ended) {
            EXPECT_EQ(calls(), 0u);
            EXPECT_TRUE(alice.waitForState(PJSIP_INV_STATE_DISCONNECTED));
            EXPECT_TRUE(bob.waitForState(PJSIP_INV_STATE_DISCONNECTED));
        } else {
            EXPECT_EQ(calls(), 1u);
            EXPECT_EQ(alice.states().back(), PJSIP_INV_STATE_CONFIRMED);
            ASSERT_EQ(alice.hangup(), PJ_SUCCESS);
            EXPECT_TRUE(bob.waitForState(PJSIP_INV_STATE_DISCONNECTED));
            EXPECT_TRUE(testutil::waitUntil([&] { return calls() == 0; }));
        }
    }
}

// A router that goes before its front server gives back what its answered calls held and leaves no
// handler behind: a later request of the call reaches nothing of it (the AddressSanitizer run sees
// both the leak and a use after free otherwise).
TEST_F(ServiceRobustnessTest, ARouterGoneBeforeItsServerLeavesNothingBehind)
{
    auto router = std::make_unique<SipCallRouter>(service.server, service.registrar, "voxlin");
    router->install();
    RawSipPeer alice("1001", service.port, "Alice");
    RawSipPeer bob("1002", service.port);
    ASSERT_TRUE(alice.registerNow());
    ASSERT_TRUE(bob.registerNow());
    bob.setAutoAnswer({ 180, 200 });
    alice.call("1002");
    ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_CONFIRMED));
    ASSERT_EQ(router->callCount(), 1u);
    router.reset();

    ASSERT_EQ(bob.hangup(), PJ_SUCCESS);
    EXPECT_TRUE(bob.waitForState(PJSIP_INV_STATE_DISCONNECTED));
    // The registrar still serves what is its own.
    EXPECT_TRUE(alice.unregisterNow());
}

// One sweep can end more calls than the router has transactions for (1,040 silent calls once ended
// with only 1,024 of their 2,080 BYEs sent): the rest wait for free transactions and all go out, so
// no party is left in a call that the router has already forgotten.
TEST_F(ServiceRobustnessTest, ASweepSendsEveryByeEvenPastTheTransactionLimit)
{
    constexpr int kCalls = 4;
    service.router.setForwardLimit(3);
    RawSipPeer alice("1001", service.port, "Alice");
    RawSipPeer bob("1002", service.port);
    bob.setAutoAnswer({ 180, 200 });
    ASSERT_TRUE(alice.registerNow());
    ASSERT_TRUE(bob.registerNow());
    for (int i = 0; i < kCalls; ++i) {
        alice.call("1002");
        ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_CONFIRMED, std::size_t(i)));
        ASSERT_TRUE(bob.waitForState(PJSIP_INV_STATE_CONFIRMED, std::size_t(i)));
    }
    ASSERT_EQ(calls(), std::size_t(kCalls));

    // Both parties silent past the bound: the next sweep ends all four, eight BYEs on three slots.
    ASSERT_TRUE(service.server.endpoint().advanceClockForTesting(
        SipCallRouter::kDefaultPartySilenceMs + SipCallRouter::kSweepMs));
    EXPECT_EQ(calls(), 0u);
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_TRUE(alice.waitForState(PJSIP_INV_STATE_DISCONNECTED, std::size_t(i))) << i;
        EXPECT_TRUE(bob.waitForState(PJSIP_INV_STATE_DISCONNECTED, std::size_t(i))) << i;
    }
}

// The service restarted during an answered call: the new one knows nothing of the dialog, yet the
// hang-up of either side must still end the other's call. It goes to the target's registration: at
// once when the target has registered again, else when it does (before, the BYE was refused with 481
// and the other side talked on to nobody until its silence rule ended the call).
TEST_F(ServiceRobustnessTest, AHangUpAfterARestartOfTheServiceReachesTheOtherSide)
{
    const struct
    {
        const char *name;
        bool callerHangsUp;
        bool targetRegisteredFirst;
    } cases[] = { { "the caller hangs up, both registered again", true, true },
        { "the callee hangs up, both registered again", false, true },
        { "the caller hangs up before the callee registered again", true, false } };
    auto restarted = std::make_unique<TestRegistrar>(&clock);
    const std::uint16_t port = restarted->port;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawSipPeer alice("1001", port, "Alice");
        RawSipPeer bob("1002", port);
        bob.setAutoAnswer({ 180, 200 });
        ASSERT_TRUE(alice.registerNow());
        ASSERT_TRUE(bob.registerNow());
        alice.call("1002");
        ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_CONFIRMED));
        ASSERT_TRUE(bob.waitForState(PJSIP_INV_STATE_CONFIRMED));

        restarted.reset();
        restarted = std::make_unique<TestRegistrar>(&clock);
        ASSERT_EQ(restarted->server.listen(port), port);
        RawSipPeer &hangingUp = c.callerHangsUp ? alice : bob;
        RawSipPeer &other = c.callerHangsUp ? bob : alice;
        ASSERT_TRUE(hangingUp.registerNow());
        if (c.targetRegisteredFirst)
            ASSERT_TRUE(other.registerNow());
        const int seen = restarted->server.requestsSeen();
        ASSERT_EQ(hangingUp.hangup(), PJ_SUCCESS);
        EXPECT_TRUE(hangingUp.waitForState(PJSIP_INV_STATE_DISCONNECTED));
        if (!c.targetRegisteredFirst) {
            ASSERT_TRUE(testutil::waitUntil([&] { return restarted->server.requestsSeen() > seen; }));
            EXPECT_EQ(other.states().back(), PJSIP_INV_STATE_CONFIRMED);
            ASSERT_TRUE(other.registerNow());
        }
        EXPECT_TRUE(other.waitForState(PJSIP_INV_STATE_DISCONNECTED));
        EXPECT_EQ(hangingUp.lastStatus(), 200);
    }
}
