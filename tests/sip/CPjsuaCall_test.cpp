// The wrapper's calls and messages against the service's router and a scripted peer in the same
// process: the status-to-state mapping, answer, hold and resume either way, refusal and cancel,
// the busy and stale-call rules on a fake clock, the hang-up retry, and MESSAGE both ways.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "sip/CPjsua.h"
#include "sip/CallNotice.h"
#include "sip/confcodec/ConfCodec.h"
#include "sip/stack/pjlib/sip_limits.h"
#include "sip/stack/pjmedia-audiodev/audiodev_hooks.h"
#include "sip/stack/pjmedia/conference.h"
#include "sip/stack/pjmedia/media_endpt.h"
#include "sip/stack/pjsua-lib/pjsua.h"
#include "sip/stack/pjsua-lib/pjsua_internal.h"
#include "sip/stack/pjsua-lib/pjsua_lock.h"
#include "tests/sip/CallDelegate.h"
#include "tests/sip/RawSipPeer.h"
#include "tests/sip/RegistrarFixture.h"

namespace {

class CallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(service.port, 0);
        pjsua_set_clock_for_testing(&clock);
        CPjsua::AppHooks::instance().isApplicationActive = [] { return true; };
        CPjsua::setClockForTesting([this] { return now.load(); });
        CPjsua::setTransportPortChooserForTesting([](int) { return 0u; });
        ASSERT_TRUE(CPjsua::configure("Voxlin-test/1", "dev-42", 1, false));
        sua = CPjsua::shareInstance();
        ASSERT_NE(sua, nullptr);
        sua->setDelegate(&delegate);
        pjsip_tcp_set_ka_timeout(1000000);
        sua->setNetworkType(NetworkFlagWifi);
        ASSERT_EQ(sua->userLogin("1001", "tok-1001", service.address().c_str(), "Alice"), SUA_SUCCESS);
        ASSERT_TRUE(testutil::waitUntil([&] { return sua->isUserRegistered(); }));
        peer = std::make_unique<RawSipPeer>("1002", service.port);
        ASSERT_TRUE(peer->registerNow());
    }
    void TearDown() override
    {
        CPjsua::releaseSharedInstance();
        pjsua_set_clock_for_testing(nullptr);
        CPjsua::setClockForTesting(nullptr);
        CPjsua::setTransportPortChooserForTesting(nullptr);
    }
    bool lineFree()
    {
        return testutil::waitUntil([&] { return sua->accountState().processingCallId == -1; });
    }
    std::vector<int> statesSince(std::size_t from)
    {
        auto all = delegate.copy(delegate.states);
        return std::vector<int>(all.begin() + long(std::min(from, all.size())), all.end());
    }
    // An incoming call from the peer, answered.
    void connectIncoming()
    {
        const std::size_t before = delegate.copy(delegate.states).size();
        const std::size_t announced = delegate.copy(delegate.incoming).size();
        peer->call("1001");
        ASSERT_TRUE(testutil::waitUntil([&] { return delegate.copy(delegate.incoming).size() > announced; }));
        ASSERT_EQ(sua->answerCall(200), SUA_SUCCESS);
        ASSERT_TRUE(peer->waitForState(PJSIP_INV_STATE_CONFIRMED));
        ASSERT_TRUE(delegate.waitStates(before + 1));
        EXPECT_EQ(statesSince(before), std::vector<int> { CALL_STATE_BUILT });
    }

    TestRegistrar service;
    ManualStackClock clock;
    std::atomic<std::int64_t> now { 1000000 };
    CallDelegate delegate;
    CPjsua *sua = nullptr;
    std::unique_ptr<RawSipPeer> peer;
};

} // namespace

TEST(CallStateName, NamesOnlyTheReportedNumbers)
{
    EXPECT_STREQ(call_state_name(CALL_STATE_CONFERENCE_EXISTED), "CALL_STATE_CONFERENCE_EXISTED");
    EXPECT_STREQ(call_state_name(CALL_STATE_IDLE), "CALL_STATE_IDLE");
    EXPECT_STREQ(call_state_name(15), "");
    EXPECT_STREQ(call_state_name(CALL_STATE_INCOMING), "");
    EXPECT_STREQ(call_state_name(-1), "");
}

