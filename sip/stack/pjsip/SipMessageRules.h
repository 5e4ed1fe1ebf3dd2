#pragma once

// The answers a received SIP message gets before any transaction sees it, shared by the user agent
// and the service. The checks work on the message text itself, so that a message the parser would
// refuse still gets the answer its header block allows (400 when a response can be built, silence
// otherwise), and nothing the parser would misread (an oversized number, a second From, a missing
// Content-Length) reaches the layers above. Pure code: no sockets, no locks, no oSIP.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace SipMessageRules {

struct Policy
{
    // A proxy leaves Require to the user agents it forwards to, except for the requests it serves
    // itself (REGISTER, OPTIONS), and answers Proxy-Require instead.
    bool proxy = false;
    // Option tags this side implements (none: every Require is refused).
    std::vector<std::string> supported;
};

struct Header
{
    std::string name; // lower case, long form ("v" is "via")
    std::string value; // folded lines joined, outer white space trimmed
};

// One message cut into its parts. Valid only while the text it was read from lives.
struct Message
{
    bool isRequest = false;
    std::string_view method; // requests
    std::string_view uri; // requests
    std::string_view version;
    int status = 0; // responses
    std::vector<Header> headers;
    std::string_view body;

    const Header *find(std::string_view name) const;
    std::size_t count(std::string_view name) const;
};

struct Verdict
{
    // 0: the message may go on to the parser and the transactions.
    int code = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers; // extra headers of the answer
    // With code 0: the message is dropped unanswered. With a code: the answer is sent and the
    // message dropped.
    bool drop = false;
    // Passing messages: bytes after the body its Content-Length announces, which are not handed on.
    std::size_t excess = 0;

    bool passes() const { return code == 0 && !drop; }
};

// Reads the start line and header block; false when they are not well formed (no complete header
// block, a line that is not a header, a control character outside a quoted pair, a bad start line).
bool read(std::string_view text, Message *out);

// The verdict on one whole message as it arrived (the splitter cuts a stream by its Content-Length;
// a framed package is one message as it is, and what it holds after the announced body is excess).
Verdict check(std::string_view text, const Policy &policy = {});

// The text of the stateless answer to a request: its Via headers, From, To (with a tag when it had
// none), Call-ID and CSeq, then the extra headers. Empty when none can be built (not a request, an
// ACK, or a header the answer needs is missing).
std::string answer(std::string_view request, int code, const std::string &reason = {},
    const std::vector<std::pair<std::string, std::string>> &headers = {});

// A decimal number of at most max (no sign, no spaces); nothing when it is not one or too large.
std::optional<std::uint64_t> number(std::string_view text, std::uint64_t max);
// delta-seconds as Expires and the Contact "expires" parameter carry them: 0 to 2^32-1.
std::optional<std::uint32_t> deltaSeconds(std::string_view text);
// The same as an int (larger values capped: no expiry is ever that far off); -1 for none or not one.
int expiresValue(const char *text);
// The standard reason phrase of the codes these rules answer with.
const char *reasonPhrase(int code);
// The value of a header parameter ("tag" of To or From), outside the URI of a name-addr.
std::optional<std::string> headerParam(std::string_view value, std::string_view name);

} // namespace SipMessageRules
