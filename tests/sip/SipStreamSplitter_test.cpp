/*
 * Checks how SIP messages are cut out of incoming bytes, either from a plain stream, where
 * Content-Length marks the end, or from packages, whose own bounds mark it. The first two tests
 * run tables of feeds through a fresh splitter per row, call next() until it has nothing more to
 * give, and compare the messages and counters. The last test hands a single message on to the
 * answer rules to see that a package without a length still yields a complete, readable message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sip/stack/pjlib/sip_limits.h"
#include "sip/stack/pjsip/SipMessageRules.h"
#include "sip/stack/pjsip/SipStreamSplitter.h"

namespace {

// Feeds the pieces in order, collecting messages after each one, and returns them in the order
// they came out. Bytes of an unfinished message stay in s between feeds.
std::vector<std::string> split(SipStreamSplitter &s, const std::vector<std::string> &feeds)
{
    std::vector<std::string> out;
    std::string m;
    for (const std::string &f : feeds) {
        s.feed(f.data(), f.size());
        // One feed can complete several messages, as kWithBody + kNoBody does, so a single next()
        // would leave the second behind.
        while (s.next(m))
            out.push_back(m);
    }
    return out;
}

const std::string kWithBody = "MESSAGE sip:a SIP/2.0\r\nContent-Length: 5\r\n\r\nhello";
const std::string kCompact = "MESSAGE sip:a SIP/2.0\r\nl:  3\r\n\r\nabc";
const std::string kNoBody = "OPTIONS sip:a SIP/2.0\r\nContent-Length: 0\r\n\r\n";

// A MESSAGE of exactly size bytes.
std::string sized(std::size_t size)
{
    // The four zeros hold the place of the body length's digits, so the total is exact only when
    // that length has four digits. The head is 47 bytes: size 4047 gives a body of 4000. A size
    // below 47 would wrap around in the subtraction.
    const std::string head = "MESSAGE sip:a SIP/2.0\r\nContent-Length: 0000\r\n\r\n";
    const std::size_t body = size - head.size();
    return "MESSAGE sip:a SIP/2.0\r\nContent-Length: " + std::to_string(body) + "\r\n\r\n" + std::string(body, 'b');
}

} // namespace

TEST(SipStreamSplitter, Cases)
{
    const struct
    {
        const char *name;
        // Each string is one feed() call. The cut at 45 in the split-body row falls after the 44
        // header bytes and the h, so the rest of the body comes in the second call. Rows that
        // expect a drop put kNoBody in a feed of its own, which must still come out.
        std::vector<std::string> feeds;
        std::vector<std::string> messages;
        // A double line break between messages counts as a ping and a single one as a pong.
        int pings, pongs, dropped;
    } cases[] = {
        {"two messages in one feed", {kWithBody + kNoBody}, {kWithBody, kNoBody}, 0, 0, 0},
        {"body split across feeds", {kWithBody.substr(0, 45), kWithBody.substr(45)}, {kWithBody}, 0, 0, 0},
        {"compact Content-Length", {kCompact}, {kCompact}, 0, 0, 0},
        {"ping and pong between messages", {"\r\n\r\n", kNoBody, "\r\n", kNoBody}, {kNoBody, kNoBody}, 1, 1, 0},
        {"oversized Content-Length dropped", {"MESSAGE sip:a SIP/2.0\r\nContent-Length: 99999\r\n\r\nx", kNoBody}, {kNoBody}, 0, 0, 1},
        {"non-numeric Content-Length dropped", {"MESSAGE sip:a SIP/2.0\r\nContent-Length: 1x\r\n\r\n", kNoBody}, {kNoBody}, 0, 0, 1},
        {"endless header block dropped", {std::string(SipStreamSplitter::kMaxMessage + 1, 'h'), kNoBody}, {kNoBody}, 0, 0, 1},
        {"a message at the limit", {sized(siplimits::kMaxMessage), kNoBody}, {sized(siplimits::kMaxMessage), kNoBody}, 0, 0, 0},
        {"a message one over the limit dropped", {sized(siplimits::kMaxMessage + 1), kNoBody}, {kNoBody}, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SipStreamSplitter s;
        EXPECT_EQ(split(s, c.feeds), c.messages);
        EXPECT_EQ(s.pingsSeen(), c.pings);
        EXPECT_EQ(s.pongsSeen(), c.pongs);
        EXPECT_EQ(s.dropped(), c.dropped);
        EXPECT_LE(s.buffered(), SipStreamSplitter::kMaxMessage);
    }
}

// One package is one message: whatever is wrong inside it stays inside it.
TEST(SipStreamSplitter, PackagesKeepTheirBounds)
{
    const std::string noLength = "OPTIONS sip:a SIP/2.0\r\nVia: x\r\n\r\n";
    const std::string twoLengths = "MESSAGE sip:a SIP/2.0\r\nContent-Length: 2\r\nl: 9\r\n\r\nhi";
    // On a plain stream this length gets the message dropped, as in the test above; in a package
    // it comes out unchanged.
    const std::string hugeLength = "MESSAGE sip:a SIP/2.0\r\nContent-Length: 99999\r\n\r\nx";
    const struct
    {
        const char *name;
        std::vector<std::pair<bool, std::string>> feeds; // true: a package, false: plain bytes
        std::vector<std::string> messages;
        int pings, dropped;
    } cases[] = {
        {"bad lengths pass whole and spoil nothing",
         {{true, noLength}, {true, twoLengths}, {true, hugeLength}, {true, kNoBody}},
         {"OPTIONS sip:a SIP/2.0\r\nVia: x\r\nContent-Length: 0\r\n\r\n", twoLengths, hugeLength, kNoBody}, 0, 0},
        {"a keep-alive package", {{true, "\r\n\r\n"}, {true, kWithBody}}, {kWithBody}, 1, 0},
        {"line breaks before the start line", {{true, "\r\n" + kNoBody}}, {kNoBody}, 0, 0},
        {"plain bytes cut off by a package", {{false, kWithBody.substr(0, 20)}, {true, kNoBody}}, {kNoBody}, 0, 1},
        {"plain messages between packages", {{false, kWithBody + kNoBody}, {true, kCompact}, {false, kNoBody}},
         {kWithBody, kNoBody, kCompact, kNoBody}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SipStreamSplitter s;
        std::vector<std::string> out;
        std::string m;
        for (const auto &[package, bytes] : c.feeds) {
            if (package)
                s.feedPackage(bytes.data(), bytes.size());
            else
                s.feed(bytes.data(), bytes.size());
            while (s.next(m))
                out.push_back(m);
        }
        EXPECT_EQ(out, c.messages);
        EXPECT_EQ(s.pingsSeen(), c.pings);
        EXPECT_EQ(s.dropped(), c.dropped);
        // Even the 20 bytes cut off by a package must be gone: they count as one drop and are not
        // joined to what follows.
        EXPECT_EQ(s.buffered(), 0u);
    }
}

// A package delimits its message as a datagram would: without Content-Length the rest of the package
// is the body, and the message passes the answer rules with it. A stream has nothing else to go by, so
// there Content-Length stays required.
TEST(SipStreamSplitter, APackagesMessageWithoutContentLengthHasTheRestAsItsBody)
{
    // Ends without the blank line so that each row can still append Content-Length before closing
    // the headers.
    const std::string head = "MESSAGE sip:a@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.1:9;branch=z9hG4bK1\r\n"
                             "From: <sip:b@127.0.0.1>;tag=1\r\nTo: <sip:a@127.0.0.1>\r\nCall-ID: c1\r\n"
                             "CSeq: 1 MESSAGE\r\nContent-Type: text/plain\r\n";
    const struct
    {
        const char *name;
        bool framed;
        bool length; // the message names its Content-Length
        std::string body;
        int code; // the answer rules' verdict on the first message; 0: it passes
    } cases[] = {
        { "framed, with Content-Length, a body", true, true, "hello", 0 },
        { "framed, with Content-Length, no body", true, true, "", 0 },
        { "framed, without Content-Length, a body", true, false, "hello", 0 },
        { "framed, without Content-Length, no body", true, false, "", 0 },
        { "a body with line breaks of its own", true, false, "a\r\n\r\nb\r\n", 0 },
        { "unframed, with Content-Length, a body", false, true, "hello", 0 },
        { "unframed, with Content-Length, no body", false, true, "", 0 },
        { "unframed, without Content-Length, a body", false, false, "hello", 400 },
        { "unframed, without Content-Length, no body", false, false, "", 400 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = head;
        if (c.length)
            text += "Content-Length: " + std::to_string(c.body.size()) + "\r\n";
        text += "\r\n" + c.body;
        SipStreamSplitter s;
        if (c.framed)
            s.feedPackage(text.data(), text.size());
        else
            s.feed(text.data(), text.size());
        std::string message;
        // Also holds for the unframed rows without a length: the splitter hands the message over,
        // and the 400 comes from check().
        ASSERT_TRUE(s.next(message));
        const SipMessageRules::Verdict verdict = SipMessageRules::check(message);
        EXPECT_EQ(verdict.code, c.code) << verdict.reason;
        if (c.code != 0) {
            EXPECT_EQ(verdict.reason, "Missing Content-Length");
            continue;
        }
        EXPECT_TRUE(verdict.passes());
        SipMessageRules::Message m;
        ASSERT_TRUE(SipMessageRules::read(message, &m));
        EXPECT_EQ(m.body, c.body);
        ASSERT_TRUE(m.find("content-length"));
        // Framed rows without a length rely on the header added for the package: hello gives 5,
        // the body with its own line breaks 8.
        EXPECT_EQ(m.find("content-length")->value, std::to_string(c.body.size()));
        // An added header must not come on top of one already there.
        EXPECT_EQ(m.count("content-length"), 1u);
        EXPECT_EQ(s.dropped(), 0);
    }
}