TEST_F(CallTest, OutgoingCallEndingsMapToStatesAndNotices)
{
    const struct
    {
        std::vector<int> answers;
        std::vector<int> states;
        const char *notice;
    } cases[] = {
        { { 486 }, { CALL_STATE_CALLEE_BUSY }, "call_busy" },
        { { 180, 486 }, { CALL_STATE_RINGING, CALL_STATE_CALLEE_REFUSED }, "call_busy" },
        { { 480 }, { CALL_STATE_FAILED_WITH_OTHER_ERR }, "call_end" },
        { { 180, 480 }, { CALL_STATE_RINGING, CALL_STATE_CALLEE_NO_RESPONSE }, "no_answer" },
        { { 180, 408 }, { CALL_STATE_RINGING, CALL_STATE_CALLEE_NO_RESPONSE }, "no_answer" },
        { { 503 }, { CALL_STATE_SERVER_BUSY }, "server_busy" },
        { { 603 }, { CALL_STATE_FAILED_WITH_OTHER_ERR }, "call_end" },
        { { 404 }, { CALL_STATE_CALLEE_OFF_LINE }, "no_online" },
        { { 488 }, { CALL_STATE_REFUSED_BY_CLIENT_CONF }, "no_online" },
        { { 477 }, { CALL_STATE_CALLEE_CANNOT_CONNECT }, "no_connect" },
        // 600 and 601 replace the number; the notice of the rule that matched first keeps playing.
        { { 180, 600 }, { CALL_STATE_RINGING, CALL_STATE_ALL_MEMBER_LOWER_VERSION }, "call_end" },
        { { 601 }, { CALL_STATE_CONFERENCE_EXISTED }, "call_end" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answers.back());
        peer->setAutoAnswer(c.answers);
        const std::size_t before = delegate.copy(delegate.states).size();
        ASSERT_EQ(sua->makeCall("1002"), SUA_SUCCESS);
        ASSERT_TRUE(delegate.waitStates(before + c.states.size()));
        EXPECT_EQ(statesSince(before), c.states);
        EXPECT_EQ(sua_notices_started().back(), c.notice);
        ASSERT_TRUE(lineFree());
        EXPECT_EQ(sua->accountState().busy, 0);
    }
    const auto onMain = delegate.copy(delegate.onMainThread);
    EXPECT_TRUE(std::all_of(onMain.begin(), onMain.end(), [](bool b) { return b; }));
}

TEST_F(CallTest, OutgoingCallRingsConnectsHoldsResumesAndEndsFromThePeer)
{
    peer->setAutoAnswer({ 180 });
    EXPECT_EQ(sua->makeCall(""), SUA_MISSING_ARGUMENT);
    EXPECT_EQ(sua->makeCall("10<02"), SUA_MISSING_ARGUMENT);
    ASSERT_EQ(sua->makeCall("1002"), SUA_SUCCESS);
    EXPECT_EQ(sua->makeCall("1002"), SUA_LINE_BUSY);
    ASSERT_TRUE(delegate.waitStates(1));
    EXPECT_EQ(sua_current_notice(), "ringback");
    EXPECT_EQ(sua->peerUserName(), "1002");
    // The offer names the silk codecs with their payload types.
    ASSERT_TRUE(testutil::waitUntil([&] { return !peer->remoteSdpText().empty(); }));
    EXPECT_NE(peer->remoteSdpText().find("a=rtpmap:102 silk/16000"), std::string::npos);
    EXPECT_NE(peer->remoteSdpText().find("a=rtpmap:100 silk/8000"), std::string::npos);
    EXPECT_FALSE(sua->isInCall());

    ASSERT_EQ(peer->answer(200), PJ_SUCCESS);
    ASSERT_TRUE(delegate.waitStates(2));
    EXPECT_EQ(delegate.copy(delegate.states), (std::vector<int> { CALL_STATE_RINGING, CALL_STATE_BUILT }));
    EXPECT_EQ(sua_current_notice(), "");
    EXPECT_TRUE(testutil::waitUntil([&] { return sua->isInCall(); }));

    // Our hold and resume reach the peer as sendonly and sendrecv offers.
    ASSERT_EQ(sua->pauseCall(), SUA_SUCCESS);
    EXPECT_TRUE(testutil::waitUntil([&] { return peer->remoteDir() == PJMEDIA_DIR_ENCODING; }));
    bool resumed = false; // the predicate is asked again after it held
    ASSERT_TRUE(testutil::waitUntil([&] { return resumed = resumed || sua->resumeCall() == SUA_SUCCESS; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return peer->remoteDir() == PJMEDIA_DIR_ENCODING_DECODING; }));

    // The peer's hold and resume are reported like every other state, on the main thread. The peer
    // can offer once our own re-INVITE is acknowledged; the report is the event waited for.
    auto peerOffers = [&](bool hold, std::size_t reported) {
        bool sent = false; // asked again after it held: send once
        EXPECT_TRUE(testutil::waitUntil([&] { return sent = sent || peer->hold(hold) == PJ_SUCCESS; }));
        return delegate.waitStates(reported);
    };
    ASSERT_TRUE(peerOffers(true, 3));
    ASSERT_TRUE(peerOffers(false, 4));
    EXPECT_EQ(sua->accountState().lastCallStateNotified, CALL_STATE_BUILT);

    bool hungUp = false;
    ASSERT_TRUE(testutil::waitUntil([&] { return hungUp = hungUp || peer->hangup() == PJ_SUCCESS; }));
    ASSERT_TRUE(delegate.waitStates(5));
    EXPECT_EQ(delegate.copy(delegate.states),
        (std::vector<int> { CALL_STATE_RINGING, CALL_STATE_BUILT, CALL_STATE_REMOTE_SENDONLY,
            CALL_STATE_REMOTE_SENDRECV, CALL_STATE_END }));
    EXPECT_EQ(delegate.copy(delegate.onMainThread), std::vector<bool>(5, true));
    EXPECT_EQ(sua_notices_started().back(), "call_end");
    EXPECT_TRUE(lineFree());
    EXPECT_EQ(sua->pauseCall(), SUA_NO_CALL);
    EXPECT_EQ(sua->endCall(), SUA_NO_CALL);
}

