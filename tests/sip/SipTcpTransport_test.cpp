// The TCP transport against the service's framed SIP front over real loopback TCP, with the
// transport's timers on a manual clock: requests and answers through oSIP2 transactions on both sides,
// the 80-second keep-alive cadence, the answer watch and the disconnect report. Then against a peer that
// stops reading: sends that never wait, the queue behind them, and its bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "service/sip/SipFrontServer.h"
#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjlib/sock_io.h"
#include "sip/stack/pjsip/SipDigest.h"
#include "sip/stack/pjsip/SipTcpTransport.h"
#include "sip/stack/pjsua-lib/pjsua_lock.h"
#include "support/TestUtil.h"
#include "tests/sip/RawFramedPeer.h"

namespace {

std::mutex g_logMutex;
std::string g_log;
void captureLog(int, const char *data, int len)
{
    std::lock_guard guard(g_logMutex);
    g_log.append(data, std::size_t(len));
}
bool logged(const std::string &text)
{
    std::lock_guard guard(g_logMutex);
    return g_log.find(text) != std::string::npos;
}

class TransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pj_log_set_level(5);
        pj_log_set_log_func(captureLog);
        sock_compress_lock_create();
        ASSERT_NE(server.listen(0), 0);
        endpoint = std::make_unique<SipEndpoint>(SipEndpoint::Options{"ua", &clock, &pjsua_global_lock()});
        ASSERT_TRUE(endpoint->start());
        tp = SipTcpTransport::create(*endpoint);
        tp->setStateCallback([this](SipTcpTransport &, SipTcpTransport::State state, pj_status_t reason) {
            if (state == SipTcpTransport::State::Disconnected) {
                disconnectReason = reason;
                disconnects++;
            }
        });
        endpoint->setSender([this](SipEndpoint::Route, osip_transaction_t *, osip_message_t *msg) {
            return tp->sendMessage(msg) == PJ_SUCCESS ? 0 : -1;
        });
        endpoint->setMessageHandler([this](int type, osip_transaction_t *, osip_message_t *msg) {
            if (type >= OSIP_NICT_STATUS_1XX_RECEIVED && type <= OSIP_NICT_STATUS_6XX_RECEIVED)
                lastStatus = osip_message_get_status_code(msg);
        });
        ASSERT_EQ(tp->connect("127.0.0.1", server.port()), PJ_SUCCESS);
        ASSERT_TRUE(testutil::waitUntil([&] { return server.connections().size() == 1; }));
        connectedAt = clock.nowMs();
    }
    void TearDown() override
    {
        endpoint->stop();
        tp.reset();
        server.close();
        sock_compress_lock_destroy();
        pj_log_set_log_func(nullptr);
    }

    std::int64_t seconds() const { return (clock.nowMs() - connectedAt) / 1000; }
    std::int64_t kaResponseDelay()
    {
        PjsuaLockGuard guard;
        return tp->kaResponseDelayMs();
    }

    // Moves the clock on a second at a time. With an answering server, each keep-alive's answer is
    // awaited before time moves on, so the answer lands in the same second as on a quick network.
    void step(int count, bool awaitAnswers = true)
    {
        for (int i = 0; i < count; ++i) {
            const int before = tp->keepAlivesSent();
            ASSERT_TRUE(endpoint->advanceClockForTesting(1000));
            if (tp->keepAlivesSent() != before) {
                keepAliveTimes.push_back(seconds());
                if (awaitAnswers) {
                    ASSERT_TRUE(testutil::waitUntil([&] { return kaResponseDelay() != 0; }));
                }
            }
        }
    }

    void sendRequest(const char *method, int cseq)
    {
        osip_message_t *msg = nullptr;
        osip_message_init(&msg);
        osip_message_set_method(msg, osip_strdup(method));
        osip_message_set_version(msg, osip_strdup("SIP/2.0"));
        osip_uri_t *uri = nullptr;
        osip_uri_init(&uri);
        osip_uri_parse(uri, "sip:voxlin.test;transport=tcp");
        osip_message_set_uri(msg, uri);
        const std::string via = "SIP/2.0/TCP 127.0.0.1:" + std::to_string(tp->localPort())
            + ";rport;branch=z9hG4bKt" + std::to_string(cseq);
        osip_message_set_via(msg, via.c_str());
        osip_message_set_from(msg, "<sip:1001@voxlin.test>;tag=ua1");
        osip_message_set_to(msg, "<sip:1001@voxlin.test>");
        osip_message_set_call_id(msg, "call-1@127.0.0.1");
        osip_message_set_cseq(msg, (std::to_string(cseq) + " " + method).c_str());
        osip_message_set_contact(msg, "<sip:1001@127.0.0.1;transport=tcp>");
        osip_message_set_max_forwards(msg, "70");
        osip_message_set_header(msg, "NetState", "1");
        osip_message_set_content_length(msg, "0");
        PjsuaLockGuard guard;
        ASSERT_NE(endpoint->sendRequest(msg), nullptr);
    }

    void stepUntilFirstKeepAlive(bool awaitAnswer)
    {
        while (keepAliveTimes.empty() && seconds() < 100)
            step(1, awaitAnswer);
        ASSERT_FALSE(keepAliveTimes.empty());
    }

    SipFrontServer server;
    ManualStackClock clock;
    std::unique_ptr<SipEndpoint> endpoint;
    std::shared_ptr<SipTcpTransport> tp;
    std::int64_t connectedAt = 0;
    std::vector<std::int64_t> keepAliveTimes;
    std::atomic<int> lastStatus{0};
    std::atomic<int> disconnects{0};
    std::atomic<pj_status_t> disconnectReason{PJ_SUCCESS};
};

} // namespace

