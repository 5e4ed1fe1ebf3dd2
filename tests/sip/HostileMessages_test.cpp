// Malformed and unusual SIP messages, each with the answer RFC 3261 gives it, sent byte for byte over
// a real framed connection to the service and to the app's user agent. After every message a plain
// OPTIONS follows on the same connection: its answer shows that nothing the bad message did spilled
// over onto the next one, and that a message meant to go unanswered got no answer before it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "sip/stack/pjlib/sip_limits.h"
#include "sip/stack/pjsua-lib/pjsua.h"
#include "tests/sip/RawFramedPeer.h"
#include "tests/sip/RawSipPeer.h"
#include "tests/sip/RegistrarFixture.h"

namespace {

using Headers = std::vector<std::string>;

// Auto: a Content-Length that fits the body; Given: the headers bring their own; Unended: no blank
// line after the headers either.
enum class Length { Auto, None, Given, Unended };
// Package: one package, as every sender frames; Plain: unframed, as a peer that does not frame;
// PastTheLimit: one package that decodes past the message limit, which no sender keeping it writes.
enum class Wire { Package, Plain, PastTheLimit };

struct Row
{
    const char *name;
    std::string startLine;
    Headers headers;
    std::string body;
    Length length;
    int service; // the first answer's status; 0: no answer at all
    int app;
    Wire wire = Wire::Package;
    // Extension headers pad the header block to this many bytes of text in all (0: none).
    std::size_t paddedTo = 0;
};

const std::string kSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                         "m=audio 42000 RTP/AVP 102\r\na=rtpmap:102 silk/16000\r\n";

Headers core(const std::string &method)
{
    return { "Via: SIP/2.0/TCP 127.0.0.1:9;branch=z9hG4bK{br}", "From: <sip:{from}@127.0.0.1>;tag=f{br}",
        "To: <sip:{to}@127.0.0.1>", "Call-ID: {cid}", "CSeq: 1 " + method, "Max-Forwards: 70" };
}
Headers with(Headers h, const Headers &more)
{
    h.insert(h.end(), more.begin(), more.end());
    return h;
}
Headers without(Headers h, const std::string &prefix)
{
    std::erase_if(h, [&](const std::string &line) { return line.rfind(prefix, 0) == 0; });
    return h;
}
Headers replaced(Headers h, const std::string &prefix, const std::string &line)
{
    for (std::string &l : h) {
        if (l.rfind(prefix, 0) == 0)
            l = line;
    }
    return h;
}

std::vector<Row> rows()
{
    const std::string options = "OPTIONS sip:{to}@127.0.0.1 SIP/2.0";
    const std::string invite = "INVITE sip:{to}@127.0.0.1 SIP/2.0";
    const std::string nul(1, '\0');
    return {
        { "a well-formed OPTIONS", options, core("OPTIONS"), "", Length::Auto, 200, 200 },
        // A package delimits its message: without Content-Length the rest of it is the body. A stream
        // has nothing else to go by.
        { "no Content-Length", options, core("OPTIONS"), "", Length::None, 200, 200 },
        { "no Content-Length, a text body in the package", invite,
            with(core("INVITE"), { "Content-Type: text/plain" }), "hello", Length::None, 415, 415 },
        { "no Content-Length, unframed", options, core("OPTIONS"), "", Length::None, 400, 400, Wire::Plain },
        // The limit bounds what the sender wrote: the Content-Length written in on receipt is not its.
        { "no Content-Length, a package at the limit", options, core("OPTIONS"), "", Length::None, 200, 200,
            Wire::Package, siplimits::kMaxMessage },
        { "no Content-Length, a package one under the limit", options, core("OPTIONS"), "", Length::None, 200,
            200, Wire::Package, siplimits::kMaxMessage - 1 },
        // Over the limit the rest of the message is lost, but its header block still gets the answer.
        { "a package that decodes one past the limit", options, core("OPTIONS"), "", Length::None, 513, 513,
            Wire::PastTheLimit, siplimits::kMaxMessage + 1 },
        { "a package that decodes far past the limit", options,
            with(core("OPTIONS"), { "Content-Type: text/plain" }), "b", Length::Auto, 513, 513,
            Wire::PastTheLimit, 3 * siplimits::kMaxMessage },
        { "two Content-Length headers", options, with(core("OPTIONS"), { "Content-Length: 0" }), "",
            Length::Auto, 400, 400 },
        { "Content-Length beyond the body", options, with(core("OPTIONS"), { "Content-Length: 40" }), "abc",
            Length::Given, 400, 400 },
        { "a header line without a colon", options, with(core("OPTIONS"), { "Bad Header Line" }), "",
            Length::Auto, 400, 400 },
        { "a NUL outside quotes", options, with(core("OPTIONS"), { "Subject: a" + nul + "b" }), "",
            Length::Auto, 400, 400 },
        { "two From headers", options, with(core("OPTIONS"), { "From: <sip:x@127.0.0.1>;tag=2" }), "",
            Length::Auto, 400, 400 },
        { "two Call-ID headers", options, with(core("OPTIONS"), { "i: other" }), "", Length::Auto, 400, 400 },
        // A peer of RFC 2543 sends none; the request is served (and forwarded with a fresh count).
        { "no Max-Forwards", options, without(core("OPTIONS"), "Max-Forwards"), "", Length::Auto, 200, 200 },
        { "an INVITE without Max-Forwards", invite,
            with(without(core("INVITE"), "Max-Forwards"), { "Content-Type: text/plain" }), "hello",
            Length::Auto, 415, 415 },
        // Within one package the bytes after the announced body belong to no message: dropped.
        { "bytes after the body", options, with(core("OPTIONS"), { "Content-Length: 3" }),
            "abcOPTIONS sip:x@127.0.0.1 SIP/2.0\r\n", Length::Given, 200, 200 },
        { "no Call-ID: no answer can be built", options, without(core("OPTIONS"), "Call-ID"), "",
            Length::Auto, 0, 0 },
        { "Expires beyond 2^32-1", "REGISTER sip:127.0.0.1 SIP/2.0",
            with(core("REGISTER"), { "Contact: <sip:{from}@127.0.0.1>", "Expires: 99999999999" }), "",
            Length::Auto, 400, 400 },
        { "CSeq beyond 2^31", options, replaced(core("OPTIONS"), "CSeq", "CSeq: 4294967297 OPTIONS"), "",
            Length::Auto, 400, 400 },
        { "CSeq of another method", options, replaced(core("OPTIONS"), "CSeq", "CSeq: 1 INFO"), "",
            Length::Auto, 400, 400 },
        { "Max-Forwards beyond 255", options, replaced(core("OPTIONS"), "Max-Forwards", "Max-Forwards: 256"),
            "", Length::Auto, 400, 400 },
        { "SIP/3.0", "OPTIONS sip:{to}@127.0.0.1 SIP/3.0", core("OPTIONS"), "", Length::Auto, 505, 505 },
        { "a mailto Request-URI", "OPTIONS mailto:{to}@127.0.0.1 SIP/2.0", core("OPTIONS"), "", Length::Auto,
            416, 416 },
        { "a '.' in the Request-URI scheme", "OPTIONS x.y:{to}@127.0.0.1 SIP/2.0", core("OPTIONS"), "",
            Length::Auto, 416, 416 },
        { "a Request-URI in angle brackets", "OPTIONS <sip:{to}@127.0.0.1> SIP/2.0", core("OPTIONS"), "",
            Length::Auto, 400, 400 },
        { "a Request-URI with a '>' after the host", "OPTIONS sip:{to}@127.0.0.1> SIP/2.0", core("OPTIONS"),
            "", Length::Auto, 400, 400 },
        { "an INVITE whose Request-URI carries headers", "INVITE sip:{to}@127.0.0.1?Subject=hi SIP/2.0",
            with(core("INVITE"), { "Contact: <sip:{from}@127.0.0.1>", "Content-Type: application/sdp" }),
            kSdp, Length::Auto, 400, 400 },
        { "Require of an unknown extension", options, with(core("OPTIONS"), { "Require: 100rel" }), "",
            Length::Auto, 420, 420 },
        { "Proxy-Require of an unknown extension", options, with(core("OPTIONS"), { "Proxy-Require: foo" }),
            "", Length::Auto, 420, 200 },
        // The service only forwards these: the callee's 415 and 406 come back through it.
        { "an INVITE with a text body", invite, with(core("INVITE"), { "Content-Type: text/plain" }), "hello",
            Length::Auto, 415, 415 },
        { "an INVITE that accepts no SDP", invite,
            with(core("INVITE"), { "Content-Type: application/sdp", "Accept: text/plain" }), kSdp,
            Length::Auto, 406, 406 },
        { "a MESSAGE with no hop left", "MESSAGE sip:{to}@127.0.0.1 SIP/2.0",
            with(
                replaced(core("MESSAGE"), "Max-Forwards", "Max-Forwards: 0"), { "Content-Type: text/plain" }),
            "hi", Length::Auto, 483, 200 },
        { "a quoted NUL in the display name", options,
            replaced(core("OPTIONS"), "From", "From: \"a\\" + nul + "b\" <sip:{from}@127.0.0.1>;tag=f{br}"),
            "", Length::Auto, 400, 400 },
        // A quoted pair may not escape a line break: no answer can echo that Via, so none is sent.
        { "a quoted line break in the Via", options,
            replaced(core("OPTIONS"), "Via", "Via: SIP/2.0/TCP 127.0.0.1:9;branch=z9hG4bK{br};x=\"a\\\nb\""),
            "", Length::Auto, 0, 0 },
        { "a quoted carriage return in the From", options,
            replaced(core("OPTIONS"), "From", "From: \"a\\\rb\" <sip:{from}@127.0.0.1>;tag=f{br}"), "",
            Length::Auto, 0, 0 },
        { "a '.' in a Contact URI scheme", options,
            with(core("OPTIONS"), { "Contact: <x.y:{from}@127.0.0.1>" }), "", Length::Auto, 400, 400 },
        { "a response with status 999", "SIP/2.0 999 Odd", core("OPTIONS"), "", Length::Auto, 0, 0 },
        { "an ACK with a bad header line", "ACK sip:{to}@127.0.0.1 SIP/2.0",
            with(without(core("ACK"), "Max-Forwards"), { "Bad Header Line" }), "", Length::Auto, 0, 0 },
        { "a header block that never ends", options, core("OPTIONS"), "", Length::Unended, 0, 0 },
        { "bytes that are not SIP", "\x01\x02\x03 not SIP at all", {}, "", Length::Unended, 0, 0 },
        // The size limits every sender keeps to, kept by the receivers too.
        { "a header value at the limit", options,
            with(core("OPTIONS"), { "Subject: " + std::string(siplimits::kMaxHeaderValue, 'a') }), "",
            Length::Auto, 200, 200 },
        { "a header value over the limit", options,
            with(core("OPTIONS"), { "Subject: " + std::string(siplimits::kMaxHeaderValue + 1, 'a') }), "",
            Length::Auto, 400, 400 },
        { "a message over the limit, unframed", options, with(core("OPTIONS"), { "Content-Type: text/plain" }),
            std::string(siplimits::kMaxMessage, 'a'), Length::Auto, 513, 513, Wire::Plain },
        // Any name is valid SIP; the header and message bounds already bound what it costs.
        { "an extension header with a 93-character name", options,
            with(core("OPTIONS"), { "X-" + std::string(91, 'n') + ": v" }), "", Length::Auto, 200, 200 },
        { "an extension header with a 4,000-character name", options,
            with(core("OPTIONS"), { "X-" + std::string(3998, 'n') + ": v" }), "", Length::Auto, 200, 200 },
        // Last: the one that rings. A To parameter other than the tag does not make it in-dialog.
        { "a new INVITE whose To has user=phone", invite,
            with(replaced(core("INVITE"), "To", "To: <sip:{to}@127.0.0.1>;user=phone"),
                { "Contact: <sip:{from}@127.0.0.1>", "Content-Type: application/sdp" }),
            kSdp, Length::Auto, 100, 100 },
    };
}

std::string fill(std::string text, const std::string &from, const std::string &to, const std::string &tag)
{
    const std::pair<const char *, std::string> tokens[]
        = { { "{from}", from }, { "{to}", to }, { "{br}", tag }, { "{cid}", "cid-" + tag } };
    for (const auto &[token, value] : tokens) {
        for (std::size_t at; (at = text.find(token)) != std::string::npos;)
            text.replace(at, std::strlen(token), value);
    }
    return text;
}

std::string textOf(const Row &row, const std::string &from, const std::string &to, const std::string &tag)
{
    std::string head = row.startLine + "\r\n";
    for (const std::string &h : row.headers)
        head += h + "\r\n";
    head = fill(head, from, to, tag);
    // A row with a body is padded there; one without, by header lines of at most the value bound
    // each, the last one at least one byte long.
    std::string body = row.body;
    const auto total = [&] {
        const std::size_t length = row.length == Length::Auto
            ? std::string("Content-Length: \r\n").size() + std::to_string(body.size()).size()
            : 0;
        return head.size() + length + 2 + body.size();
    };
    const std::size_t line = std::string("X-Pad: \r\n").size();
    while (!body.empty() && row.paddedTo && total() != row.paddedTo) // the length's digits may change
        body.resize(body.size() + row.paddedTo - total(), 'b');
    while (total() < row.paddedTo) {
        const std::size_t missing = row.paddedTo - total();
        std::size_t value = std::min(missing - line, siplimits::kMaxHeaderValue);
        if (missing - line - value > 0 && missing - line - value < line + 1)
            value -= line + 1;
        head += "X-Pad: " + std::string(value, 'p') + "\r\n";
    }
    if (row.length == Length::Auto)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (row.length != Length::Unended)
        head += "\r\n";
    return head + body;
}

// Sends each row and then a plain OPTIONS; returns the status of each row's answer (0: none): its
// final one where the row expects one on that side (a proxy's 100 comes before the callee's answer),
// else its first. An answer expected may come after the OPTIONS' (a proxy answers 100 once the INVITE
// is on its way), so the reading goes on until both came.
std::vector<int> play(RawFramedPeer &peer, const std::string &from, const std::string &to, int Row::*expected)
{
    std::vector<int> statuses;
    int n = 0;
    for (const Row &row : rows()) {
        const bool wantsFinal = row.*expected >= 200;
        bool sentinelAnswered = false;
        const std::string tag = "r" + std::to_string(++n);
        const std::string text = textOf(row, from, to, tag);
        if (row.paddedTo)
            EXPECT_EQ(text.size(), row.paddedTo) << row.name;
        const bool sent = row.wire == Wire::Plain ? peer.sendPlain(text)
            : row.wire == Wire::PastTheLimit      ? peer.sendPastTheLimit(text)
                                                  : peer.send(text);
        EXPECT_TRUE(sent) << row.name;
        const Row sentinel { "", "OPTIONS sip:{to}@127.0.0.1 SIP/2.0", core("OPTIONS"), "", Length::Auto, 0,
            0 };
        EXPECT_TRUE(peer.send(textOf(sentinel, from, to, "s" + tag)));
        int status = 0;
        while (!sentinelAnswered || (row.*expected != 0 && (status == 0 || (wantsFinal && status < 200)))) {
            const auto message = peer.next();
            if (!message) {
                ADD_FAILURE() << row.name << ": the next message on the connection went unanswered";
                break;
            }
            const std::string callId = RawFramedPeer::headerOf(*message, "call-id");
            if (callId == "cid-s" + tag) {
                EXPECT_EQ(RawFramedPeer::statusOf(*message), 200) << row.name;
                sentinelAnswered = true;
            }
            const int got = callId == "cid-" + tag ? RawFramedPeer::statusOf(*message) : 0;
            if (got && (status == 0 || (wantsFinal && status < 200)))
                status = got;
        }
        statuses.push_back(status);
    }
    return statuses;
}

std::string answerToRegister(const std::string &request, int code, const Headers &extra = {})
{
    SipMessageRules::Message m;
    SipMessageRules::read(request, &m);
    std::vector<std::pair<std::string, std::string>> headers;
    for (const std::string &line : extra)
        headers.emplace_back(line.substr(0, line.find(':')), line.substr(line.find(':') + 2));
    if (const auto *contact = m.find("contact"); contact && code == 200)
        headers.emplace_back("Contact", contact->value + ";expires=800");
    return SipMessageRules::answer(request, code, {}, headers);
}

// The socket layer's lock for the life of a test, released however the test ends and only after the
// stacks declared after it are gone.
struct CompressLock
{
    CompressLock() { sock_compress_lock_create(); }
    ~CompressLock() { sock_compress_lock_destroy(); }
};

} // namespace