TEST_F(CallTest, IncomingCallIsAnnouncedAnsweredAndEndedByUsWithoutReport)
{
    EXPECT_EQ(sua->answerCall(200), SUA_NO_CALL);
    connectIncoming();
    const auto incoming = delegate.copy(delegate.incoming);
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(incoming[0].user, "1002");
    EXPECT_EQ(incoming[0].displayName, "Bob");
    EXPECT_FALSE(incoming[0].callId.empty());
    EXPECT_EQ(peer->states(),
        (std::vector<int> { PJSIP_INV_STATE_CALLING, PJSIP_INV_STATE_EARLY, PJSIP_INV_STATE_CONNECTING,
            PJSIP_INV_STATE_CONFIRMED }));
    EXPECT_EQ(sua->answerCall(200), SUA_CALL_NOT_ANSWERABLE);

    ASSERT_EQ(sua->endCall(), SUA_SUCCESS);
    EXPECT_TRUE(peer->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.copy(delegate.states), std::vector<int> { CALL_STATE_BUILT });
    EXPECT_EQ(sua->accountState().lastCallStateNotified, CALL_STATE_IDLE);
}

TEST_F(CallTest, RefusedIncomingCallIsNotReportedAndACancelledOneEndsQuietly)
{
    peer->call("1001");
    ASSERT_TRUE(testutil::waitUntil([&] { return delegate.copy(delegate.incoming).size() == 1; }));
    ASSERT_EQ(sua->answerCall(486), SUA_SUCCESS);
    ASSERT_TRUE(peer->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    EXPECT_EQ(peer->lastStatus(), 486);
    EXPECT_TRUE(lineFree());

    const std::size_t notices = sua_notices_started().size();
    peer->call("1001");
    ASSERT_TRUE(testutil::waitUntil([&] { return delegate.copy(delegate.incoming).size() == 2; }));
    ASSERT_TRUE(peer->waitForState(PJSIP_INV_STATE_EARLY));
    ASSERT_EQ(peer->hangup(), PJ_SUCCESS); // CANCEL
    ASSERT_TRUE(delegate.waitStates(1));
    EXPECT_EQ(delegate.copy(delegate.states), std::vector<int> { CALL_STATE_END });
    EXPECT_EQ(sua_notices_started().size(), notices); // no call_end after a call that only rang
    EXPECT_TRUE(peer->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    EXPECT_EQ(peer->lastStatus(), 487);
}

TEST_F(CallTest, SecondInviteIsBusyUntilTheStaleCallRulesReplaceTheRingingCall)
{
    RawSipPeer other("1003", service.port, "Carol");
    ASSERT_TRUE(other.registerNow());
    peer->call("1001"); // session 0 rings
    ASSERT_TRUE(testutil::waitUntil([&] { return delegate.copy(delegate.incoming).size() == 1; }));
    peer->call("1001"); // session 1: busy
    ASSERT_TRUE(peer->waitForState(PJSIP_INV_STATE_DISCONNECTED, 1));
    EXPECT_EQ(peer->lastStatus(1), 486);

    // The same caller again after more than 16 s replaces the unconnected call.
    now += 16001;
    peer->call("1001"); // session 2
    ASSERT_TRUE(testutil::waitUntil([&] { return delegate.copy(delegate.incoming).size() == 2; }));
    ASSERT_TRUE(peer->waitForState(PJSIP_INV_STATE_DISCONNECTED, 0));
    EXPECT_EQ(peer->lastStatus(0), 603);

    // Another caller is busy until the ringing call has rung for 64 s.
    now += 63999;
    other.call("1001");
    ASSERT_TRUE(other.waitForState(PJSIP_INV_STATE_DISCONNECTED, 0));
    EXPECT_EQ(other.lastStatus(0), 486);
    now += 1;
    other.call("1001");
    ASSERT_TRUE(testutil::waitUntil([&] { return delegate.copy(delegate.incoming).size() == 3; }));
    EXPECT_EQ(delegate.copy(delegate.incoming).back().user, "1003");
    ASSERT_TRUE(peer->waitForState(PJSIP_INV_STATE_DISCONNECTED, 2));
    EXPECT_EQ(sua->answerCall(200), SUA_SUCCESS);
    EXPECT_TRUE(other.waitForState(PJSIP_INV_STATE_CONFIRMED, 1));
}

TEST_F(CallTest, TimedOutHangUpIsRetriedUntilItSucceeds)
{
    connectIncoming();
    pjsua_call_fail_hangups_for_testing(2, PJSUA_HANGUP_TIMEOUT);
    EXPECT_EQ(sua->endCall(), SUA_HANGUP_TIMEOUT);
    EXPECT_EQ(sua->accountState().lastCallStateNotified, CALL_STATE_BUILT); // kept for the retry
    // The retries wait on the stack's timer heap: the second one fails again, the third ends the call.
    ASSERT_TRUE(pjsua_endpoint()->advanceClockForTesting(CPjsua::kHangupRetryDelayMs));
    EXPECT_EQ(sua->hangupTimeoutCount(), 2);
    ASSERT_TRUE(pjsua_endpoint()->advanceClockForTesting(CPjsua::kHangupRetryDelayMs));
    ASSERT_TRUE(peer->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    EXPECT_TRUE(lineFree());
    EXPECT_EQ(sua->hangupTimeoutCount(), 0);
    pjsua_call_fail_hangups_for_testing(1, PJ_EINVAL);
    EXPECT_EQ(sua->endCall(), SUA_NO_CALL);
}

// The service answers a callee without a registration with 404, which the wrapper reports as offline.
TEST_F(CallTest, CalleeNotRegisteredIsReportedOffline)
{
    ASSERT_EQ(sua->makeCall("1003"), SUA_SUCCESS);
    ASSERT_TRUE(delegate.waitStates(1));
    EXPECT_EQ(delegate.copy(delegate.states), std::vector<int> { CALL_STATE_CALLEE_OFF_LINE });
    EXPECT_TRUE(lineFree());
}

TEST_F(CallTest, MessagesCarryTheHeaderListAndReportTheirTags)
{
    const std::string headers
        = R"({"hdr_list":[{"Key":"Message-Type","Value":"None"},)"
          R"({"Key":"X-Bad","Value":"a\r\nInjected: 1"},{"Key":"X-Number","Value":5}],"scode":7})";
    ASSERT_EQ(sua->sendMessageEx("eyJhIjoxfQ==", "1002", headers.c_str()), SUA_SUCCESS);
    ASSERT_EQ(sua->sendMessage("plain", "1002"), SUA_SUCCESS);
    ASSERT_EQ(sua->sendMessageEx("untagged", "1002", nullptr), SUA_SUCCESS);
    ASSERT_EQ(sua->sendMessageEx("tag only", "1002", R"({"scode":9})"), SUA_SUCCESS);
    ASSERT_EQ(sua->sendMessage("nobody", "1003"), SUA_SUCCESS);
    EXPECT_EQ(sua->sendMessageEx("x", "1002", "not json"), SUA_NOT_REGISTERED_OR_REFUSED);
    EXPECT_EQ(sua->sendMessage("x", "10 02"), SUA_MISSING_ARGUMENT);
    ASSERT_TRUE(testutil::waitUntil([&] { return delegate.copy(delegate.statuses).size() == 5; }));

    const auto received = peer->messages();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].body, "eyJhIjoxfQ==");
    EXPECT_EQ(received[0].fromUser, "1001");
    EXPECT_EQ(received[0].messageType, "None");
    for (const std::string &name : received[0].headerNames) {
        EXPECT_NE(name, "x-bad");
        EXPECT_NE(name, "injected");
        EXPECT_NE(name, "x-number");
    }
    EXPECT_EQ(received[1].messageType, "");
    const auto statuses = delegate.copy(delegate.statuses);
    const struct
    {
        const char *body;
        int status;
        int tag;
    } expected[] = { { "eyJhIjoxfQ==", 200, 7 }, { "plain", 200, 0 }, { "untagged", 200, -1 },
        { "tag only", 200, 9 }, { "nobody", 480, 0 } };
    for (const auto &e : expected) {
        auto it
            = std::find_if(statuses.begin(), statuses.end(), [&](const auto &s) { return s.body == e.body; });
        ASSERT_NE(it, statuses.end()) << e.body;
        EXPECT_EQ(it->status, e.status) << e.body;
        EXPECT_EQ(it->tag, e.tag) << e.body;
        EXPECT_EQ(it->callId, "-1");
        EXPECT_EQ(it->uri,
            std::string("sip:") + (e.status == 480 ? "1003" : "1002") + "@" + service.address()
                + ";transport=tcp");
    }
}

// A group call names every other member in one header: the list of a full group reaches the peer
// whole through the service, and a value over the header limit fails the call at once instead of
// going out without it.
TEST_F(CallTest, AGroupsInviteeListGoesOutWholeOrTheCallFails)
{
    const auto ids = [](int count, int width) {
        QStringList list;
        for (int i = 1; i <= count; ++i)
            list.append(QString::number(100000 + i).rightJustified(width, QLatin1Char('9')));
        return list;
    };
    const struct
    {
        const char *what;
        QStringList invitees;
        bool sent;
    } cases[] = {
        { "13 members", ids(12, 6), true },
        { "30 members", ids(29, 6), true },
        { "85 members, where the list used to be cut", ids(84, 6), true },
        { "a full group", ids(99, 6), true },
        { "a full group of long ids", ids(99, 28), true },
        { "ids beyond any group", ids(99, 40), false },
    };
    peer->setAutoAnswer({ 486 });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray value = confcodec::encodeInviteUsers(c.invitees);
        EXPECT_EQ(std::size_t(value.size()) <= siplimits::kMaxHeaderValue, c.sent) << value.size();
        const QByteArray headers
            = confcodec::headerListJson(confcodec::roomCallHeaders(QStringLiteral("200001"), c.invitees));
        const std::size_t rung = peer->incoming().size();
        const std::size_t before = delegate.copy(delegate.states).size();
        const int result = sua->makeCall2("1002", headers.constData());
        if (!c.sent) {
            EXPECT_EQ(result, SUA_MAKE_CALL_FAILED);
            EXPECT_EQ(peer->incoming().size(), rung);
            ASSERT_TRUE(lineFree());
            continue;
        }
        ASSERT_EQ(result, SUA_SUCCESS);
        ASSERT_TRUE(delegate.waitStates(before + 1));
        const auto incoming = peer->incoming();
        ASSERT_EQ(incoming.size(), rung + 1);
        const auto &got = incoming.back().headers;
        const auto it = std::find_if(
            got.begin(), got.end(), [](const auto &h) { return h.first == "invite-users"; });
        ASSERT_NE(it, got.end());
        EXPECT_EQ(it->second, value.toStdString());
        ASSERT_TRUE(lineFree());
    }
}