TEST_F(TransportTest, RequestsAreAnsweredOverTheFramedConnection)
{
    for (const char *method : {"REGISTER", "OPTIONS"}) {
        lastStatus = 0;
        sendRequest(method, method[0] == 'R' ? 1 : 2);
        EXPECT_TRUE(testutil::waitUntil([&] { return lastStatus == 200; })) << method;
    }
    EXPECT_EQ(server.requestsSeen(), 2);
}

TEST_F(TransportTest, KeepAlivesGoOut80To82SecondsApartQuietOrBusy)
{
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "quiet");
        keepAliveTimes.clear();
        const std::int64_t start = seconds();
        for (int s = 0; s < 250; s += 5) {
            if (busy) {
                lastStatus = 0;
                sendRequest("OPTIONS", 10 + s);
                ASSERT_TRUE(testutil::waitUntil([&] { return lastStatus == 200; }));
            }
            step(5);
        }
        ASSERT_GE(keepAliveTimes.size(), 2u);
        if (!busy) {
            EXPECT_GE(keepAliveTimes.front() - start, 80);
        }
        for (std::size_t i = 1; i < keepAliveTimes.size(); ++i) {
            EXPECT_GE(keepAliveTimes[i] - keepAliveTimes[i - 1], 80);
            EXPECT_LE(keepAliveTimes[i] - keepAliveTimes[i - 1], 82);
        }
    }
    EXPECT_TRUE(testutil::waitUntil([&] { return server.keepAlivesSeen() == tp->keepAlivesSent(); }));
    EXPECT_TRUE(logged("Keep-alive response recieved after"));
    EXPECT_EQ(disconnects, 0);
}

TEST_F(TransportTest, SendKaNowSendsAtTheNextTickOnceTheWatchHasEnded)
{
    stepUntilFirstKeepAlive(true);
    step(2); // the answer watch sees the answer and ends
    pjsip_tcp_send_ka_now();
    step(2);
    ASSERT_EQ(keepAliveTimes.size(), 2u);
    EXPECT_LE(keepAliveTimes[1] - keepAliveTimes[0], 4);
    EXPECT_FALSE(pjsip_tcp_ka_now_requested());
}

TEST_F(TransportTest, SendKaNowWaitsWhileAnAnswerIsStillWatched)
{
    pjsip_tcp_set_ka_timeout(16);
    server.setSilent(true);
    stepUntilFirstKeepAlive(false);
    pjsip_tcp_send_ka_now();
    step(6, false);
    EXPECT_EQ(keepAliveTimes.size(), 1u);
    EXPECT_TRUE(pjsip_tcp_ka_now_requested());

    // Any data counts as the answer; the postponed keep-alive then goes out.
    ASSERT_TRUE(server.sendText(server.connections().front(), "\r\n"));
    ASSERT_TRUE(testutil::waitUntil([&] { return kaResponseDelay() != 0; }));
    step(4, false);
    EXPECT_EQ(keepAliveTimes.size(), 2u);
    EXPECT_FALSE(pjsip_tcp_ka_now_requested());
}