TEST(HostileMessages, TheServiceAnswersEachByTheRules)
{
    // The scripted callee's stack frames through the socket layer, which needs its lock.
    const CompressLock lock;
    TestRegistrar service;
    RawSipPeer callee("1002", service.port);
    ASSERT_TRUE(callee.registerNow());

    // The raw connection signs in as 1001, digest and all, so that its calls get routed.
    auto peer = RawFramedPeer::connectTo(service.port);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->registerAs("1001", "tok-1001", service.address()));

    const std::vector<int> statuses = play(*peer, "1001", "1002", &Row::service);
    const std::vector<Row> table = rows();
    ASSERT_EQ(statuses.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(statuses[i], table[i].service) << table[i].name;
    // Only the last INVITE rang at the callee: the ones refused here never reached it, and the callee's
    // own rules refused the ones forwarded to it.
    EXPECT_TRUE(testutil::waitUntil([&] { return callee.sessionCount() == 1; }));
}

TEST(HostileMessages, TheAppUserAgentAnswersEachByTheRules)
{
    std::uint16_t port = 0;
    auto peer = RawFramedPeer::listen(&port);
    ASSERT_TRUE(peer);
    ASSERT_EQ(pjsua_create(), PJ_SUCCESS);
    std::atomic<int> registered { 0 };
    std::atomic<int> rings { 0 };
    pjsua_config cfg;
    cfg.user_agent = "Voxlin-test/1";
    cfg.cb.on_reg_state2 = [&](pjsua_acc_id, pjsua_reg_info *info) { registered = info->cbparam->code; };
    cfg.cb.on_incoming_call = [&](pjsua_acc_id, pjsua_call_id, const osip_message_t *) { ++rings; };
    std::atomic<bool> lost { false };
    cfg.cb.on_reg_tp_disconnected = [&](pjsua_acc_id) { lost = true; };
    pjsua_logging_config log;
    log.level = log.console_level = 1;
    ASSERT_EQ(pjsua_init(&cfg, &log, nullptr), PJ_SUCCESS);
    pjsua_transport_config tcfg;
    tcfg.port = 0;
    ASSERT_EQ(pjsua_transport_create(tcfg, nullptr), PJ_SUCCESS);
    ASSERT_EQ(pjsua_start(), PJ_SUCCESS);

    pjsua_acc_config acc;
    const std::string address = "127.0.0.1:" + std::to_string(port);
    acc.id = "Alice<sip:1001@" + address + ";transport=tcp>";
    acc.reg_uri = "sip:" + address + ";transport=tcp";
    acc.reg_timeout = 800;
    acc.cred_info = { pjsip_cred_info { "*", "digest", "1001", "tok-1001" } };
    pjsua_acc_id id = PJSUA_INVALID_ID;
    ASSERT_EQ(pjsua_acc_add(acc, true, &id), PJ_SUCCESS);
    ASSERT_TRUE(peer->accept());
    const auto request = peer->next();
    ASSERT_TRUE(request);
    ASSERT_TRUE(peer->send(answerToRegister(*request, 200, { "Expires: 800" })));
    ASSERT_TRUE(testutil::waitUntil([&] { return registered == 200; }));

    const std::vector<int> statuses = play(*peer, "2002", "1001", &Row::app);
    const std::vector<Row> table = rows();
    ASSERT_EQ(statuses.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(statuses[i], table[i].app) << table[i].name;
    EXPECT_EQ(rings, 1);
    // Gone for good, so that shutting down waits for no answer to its un-REGISTER.
    peer.reset();
    EXPECT_TRUE(testutil::waitUntil([&] { return lost.load(); }));
    pjsua_destroy();
}