// A call or a message that grows past the message limit in steps: each either reaches the peer or
// fails with an error its sender sees (at once, or as the service's answer when its hop pushes the
// message over), never written to the wire and lost there. Repeated text compresses to far less than
// a package, so only the decoded size can refuse it.
TEST_F(CallTest, MessagesAroundTheSizeLimitAreDeliveredOrRefused)
{
    // Headers of at most 1000 bytes each, size bytes of values in all.
    const auto padded = [](std::size_t size) {
        std::string json = R"({"hdr_list":[)";
        for (int i = 0; size > 0; ++i) {
            const std::size_t n = std::min<std::size_t>(size, 1000);
            json += (i ? "," : "") + std::string(R"({"Key":"X-Pad-)") + std::to_string(i) + R"(","Value":")"
                + std::string(n, 'a') + R"("})";
            size -= n;
        }
        return json + "]}";
    };
    peer->setAutoAnswer({ 486 });
    int delivered = 0;
    int refusedOnTheWay = 0;
    int refusedAtSender = 0;
    for (std::size_t pad = 6800; refusedAtSender < 2; pad += 16) {
        SCOPED_TRACE(pad);
        const std::size_t rung = peer->incoming().size();
        const std::size_t before = delegate.copy(delegate.states).size();
        const int result = sua->makeCall2("1002", padded(pad).c_str());
        if (result != SUA_SUCCESS) {
            EXPECT_EQ(result, SUA_MAKE_CALL_FAILED);
            ++refusedAtSender;
            continue;
        }
        ASSERT_TRUE(delegate.waitStates(before + 1)) << "the call was lost on the way";
        const int state = delegate.copy(delegate.states)[before];
        if (peer->incoming().size() > rung) {
            EXPECT_EQ(state, CALL_STATE_CALLEE_BUSY);
            ++delivered;
        } else {
            // The service's 513 (Message Too Large), a 5xx like any failure of the service.
            EXPECT_EQ(state, CALL_STATE_SERVER_BUSY);
            ++refusedOnTheWay;
        }
        ASSERT_TRUE(lineFree());
    }
    EXPECT_GT(delivered, 0);
    EXPECT_GT(refusedOnTheWay, 0);

    int messagesDelivered = 0;
    int messagesRefused = 0;
    for (std::size_t size = 7600; size <= siplimits::kMaxMessageBody + 16; size += 64) {
        SCOPED_TRACE(size);
        const std::string body(size, 'b');
        const std::size_t received = peer->messages().size();
        if (sua->sendMessage(body.c_str(), "1002") != SUA_SUCCESS) {
            ++messagesRefused;
            continue;
        }
        ASSERT_TRUE(testutil::waitUntil([&] {
            const auto all = delegate.copy(delegate.statuses);
            return std::any_of(all.begin(), all.end(), [&](const auto &s) { return s.body == body; });
        })) << "the message was lost on the way";
        const auto all = delegate.copy(delegate.statuses);
        const auto it = std::find_if(all.begin(), all.end(), [&](const auto &s) { return s.body == body; });
        if (it->status == 200) {
            EXPECT_EQ(peer->messages().size(), received + 1);
            ++messagesDelivered;
        } else {
            EXPECT_GE(it->status, 400);
        }
    }
    EXPECT_GT(messagesDelivered, 0);
    EXPECT_GT(messagesRefused, 0);
}

