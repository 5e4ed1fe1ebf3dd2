// The wire records a measurement across processes lines up by Call-ID, and the order in which the
// service's hop puts an INVITE's messages on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sip/stack/pjsip/SipWireLog.h"
#include "tests/sip/RawSipPeer.h"
#include "tests/sip/RegistrarFixture.h"

namespace {

// The recorder is process-wide state behind free functions, so the fixture switches it on before
// each test and off afterwards; otherwise the records of one test would reach the next.
class WireRecording : public ::testing::Test
{
protected:
    void SetUp() override { sipwire::record(true); }
    void TearDown() override { sipwire::record(false); }
};

} // namespace

TEST_F(WireRecording, KeepsTheStartLineAndCallIdOfSipMessagesOnly)
{
    // This line is 229 characters long and the Call-ID used with it 300, so the case exercises the
    // cut of both only while kMaxText is below 229.
    const std::string longLine = "INVITE sip:" + std::string(200, '1') + "@127.0.0.1 SIP/2.0";
    struct Case
    {
        const char *what;
        std::string message;
        bool kept;
        std::string startLine;
        std::string callId;
    };
    const Case cases[] = {
        { "request", "INVITE sip:1002@127.0.0.1 SIP/2.0\r\nVia: x\r\nCall-ID: abc@h\r\n\r\n", true,
            "INVITE sip:1002@127.0.0.1 SIP/2.0", "abc@h" },
        { "response, compact name", "SIP/2.0 180 Ringing\r\ni:  def\r\nCSeq: 1 INVITE\r\n\r\n", true,
            "SIP/2.0 180 Ringing", "def" },
        { "name in any case, space before the colon", "SIP/2.0 100 Trying\r\ncall-id : ghi\r\n\r\n", true,
            "SIP/2.0 100 Trying", "ghi" },
        { "a Call-ID in the body is not the header", "MESSAGE sip:1@h SIP/2.0\r\nTo: x\r\n\r\nCall-ID: body",
            true, "MESSAGE sip:1@h SIP/2.0", "" },
        { "long start line, cut", longLine + "\r\nCall-ID: " + std::string(300, 'c') + "\r\n\r\n", true,
            longLine.substr(0, sipwire::kMaxText), std::string(sipwire::kMaxText, 'c') },
        { "keep-alive", "\r\n\r\n", false, "", "" },
        { "not SIP", "GET / HTTP/1.1\r\nCall-ID: x\r\n\r\n", false, "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Switching recording on again starts an empty list, which is why the count below can
        // expect the record of this case alone.
        sipwire::record(true);
        sipwire::note(true, 7, c.message, 42);
        const auto records = sipwire::records();
        ASSERT_EQ(records.size(), c.kept ? 1u : 0u);
        if (!c.kept)
            continue;
        EXPECT_EQ(records[0].startLine, c.startLine);
        EXPECT_EQ(records[0].callId, c.callId);
        EXPECT_EQ(records[0].steadyNs, 42);
        EXPECT_EQ(records[0].route, 7);
        EXPECT_TRUE(records[0].out);
    }
}

TEST_F(WireRecording, KeepsTheNewestWithinItsBoundAndNothingWhileStopped)
{
    // The Call-IDs run from 0 to kMaxRecords + 4. Five more than fit push out 0 to 4, so the
    // oldest one left is 5.
    for (std::size_t i = 0; i < sipwire::kMaxRecords + 5; ++i)
        sipwire::note(false, 1, "OPTIONS sip:a@h SIP/2.0\r\nCall-ID: " + std::to_string(i) + "\r\n\r\n", 0);
    const auto records = sipwire::records();
    ASSERT_EQ(records.size(), sipwire::kMaxRecords);
    EXPECT_EQ(records.front().callId, "5");
    EXPECT_EQ(records.back().callId, std::to_string(sipwire::kMaxRecords + 4));

    // Stopping also drops what was kept: the list was full a moment ago and has to be empty now,
    // not merely lack the new message.
    sipwire::record(false);
    sipwire::note(false, 1, "OPTIONS sip:a@h SIP/2.0\r\n\r\n", 0);
    EXPECT_TRUE(sipwire::records().empty());
}

// The service's 100 wakes the caller, which on a busy machine can take the processor the service
// forwards on: the callee's INVITE goes first.
TEST_F(WireRecording, TheServiceForwardsAnInviteBeforeItAnswersTheCaller)
{
    // The lock has to exist before the service and the peers and outlive them, so the inner block
    // ends their lifetime before the lock is destroyed.
    sock_compress_lock_create();
    {
        TestRegistrar service;
        RawSipPeer alice("1001", service.port, "Alice");
        RawSipPeer bob("1002", service.port);
        ASSERT_TRUE(alice.registerNow());
        ASSERT_TRUE(bob.registerNow());
        // Bob only rings, which holds the call in the early state. His 180 can come back only
        // after the INVITE was forwarded, so by the time Alice sees it that INVITE is on record.
        bob.setAutoAnswer({ 180 });
        // A fresh start here leaves the registrations out of the list, so the positions compared
        // below belong to the call.
        sipwire::record(true);
        alice.call("1002");
        ASSERT_TRUE(alice.waitForState(PJSIP_INV_STATE_EARLY));
        // The service's own records are those of its connections (the peers' transports are route 0).
        std::vector<std::string> serviceSent;
        for (const sipwire::Record &r : sipwire::records()) {
            if (r.out && r.route != 0)
                serviceSent.push_back(r.startLine);
        }
        const auto trying = std::find_if(serviceSent.begin(), serviceSent.end(),
            [](const std::string &line) { return line.rfind("SIP/2.0 100", 0) == 0; });
        ASSERT_NE(trying, serviceSent.end());
        ASSERT_TRUE(std::any_of(serviceSent.begin(), serviceSent.end(),
            [](const std::string &line) { return line.rfind("INVITE ", 0) == 0; }));
        const auto firstInvite = std::find_if(serviceSent.begin(), serviceSent.end(),
            [](const std::string &line) { return line.rfind("INVITE ", 0) == 0; });
        // The records are in sending order, so the index tells which message went first: INVITE at
        // 0 and 100 at 1 passes, the reverse fails.
        EXPECT_LT(firstInvite - serviceSent.begin(), trying - serviceSent.begin())
            << "the service answered 100 before it forwarded the INVITE";
        // The call is ended and Bob's side awaited before the peers and the service are destroyed
        // at the end of the block.
        alice.hangup(alice.sessionCount() - 1);
        ASSERT_TRUE(bob.waitForState(PJSIP_INV_STATE_DISCONNECTED));
    }
    sock_compress_lock_destroy();
}
