#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sip/stack/pjlib/sip_limits.h"
#include "sip/stack/pjsip/SipStreamSplitter.h"

namespace {

std::vector<std::string> split(SipStreamSplitter &s, const std::vector<std::string> &feeds)
{
    std::vector<std::string> out;
    std::string m;
    for (const std::string &f : feeds) {
        s.feed(f.data(), f.size());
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
        std::vector<std::string> feeds;
        std::vector<std::string> messages;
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
         {noLength, twoLengths, hugeLength, kNoBody}, 0, 0},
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
        EXPECT_EQ(s.buffered(), 0u);
    }
}