TEST_F(CallTest, ReceivedMessagesPassOnlyFromTheServiceARoomOrTheCallPeer)
{
    auto delivered = [&](std::size_t n) {
        return testutil::waitUntil([&] { return delegate.copy(delegate.messages).size() >= n; });
    };
    ASSERT_TRUE(service.router.sendMessage("1001", "from-service"));
    ASSERT_TRUE(delivered(1));
    ASSERT_TRUE(peer->sendMessage("1001", "from-a-stranger"));
    RawSipPeer room("meet_77", service.port);
    ASSERT_TRUE(room.registerNow());
    ASSERT_TRUE(room.sendMessage("1001", "from-a-room"));
    ASSERT_TRUE(delivered(2));
    ASSERT_TRUE(service.router.sendMessage("1001", ""));
    ASSERT_TRUE(delivered(3));

    connectIncoming();
    ASSERT_TRUE(peer->sendMessage("1001", "from-the-peer"));
    ASSERT_TRUE(delivered(4));
    EXPECT_EQ(delegate.copy(delegate.messages),
        (std::vector<std::string> { "from-service", "from-a-room", "", "from-the-peer" }));
    EXPECT_FALSE(service.router.sendMessage("1003", "offline"));
}

TEST_F(CallTest, HangUpAfterTheConnectionIsReplacedOrLostEndsTheCallAndFreesTheLine)
{
    // The call's own connection is gone either way; the hang-up goes on the account's new connection
    // when there is one and ends the call here when there is none.
    const struct
    {
        const char *what;
        bool networkChange;
    } cases[] = { { "network change", true }, { "keep-alive loss", false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sua->isUserRegistered());
        connectIncoming();
        const std::size_t registers = service.registers();
        if (c.networkChange) {
            sua->onIPchanged(NetworkFlagWifi);
            ASSERT_TRUE(service.waitForRegisters(registers + 1));
            ASSERT_TRUE(testutil::waitUntil([&] { return sua->isUserRegistered(); }));
        } else {
            {
                PjsuaLockGuard guard;
                auto tp = pjsua_acc_transport(sua->accountState().accId);
                ASSERT_NE(tp, nullptr);
                tp->shutdown(PJ_ETIMEDOUT); // as the keep-alive answer watch does
            }
            ASSERT_TRUE(testutil::waitUntil([&] { return !sua->isUserRegistered(); }));
        }
        const int requests = service.server.requestsSeen();
        ASSERT_EQ(sua->endCall(), SUA_SUCCESS);
        EXPECT_TRUE(lineFree());
        EXPECT_EQ(sua->accountState().busy, 0);
        EXPECT_EQ(pjsua_call_get_count(), 0u); // the call's audio went with it
        if (c.networkChange) // the BYE went to the service on the new connection
            EXPECT_TRUE(testutil::waitUntil([&] { return service.server.requestsSeen() > requests; }));
        // The peer's side is the service's to end (it may have done so when the old connection closed).
        peer->hangup();
        ASSERT_TRUE(peer->waitForState(PJSIP_INV_STATE_DISCONNECTED));
    }
}

