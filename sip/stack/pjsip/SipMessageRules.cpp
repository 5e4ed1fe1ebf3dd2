#include "sip/stack/pjsip/SipMessageRules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sip/stack/pjlib/sip_limits.h"

namespace SipMessageRules {

namespace {

constexpr std::uint64_t kMaxCSeq = 0x7FFFFFFF; // less than 2^31
constexpr std::uint64_t kMaxForwards = 255;
constexpr std::uint64_t kMaxDelta = 0xFFFFFFFF;

char lower(char c)
{
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool isTokenChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-.!%*_+`'~", c) != nullptr;
}

bool isToken(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar);
}

std::string longName(std::string_view name)
{
    std::string n(name);
    std::transform(n.begin(), n.end(), n.begin(), lower);
    if (n.size() != 1)
        return n;
    static const struct
    {
        char compact;
        const char *name;
    } forms[] = { { 'i', "call-id" }, { 'm', "contact" }, { 'e', "content-encoding" },
        { 'l', "content-length" }, { 'c', "content-type" }, { 'f', "from" }, { 's', "subject" },
        { 'k', "supported" }, { 't', "to" }, { 'v', "via" } };
    for (const auto &f : forms) {
        if (n[0] == f.compact)
            return f.name;
    }
    return n;
}

// Control characters may appear in a header value only as a quoted pair inside a quoted string.
bool valueCharactersAllowed(std::string_view value)
{
    bool quoted = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        // A quoted pair never escapes a line break: echoed into an answer, it would end the header.
        if (quoted && c == '\\' && i + 1 < value.size() && value[i + 1] != '\r' && value[i + 1] != '\n') {
            ++i;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    }
    return true;
}

// Splits a header value at the commas that separate its entries (outside quotes and angle brackets).
std::vector<std::string_view> entries(std::string_view value)
{
    std::vector<std::string_view> out;
    bool quoted = false;
    int angle = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted && c == '\\') {
            ++i;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '<')
            ++angle;
        else if (!quoted && c == '>' && angle > 0)
            --angle;
        else if (!quoted && angle == 0 && c == ',') {
            out.push_back(trim(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    out.push_back(trim(value.substr(start)));
    return out;
}

std::string_view mediaType(std::string_view value)
{
    return trim(value.substr(0, value.find(';')));
}

bool acceptsSdp(const Message &m)
{
    for (const Header &h : m.headers) {
        if (h.name != "accept")
            continue;
        for (std::string_view range : entries(h.value)) {
            const std::string_view type = mediaType(range);
            if (equalsIgnoringCase(type, "application/sdp") || equalsIgnoringCase(type, "application/*")
                || type == "*/*")
                return true;
        }
    }
    return false;
}

// The option tags of every header of that name that this side does not implement.
std::string unsupportedTags(const Message &m, std::string_view name, const Policy &policy)
{
    std::string out;
    for (const Header &h : m.headers) {
        if (h.name != name)
            continue;
        for (std::string_view tag : entries(h.value)) {
            if (tag.empty())
                continue;
            const bool known = std::any_of(policy.supported.begin(), policy.supported.end(),
                [&](const std::string &s) { return equalsIgnoringCase(s, tag); });
            if (!known)
                out += (out.empty() ? "" : ", ") + std::string(tag);
        }
    }
    return out;
}

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool isScheme(std::string_view s)
{
    return !s.empty() && std::isalpha(static_cast<unsigned char>(s.front()))
        && std::all_of(s.begin(), s.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
           });
}

// Whether a SIP URI (after its scheme) has a headers part. The user part may hold a '?' of its own,
// so only one after the host counts.
bool uriHasHeaders(std::string_view afterScheme)
{
    const std::size_t at = afterScheme.find('@');
    const std::string_view host = at == std::string_view::npos ? afterScheme : afterScheme.substr(at + 1);
    return host.find('?') != std::string_view::npos;
}

bool readStartLine(std::string_view line, Message *m)
{
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos)
        return false;
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return false;
    const std::string_view a = line.substr(0, first);
    const std::string_view b = line.substr(first + 1, second - first - 1);
    const std::string_view c = line.substr(second + 1);
    if (a.size() > 4 && equalsIgnoringCase(a.substr(0, 4), "SIP/")) {
        m->isRequest = false;
        m->version = a;
        if (b.size() != 3 || !std::all_of(b.begin(), b.end(), [](char d) { return d >= '0' && d <= '9'; }))
            return false;
        m->status = (b[0] - '0') * 100 + (b[1] - '0') * 10 + (b[2] - '0');
        return valueCharactersAllowed(c);
    }
    m->isRequest = true;
    m->method = a;
    m->uri = b;
    m->version = c;
    return isToken(a) && !b.empty() && c.size() > 4 && equalsIgnoringCase(c.substr(0, 4), "SIP/")
        && std::none_of(b.begin(), b.end(), [](char d) { return static_cast<unsigned char>(d) <= 0x20; })
        && isToken(c.substr(4));
}

// The checks every well-formed message must pass; on failure the reason for a 400.
std::optional<std::string> headerProblem(const Message &m)
{
    // Max-Forwards is not among them: peers of RFC 2543 never send it, and a proxy adds it when it
    // forwards such a request.
    const char *mandatory[] = { "via", "from", "to", "call-id", "cseq" };
    for (const char *name : mandatory) {
        if (m.count(name) == 0)
            return std::string("Missing ") + name;
    }
    // The limit every sender keeps to: a longer header comes from no well-behaved peer.
    for (const Header &h : m.headers) {
        if (!siplimits::headerFits(h.name.size(), h.value.size()))
            return std::string("Header Too Long");
    }
    const char *single[]
        = { "from", "to", "call-id", "cseq", "max-forwards", "content-length", "content-type", "expires" };
    for (const char *name : single) {
        if (m.count(name) > 1)
            return std::string("Duplicate ") + name;
    }
    // Only a stream's message can lack it here: a framed one has the rest of its package written in
    // as its length (SipStreamSplitter), and nothing else delimits a stream's.
    const Header *length = m.find("content-length");
    if (!length)
        return std::string("Missing Content-Length");
    // Bytes after the body were cut off before (check); a body shorter than announced stays refused.
    const auto bodyLength = number(length->value, 0xFFFFFFFF);
    if (!bodyLength || *bodyLength != m.body.size())
        return std::string("Bad Content-Length");

    const std::string &cseq = m.find("cseq")->value;
    const std::size_t space = cseq.find_first_of(" \t");
    const auto cseqNumber = number(cseq.substr(0, space), kMaxCSeq);
    const std::string_view cseqMethod
        = space == std::string::npos ? "" : trim(std::string_view(cseq).substr(space));
    if (!cseqNumber || !isToken(cseqMethod) || (m.isRequest && cseqMethod != m.method))
        return std::string("Bad CSeq");
    if (const Header *hops = m.find("max-forwards"); hops && !number(hops->value, kMaxForwards))
        return std::string("Bad Max-Forwards");
    if (const Header *expires = m.find("expires"); expires && !deltaSeconds(expires->value))
        return std::string("Bad Expires");
    for (const Header &h : m.headers) {
        if (h.name != "contact")
            continue;
        for (std::string_view contact : entries(h.value)) {
            const auto expires = headerParam(contact, "expires");
            if (expires && !deltaSeconds(*expires))
                return std::string("Bad Expires");
        }
    }
    return std::nullopt;
}

Verdict answerWith(int code, std::string reason = {})
{
    Verdict v;
    v.code = code;
    v.reason = reason.empty() ? reasonPhrase(code) : std::move(reason);
    v.drop = true;
    return v;
}

Verdict dropped(std::string reason)
{
    Verdict v;
    v.reason = std::move(reason);
    v.drop = true;
    return v;
}

} // namespace

const Header *Message::find(std::string_view name) const
{
    for (const Header &h : headers) {
        if (h.name == name)
            return &h;
    }
    return nullptr;
}

std::size_t Message::count(std::string_view name) const
{
    return std::size_t(
        std::count_if(headers.begin(), headers.end(), [&](const Header &h) { return h.name == name; }));
}

bool read(std::string_view text, Message *out)
{
    *out = Message {};
    const std::size_t headEnd = text.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return false;
    out->body = text.substr(headEnd + 4);
    const std::string_view head = text.substr(0, headEnd + 2);
    bool ok = true;
    bool first = true;
    std::size_t pos = 0;
    while (pos < head.size()) {
        const std::size_t end = head.find("\r\n", pos);
        const std::string_view line = head.substr(pos, end - pos);
        pos = end + 2;
        if (line.find_first_of("\r\n") != std::string_view::npos)
            ok = false;
        if (first) {
            first = false;
            ok = readStartLine(line, out) && ok;
            continue;
        }
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            // A folded line continues the header before it.
            if (out->headers.empty()) {
                ok = false;
                continue;
            }
            std::string &value = out->headers.back().value;
            value += ' ';
            value += trim(line);
            ok = valueCharactersAllowed(line) && ok;
            continue;
        }
        const std::size_t colon = line.find(':');
        const std::string_view name = colon == std::string_view::npos ? "" : trim(line.substr(0, colon));
        if (!isToken(name)) {
            ok = false;
            continue;
        }
        const std::string_view value = trim(line.substr(colon + 1));
        ok = valueCharactersAllowed(value) && ok;
        out->headers.push_back(Header { longName(name), std::string(value) });
    }
    return ok && !first;
}

Verdict check(std::string_view text, const Policy &policy)
{
    Message m;
    const bool wellFormed = read(text, &m);
    // What follows the body its Content-Length announces is not this message's: on a stream it would
    // be the next one (the splitter cuts there), inside one package it has nowhere to go and is dropped.
    Verdict pass;
    if (const Header *length = m.find("content-length")) {
        if (const auto n = number(length->value, 0xFFFFFFFF); n && *n < m.body.size()) {
            pass.excess = m.body.size() - std::size_t(*n);
            m.body = m.body.substr(0, std::size_t(*n));
        }
    }
    if (!m.isRequest) {
        if (!wellFormed)
            return dropped("Malformed response");
        if (m.status < 100 || m.status > 699)
            return dropped("Response status outside 100-699");
        if (!equalsIgnoringCase(m.version, "SIP/2.0"))
            return dropped("Response of another SIP version");
        if (auto problem = headerProblem(m))
            return dropped("Response: " + *problem);
        return pass;
    }
    if (m.method == "ACK") {
        // An ACK is never answered; one the rules refuse goes no further.
        if (!wellFormed)
            return dropped("Malformed ACK");
        if (auto problem = headerProblem(m))
            return dropped("ACK: " + *problem);
        if (!equalsIgnoringCase(m.version, "SIP/2.0"))
            return dropped("ACK of another SIP version");
        return pass;
    }
    if (!wellFormed)
        return answerWith(400, "Malformed Header Block");
    if (auto problem = headerProblem(m))
        return answerWith(400, *problem);
    if (!equalsIgnoringCase(m.version, "SIP/2.0"))
        return answerWith(505);

    // A Request-URI is a bare URI: a name-addr's brackets or quotes make it malformed (400), while a
    // well-formed URI of another scheme is one this side does not serve (416).
    const std::size_t colon = m.uri.find(':');
    const std::string_view scheme = colon == std::string_view::npos ? "" : m.uri.substr(0, colon);
    if (!isScheme(scheme) || m.uri.find_first_of("<>\"") != std::string_view::npos)
        return answerWith(400, "Bad Request-URI");
    if (!equalsIgnoringCase(scheme, "sip") && !equalsIgnoringCase(scheme, "sips"))
        return answerWith(416);
    // Headers of a SIP URI are not allowed in a Request-URI: a request built from such a URI must have
    // taken them out, so one that still carries them is malformed.
    if (uriHasHeaders(m.uri.substr(colon + 1)))
        return answerWith(400, "Headers in Request-URI");

    if (m.method != "CANCEL") {
        const bool servedHere = !policy.proxy || m.method == "REGISTER" || m.method == "OPTIONS";
        std::string unsupported = servedHere ? unsupportedTags(m, "require", policy) : std::string();
        if (policy.proxy) {
            const std::string proxyTags = unsupportedTags(m, "proxy-require", policy);
            unsupported += (unsupported.empty() || proxyTags.empty() ? "" : ", ") + proxyTags;
        }
        if (!unsupported.empty()) {
            Verdict v = answerWith(420);
            v.headers.emplace_back("Unsupported", unsupported);
            return v;
        }
    }

    // The session's body and what the caller accepts are for the callee to judge: a proxy forwards
    // them untouched.
    if (m.method == "INVITE" && !policy.proxy) {
        const Header *type = m.find("content-type");
        if (!m.body.empty() && (!type || !equalsIgnoringCase(mediaType(type->value), "application/sdp"))) {
            Verdict v = answerWith(415);
            v.headers.emplace_back("Accept", "application/sdp");
            return v;
        }
        if (m.find("accept") && !acceptsSdp(m))
            return answerWith(406);
    }
    return pass;
}

std::string answer(std::string_view request, int code, const std::string &reason,
    const std::vector<std::pair<std::string, std::string>> &headers)
{
    Message m;
    read(request, &m);
    if (!m.isRequest || m.method == "ACK" || m.method.empty() || !m.find("via") || !m.find("from")
        || !m.find("to") || !m.find("call-id") || !m.find("cseq"))
        return {};
    // Only what could be read cleanly is echoed: an answer never carries a header it would refuse.
    for (const Header &h : m.headers) {
        const bool echoed = h.name == "via" || h.name == "from" || h.name == "to" || h.name == "call-id"
            || h.name == "cseq";
        if (echoed && !valueCharactersAllowed(h.value))
            return {};
    }
    std::string out
        = "SIP/2.0 " + std::to_string(code) + " " + (reason.empty() ? reasonPhrase(code) : reason) + "\r\n";
    for (const Header &h : m.headers) {
        if (h.name == "via")
            out += "Via: " + h.value + "\r\n";
    }
    const std::string &to = m.find("to")->value;
    out += "From: " + m.find("from")->value + "\r\n";
    out += "To: " + to + (headerParam(to, "tag") ? "" : ";tag=vx") + "\r\n";
    out += "Call-ID: " + m.find("call-id")->value + "\r\n";
    out += "CSeq: " + m.find("cseq")->value + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: 0\r\n\r\n";
    return out;
}

std::optional<std::uint64_t> number(std::string_view text, std::uint64_t max)
{
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        if (n > (max - std::uint64_t(c - '0')) / 10)
            return std::nullopt;
        n = n * 10 + std::uint64_t(c - '0');
    }
    return n;
}

std::optional<std::uint32_t> deltaSeconds(std::string_view text)
{
    const auto n = number(trim(text), kMaxDelta);
    return n ? std::optional<std::uint32_t>(std::uint32_t(*n)) : std::nullopt;
}

int expiresValue(const char *text)
{
    const auto value = text ? deltaSeconds(text) : std::nullopt;
    return value ? int(std::min<std::uint32_t>(*value, 0x7FFFFFFF)) : -1;
}

const char *reasonPhrase(int code)
{
    switch (code) {
    case 100:
        return "Trying";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 406:
        return "Not Acceptable";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Unsupported URI Scheme";
    case 420:
        return "Bad Extension";
    case 483:
        return "Too Many Hops";
    case 505:
        return "Version Not Supported";
    case 513:
        return "Message Too Large";
    default:
        return "Unknown";
    }
}

std::optional<std::string> headerParam(std::string_view value, std::string_view name)
{
    // Parameters of a name-addr start after its "<…>"; in a bare address they start at the first ";".
    std::size_t pos = 0;
    bool quoted = false;
    for (; pos < value.size(); ++pos) {
        const char c = value[pos];
        if (quoted && c == '\\') {
            ++pos;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '<' || c == ';'))
            break;
    }
    if (pos < value.size() && value[pos] == '<') {
        pos = value.find('>', pos);
        if (pos == std::string_view::npos)
            return std::nullopt;
    }
    while (pos < value.size()) {
        pos = value.find(';', pos);
        if (pos == std::string_view::npos)
            return std::nullopt;
        const std::size_t end = std::min(value.find(';', pos + 1), value.size());
        const std::string_view param = value.substr(pos + 1, end - pos - 1);
        const std::size_t eq = param.find('=');
        if (equalsIgnoringCase(trim(param.substr(0, eq)), name))
            return std::string(eq == std::string_view::npos ? "" : trim(param.substr(eq + 1)));
        pos = end;
    }
    return std::nullopt;
}

} // namespace SipMessageRules