TEST_F(TransportTest, UnansweredKeepAliveShutsDownAtTheFirstCheckPastTheTimeout)
{
    const struct
    {
        int timeout;
        int shutdownAt; // seconds after the keep-alive; checks run every 2 s
    } cases[] = {{7, 8}, {16, 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.timeout);
        // Each case on a fresh connection.
        if (tp->state() != SipTcpTransport::State::Connected) {
            tp = SipTcpTransport::create(*endpoint);
            tp->setStateCallback([this](SipTcpTransport &, SipTcpTransport::State state, pj_status_t reason) {
                if (state == SipTcpTransport::State::Disconnected) {
                    disconnectReason = reason;
                    disconnects++;
                }
            });
            ASSERT_EQ(tp->connect("127.0.0.1", server.port()), PJ_SUCCESS);
            connectedAt = clock.nowMs();
            keepAliveTimes.clear();
        }
        const int disconnectsBefore = disconnects;
        pjsip_tcp_set_ka_timeout(c.timeout);
        server.setSilent(true);
        stepUntilFirstKeepAlive(false);
        const std::int64_t sentAt = keepAliveTimes.front();
        while (tp->closeReason() == PJ_SUCCESS && seconds() - sentAt < 30)
            step(1, false);
        EXPECT_EQ(seconds() - sentAt, c.shutdownAt);
        ASSERT_TRUE(testutil::waitUntil([&] { return disconnects == disconnectsBefore + 1; }));
        EXPECT_EQ(disconnectReason, PJ_ETIMEDOUT);
        EXPECT_EQ(tp->state(), SipTcpTransport::State::Disconnected);
    }
    EXPECT_TRUE(logged("Waiting for keep-alive response time-out"));
    EXPECT_TRUE(testutil::waitUntil([&] { return server.connections().empty(); }));
}

TEST_F(TransportTest, DataBetweenKeepAliveAndTimeoutEndsTheWatch)
{
    pjsip_tcp_set_ka_timeout(7);
    server.setSilent(true);
    stepUntilFirstKeepAlive(false);
    step(3, false);
    const std::string message = "MESSAGE sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.1;branch=z9hG4bKs1\r\n"
                                "From: <sip:sys@voxlin.test>;tag=s1\r\nTo: <sip:1001@voxlin.test>\r\n"
                                "Call-ID: m1\r\nCSeq: 1 MESSAGE\r\nContent-Length: 2\r\n\r\nhi";
    ASSERT_TRUE(server.sendText(server.connections().front(), message));
    ASSERT_TRUE(testutil::waitUntil([&] { return kaResponseDelay() != 0; }));
    step(20, false);
    EXPECT_EQ(tp->state(), SipTcpTransport::State::Connected);
    EXPECT_EQ(tp->closeReason(), PJ_SUCCESS);
    EXPECT_TRUE(logged("TCP on_data_read called at"));
}

TEST_F(TransportTest, ConnectionLossIsReportedOnce)
{
    ASSERT_TRUE(server.dropConnection(server.connections().front()));
    ASSERT_TRUE(testutil::waitUntil([&] { return disconnects == 1; }));
    EXPECT_EQ(disconnectReason, PJ_EEOF);
    EXPECT_EQ(tp->send("x", 1), PJ_EINVALIDOP);
    step(100, false);
    EXPECT_EQ(tp->keepAlivesSent(), 0);
    EXPECT_EQ(disconnects, 1);
}

TEST_F(TransportTest, ShutdownClosesTheConnectionWithItsReason)
{
    tp->shutdown(PJ_ECANCELLED);
    ASSERT_TRUE(testutil::waitUntil([&] { return disconnects == 1; }));
    EXPECT_EQ(disconnectReason, PJ_ECANCELLED);
    EXPECT_TRUE(logged("shutdown socket: "));
    EXPECT_TRUE(testutil::waitUntil([&] { return server.connections().empty(); }));
}