namespace {

std::mutex g_interruptionsMutex;
std::vector<int> g_interruptions;
int recordInterruption(int state)
{
    std::lock_guard guard(g_interruptionsMutex);
    g_interruptions.push_back(state);
    return 0;
}
std::vector<int> takeInterruptions()
{
    std::lock_guard guard(g_interruptionsMutex);
    return std::exchange(g_interruptions, {});
}

} // namespace

TEST_F(CallTest, ConnectingResetsTheVoiceAndPausesTheDeviceAroundTheCallersVibration)
{
    // The process-wide hooks are put back however the test ends.
    struct RestoreHooks
    {
        pjmedia_aud_session_hooks saved = pjmedia_aud_get_session_hooks();
        ~RestoreHooks() { pjmedia_aud_set_session_hooks(saved); }
    } restore;
    auto hooks = restore.saved;
    hooks.interruption = recordInterruption;
    pjmedia_aud_set_session_hooks(hooks);
    takeInterruptions();

    // Outgoing, ringing, then answered: the caller's device pauses for the vibration.
    peer->setAutoAnswer({ 180 });
    ASSERT_EQ(sua->makeCall("1002"), SUA_SUCCESS);
    ASSERT_TRUE(delegate.waitStates(1));
    sua->changeVoice(3);
    ASSERT_EQ(peer->answer(200), PJ_SUCCESS);
    ASSERT_TRUE(delegate.waitStates(2));
    EXPECT_EQ(sua->getCurrentVoiceChangeType(), 0);
    EXPECT_EQ(takeInterruptions(), (std::vector<int> { 1, 0 }));
    ASSERT_EQ(sua->endCall(), SUA_SUCCESS);
    ASSERT_TRUE(lineFree());

    // An answered incoming call starts with the natural voice too, and nothing vibrates.
    sua->changeVoice(2);
    peer->setAutoAnswer({});
    connectIncoming();
    EXPECT_EQ(sua->getCurrentVoiceChangeType(), 0);
    EXPECT_EQ(takeInterruptions(), std::vector<int> {});
}

