// Two (or three) real user agents, each a voxlin-sip-peer process with its own CPjsua, calling each
// other and exchanging messages through the service's registrar and router.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "support/SipPeerProcess.h"
#include "tests/sip/RegistrarFixture.h"

namespace {

class SipPeersTest : public ::testing::Test
{
protected:
    std::unique_ptr<PeerProcess> start(const std::string &user, const std::string &display)
    {
        auto peer = std::make_unique<PeerProcess>(service.address(), user, "tok-" + user, display);
        EXPECT_EQ(peer->next("reg"), "reg 200");
        return peer;
    }
    TestRegistrar service;
};

} // namespace

TEST_F(SipPeersTest, CallIsPlacedAnsweredHeldResumedAndEndedWithMessagesBothWays)
{
    auto alice = start("1001", "Alice");
    auto bob = start("1002", "Bob");

    alice->send("call 1002");
    EXPECT_EQ(alice->next("result"), "result call 0");
    EXPECT_EQ(bob->next("incoming").substr(0, 20), "incoming 1001 Alice ");
    EXPECT_EQ(alice->next("state"), "state 7 main");
    bob->send("answer 200");
    EXPECT_EQ(bob->next("result"), "result answer 0");
    EXPECT_EQ(alice->next("state"), "state 9 main");
    EXPECT_EQ(bob->next("state"), "state 9 main");

    alice->send("hold");
    EXPECT_EQ(alice->next("result"), "result hold 0");
    EXPECT_EQ(bob->next("state"), "state 51 main");
    // A new offer waits until the hold's own exchange is complete.
    // Bounded by time, not by a count of tries: under load the exchange outlasts many quick refusals.
    std::string resumed;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (resumed != "result resume 0" && std::chrono::steady_clock::now() < giveUp) {
        alice->send("resume");
        resumed = alice->next("result");
    }
    EXPECT_EQ(resumed, "result resume 0");
    EXPECT_EQ(bob->next("state"), "state 52 main");

    // The call's peer may message; the tag comes back with the outcome.
    alice->send(R"(msg 1002 hello {"hdr_list":[{"Key":"Message-Type","Value":"None"}],"scode":3})");
    EXPECT_EQ(alice->next("status"), "status 200 3 hello");
    EXPECT_EQ(bob->next("message"), "message hello");
    bob->send("msg 1001 back");
    EXPECT_EQ(bob->next("status"), "status 200 0 back");
    EXPECT_EQ(alice->next("message"), "message back");

    bob->send("hangup");
    EXPECT_EQ(bob->next("result"), "result hangup 0");
    EXPECT_EQ(alice->next("state"), "state 10 main");

    // After the call the same user is a stranger: delivered by the service, dropped by the app.
    alice->send("msg 1002 stranger");
    EXPECT_EQ(alice->next("status"), "status 200 0 stranger");
    ASSERT_TRUE(service.router.sendMessage("1002", "from-service"));
    EXPECT_EQ(bob->next("message"), "message from-service");
    EXPECT_FALSE(bob->saw("message stranger"));

    // A call ended by the caller this time.
    bob->send("call 1001");
    EXPECT_NE(alice->next("incoming"), "");
    alice->send("answer 200");
    EXPECT_EQ(bob->next("state"), "state 7 main");
    EXPECT_EQ(bob->next("state"), "state 9 main");
    bob->send("hangup");
    EXPECT_EQ(alice->next("state"), "state 9 main");
    EXPECT_EQ(alice->next("state"), "state 10 main");
}

TEST_F(SipPeersTest, OfflineBusyRefusedCancelledAndUnansweredCalls)
{
    auto alice = start("1001", "Alice");
    auto bob = start("1002", "Bob");

    alice->send("call 1003"); // not registered: offline
    EXPECT_EQ(alice->next("state"), "state 3 main");

    alice->send("call 1002");
    EXPECT_NE(bob->next("incoming"), "");
    EXPECT_EQ(alice->next("state"), "state 7 main");
    bob->send("answer 486");
    EXPECT_EQ(alice->next("state"), "state 6 main");

    alice->send("call 1002");
    EXPECT_NE(bob->next("incoming"), "");
    EXPECT_EQ(alice->next("state"), "state 7 main");
    alice->send("hangup"); // CANCEL before the answer
    EXPECT_EQ(alice->next("result"), "result hangup 0");
    EXPECT_EQ(bob->next("state"), "state 10 main");

    // A callee that never answers: the service gives up for it.
    service.router.setNoAnswerTimeoutMs(300);
    alice->send("call 1002");
    EXPECT_NE(bob->next("incoming"), "");
    EXPECT_EQ(alice->next("state"), "state 7 main");
    EXPECT_EQ(alice->next("state"), "state 8 main");
    EXPECT_EQ(bob->next("state"), "state 10 main");
    service.router.setNoAnswerTimeoutMs(SipCallRouter::kDefaultNoAnswerMs);

    // A third user calling someone already in a call hears busy.
    alice->send("call 1002");
    EXPECT_NE(bob->next("incoming"), "");
    bob->send("answer 200");
    EXPECT_EQ(bob->next("state"), "state 9 main");
    auto carol = start("1003", "Carol");
    carol->send("call 1002");
    EXPECT_EQ(carol->next("state"), "state 5 main");
    EXPECT_TRUE(testutil::waitUntil([&] { return service.router.callCount() == 1; }));
}