namespace {

// The transport connected to a peer that reads only when the test says so. Its receive buffer is
// small, so the kernel's buffers on the way fill after a few hundred kilobytes.
class StalledPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pj_log_set_level(5);
        pj_log_set_log_func(captureLog);
        sock_compress_lock_create();
        endpoint = std::make_unique<SipEndpoint>(SipEndpoint::Options{"ua", &clock, &pjsua_global_lock()});
        ASSERT_TRUE(endpoint->start());
        connect();
    }
    void TearDown() override
    {
        endpoint->stop();
        tp.reset();
        peer.reset();
        sock_compress_lock_destroy();
        pj_log_set_log_func(nullptr);
    }
    void connect()
    {
        std::uint16_t port = 0;
        peer = RawFramedPeer::listen(&port, 4096);
        ASSERT_TRUE(peer);
        tp = SipTcpTransport::create(*endpoint);
        tp->setStateCallback([this](SipTcpTransport &, SipTcpTransport::State state, pj_status_t reason) {
            if (state == SipTcpTransport::State::Disconnected) {
                disconnectReason = reason;
                disconnects++;
            }
        });
        ASSERT_EQ(tp->connect("127.0.0.1", port), PJ_SUCCESS);
        ASSERT_TRUE(peer->accept());
    }

    // A numbered MESSAGE whose body hardly deflates, so each package is about 2 KB on the wire.
    static std::string message(int n)
    {
        const std::string body = SipDigest::randomHex(2000);
        return "MESSAGE sip:1002@voxlin.test SIP/2.0\r\nCall-ID: m" + std::to_string(n)
            + "\r\nCSeq: 1 MESSAGE\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    // Sends from a thread of its own holding the global lock, as the GUI thread's timers do. The
    // wait is only a guard against a hang: what counts is the result, which a send that waited for
    // a peer that reads nothing could not have.
    pj_status_t sendElsewhere(const std::string &text)
    {
        auto done = std::async(std::launch::async, [&] {
            PjsuaLockGuard guard;
            return tp->send(text.data(), text.size());
        });
        EXPECT_EQ(done.wait_for(std::chrono::milliseconds(testutil::kWaitMs)), std::future_status::ready);
        return done.get();
    }
    std::size_t queued()
    {
        PjsuaLockGuard guard;
        return tp->queuedBytes();
    }
    // Sends numbered messages until the socket takes no more and one has to wait in the queue;
    // returns how many were sent.
    int fillKernelBuffers()
    {
        int sent = 0;
        while (queued() == 0 && sent < 5000) {
            const std::string text = message(sent++);
            EXPECT_EQ(tp->send(text.data(), text.size()), PJ_SUCCESS);
        }
        EXPECT_GT(queued(), 0u);
        return sent;
    }

    ManualStackClock clock;
    std::unique_ptr<SipEndpoint> endpoint;
    std::unique_ptr<RawFramedPeer> peer;
    std::shared_ptr<SipTcpTransport> tp;
    std::atomic<int> disconnects{0};
    std::atomic<pj_status_t> disconnectReason{PJ_SUCCESS};
};

} // namespace

TEST_F(StalledPeerTest, SendsReturnAtOnceAndTheQueueReachesThePeerInOrderOnceItReads)
{
    const int filled = fillKernelBuffers();
    // Nothing read yet and no room in the socket: sends and a keep-alive still return at once.
    const std::size_t before = queued();
    constexpr int kMore = 5;
    for (int i = 0; i < kMore; ++i)
        ASSERT_EQ(sendElsewhere(message(filled + i)), PJ_SUCCESS);
    pjsip_tcp_send_ka_now();
    ASSERT_TRUE(endpoint->advanceClockForTesting(SipTcpTransport::kKeepAliveTickMs));
    EXPECT_EQ(tp->keepAlivesSent(), 1);
    EXPECT_GT(queued(), before);
    EXPECT_EQ(tp->state(), SipTcpTransport::State::Connected);

    for (int i = 0; i < filled + kMore; ++i) {
        const auto received = peer->next();
        ASSERT_TRUE(received) << i;
        ASSERT_EQ(RawFramedPeer::headerOf(*received, "call-id"), "m" + std::to_string(i));
    }
    EXPECT_TRUE(testutil::waitUntil([&] { return queued() == 0; }));
    EXPECT_EQ(tp->closeReason(), PJ_SUCCESS);
    EXPECT_EQ(disconnects, 0);
}

// A peer that stops reading ends the connection as a failed send did when it waited: after the stall
// time with nothing taken, or as soon as the queue would pass its bound.
TEST_F(StalledPeerTest, APeerThatNeverReadsIsDisconnectedAsAFailedSend)
{
    for (const bool overflow : {false, true}) {
        SCOPED_TRACE(overflow ? "queue bound" : "stall time");
        if (tp->state() != SipTcpTransport::State::Connected) {
            connect();
            disconnects = 0;
        }
        int sent = fillKernelBuffers();
        if (overflow) {
            pj_status_t status = PJ_SUCCESS;
            while (sent < 5000 && (status = sendElsewhere(message(sent))) == PJ_SUCCESS) {
                ++sent;
                ASSERT_LE(queued(), SipTcpTransport::kMaxQueuedBytes);
            }
            EXPECT_EQ(status, PJ_EWOULDBLOCK);
        } else {
            ASSERT_TRUE(endpoint->advanceClockForTesting(SipTcpTransport::kSendStallMs - 1));
            EXPECT_EQ(tp->closeReason(), PJ_SUCCESS);
            ASSERT_TRUE(endpoint->advanceClockForTesting(1));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return disconnects == 1; }));
        EXPECT_EQ(disconnectReason, PJ_EWOULDBLOCK);
        EXPECT_EQ(queued(), 0u);
        EXPECT_EQ(tp->send("x", 1), PJ_EINVALIDOP);
    }
    EXPECT_TRUE(logged("TCP send failed: "));
}