namespace {

// The first call of a stack while its media library is still loading: the load is held back, so any
// signalling step that waited for it would never come. Every step of either direction must still go
// out, the call's stream must start once the load is let go, and the load must not run under the
// stack's lock.
class FirstCallTest : public CallTest, public ::testing::WithParamInterface<bool /* incoming */>
{
protected:
    void SetUp() override
    {
        // Before the stack exists: a preparation an earlier test asked for cannot make this one's factory.
        pjmedia_endpt_hold_preparation_for_testing(true);
        CallTest::SetUp();
        pjmedia_endpt_set_load_observer_for_testing([this] {
            std::lock_guard guard(m_mutex);
            m_loadsUnderStackLock.push_back(pjsua_global_lock().isHeldByCurrentThread());
        });
    }
    void TearDown() override
    {
        pjmedia_endpt_hold_preparation_for_testing(false);
        CallTest::TearDown();
        pjmedia_endpt_set_load_observer_for_testing(nullptr);
    }
    std::vector<bool> loadsUnderStackLock()
    {
        std::lock_guard guard(m_mutex);
        return m_loadsUnderStackLock;
    }
    pjsua_stream_stat streamStat()
    {
        pjsua_stream_stat stat;
        const int id = sua->accountState().processingCallId;
        if (id < 0 || pjsua_call_get_stream_stat(id, &stat) != PJ_SUCCESS)
            return {};
        return stat;
    }

private:
    std::mutex m_mutex;
    std::vector<bool> m_loadsUnderStackLock;
};

} // namespace

TEST_P(FirstCallTest, SignallingGoesOnWhileTheMediaLoadsAndTheStreamStartsWhenItIsThere)
{
    const bool incoming = GetParam();
    ASSERT_FALSE(pjmedia_endpt_ready());
    const int ringback = sua_notice_player_id("ringback");
    if (incoming) {
        peer->call("1001");
        ASSERT_TRUE(testutil::waitUntil([&] { return !delegate.copy(delegate.incoming).empty(); }));
        ASSERT_EQ(sua->answerCall(200), SUA_SUCCESS);
        ASSERT_TRUE(peer->waitForState(PJSIP_INV_STATE_CONFIRMED));
        ASSERT_TRUE(delegate.waitStates(1));
        EXPECT_EQ(peer->states(),
            (std::vector<int> { PJSIP_INV_STATE_CALLING, PJSIP_INV_STATE_EARLY, PJSIP_INV_STATE_CONNECTING,
                PJSIP_INV_STATE_CONFIRMED }));
    } else {
        peer->setAutoAnswer({ 180 });
        ASSERT_EQ(sua->makeCall("1002"), SUA_SUCCESS);
        ASSERT_TRUE(delegate.waitStates(1));
        // The ringback is wanted before the library is there: it waits for it too.
        ASSERT_GE(ringback, 0);
        EXPECT_EQ(pjsua_player_output(ringback), "");
        ASSERT_EQ(peer->answer(200), PJ_SUCCESS);
        ASSERT_TRUE(delegate.waitStates(2));
        EXPECT_EQ(
            delegate.copy(delegate.states), (std::vector<int> { CALL_STATE_RINGING, CALL_STATE_BUILT }));
    }
    // The whole set-up went out with the load still held back: nothing of it waited for the media. The
    // negotiated start is kept for the stream (its codec is known) while the stream cannot run.
    EXPECT_FALSE(pjmedia_endpt_ready());
    EXPECT_TRUE(loadsUnderStackLock().empty());
    ASSERT_TRUE(testutil::waitUntil([&] { return streamStat().payload_type >= 0; }));
    const pjsua_stream_stat waiting = streamStat();
    EXPECT_FALSE(waiting.running);
    EXPECT_FALSE(pjmedia_endpt_ready());

    pjmedia_endpt_hold_preparation_for_testing(false);
    ASSERT_TRUE(testutil::waitUntil([&] { return streamStat().running; }));
    EXPECT_EQ(streamStat().payload_type, waiting.payload_type);
    EXPECT_TRUE(pjmedia_endpt_ready());
    EXPECT_EQ(loadsUnderStackLock(), std::vector<bool> { false });
    // A later call finds the endpoint ready and loads nothing more.
    ASSERT_EQ(sua->endCall(), SUA_SUCCESS);
    ASSERT_TRUE(lineFree());
    connectIncoming();
    EXPECT_TRUE(testutil::waitUntil([&] { return streamStat().running; }));
    EXPECT_EQ(loadsUnderStackLock(), std::vector<bool> { false });
}

INSTANTIATE_TEST_SUITE_P(BothDirections, FirstCallTest, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Incoming" : "Outgoing"; });
