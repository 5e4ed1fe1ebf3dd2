#include "sip/stack/pjsip/SipStreamSplitter.h"

#include <cstdint>
#include <string_view>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjsip/SipMessageRules.h"

namespace {

// The Content-Length of a plain message's header block: the first one when there are several (the
// answer rules refuse such a message whole), 0 when absent, -1 when not a number, kTooLong when a
// number beyond a message.
constexpr long kTooLong = -2;
long contentLength(std::string_view head)
{
    SipMessageRules::Message m;
    SipMessageRules::read(head, &m); // how well formed it is, the rules judge later
    const SipMessageRules::Header *length = m.find("content-length");
    if (!length)
        return 0;
    const auto n = SipMessageRules::number(length->value, SipStreamSplitter::kMaxMessage);
    if (n)
        return long(*n);
    return SipMessageRules::number(length->value, UINT32_MAX) ? kTooLong : -1;
}

// A message-oriented transport delimits the message, so one without Content-Length has the rest of
// its package as its body: the header is written in, and the message reads as any other. Anything
// that is not a readable message, or names its length already, stays as it came.
std::string withFramedLength(std::string_view package)
{
    const std::size_t headEnd = package.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return std::string(package);
    SipMessageRules::Message m;
    if (!SipMessageRules::read(package.substr(0, headEnd + 4), &m) || m.find("content-length"))
        return std::string(package);
    std::string message(package.substr(0, headEnd + 2));
    message += "Content-Length: " + std::to_string(package.size() - headEnd - 4) + "\r\n";
    message += package.substr(headEnd + 2);
    return message;
}

} // namespace

void SipStreamSplitter::feed(const char *data, std::size_t len)
{
    m_buffer.append(data, len);
}

void SipStreamSplitter::feedPackage(const char *data, std::size_t len)
{
    if (!m_buffer.empty()) {
        pj_log(2, "sip_splitter", "%d plain bytes cut off by a package, dropped", int(m_buffer.size()));
        m_buffer.clear();
        ++m_dropped;
    }
    std::string_view package(data, len);
    std::size_t run = 0;
    while (run < package.size() && (package[run] == '\r' || package[run] == '\n'))
        ++run;
    if (run > 0)
        countLineBreaks(run);
    package.remove_prefix(run);
    if (package.empty())
        return;
    if (package.size() > kMaxMessage) {
        pj_log(2, "sip_splitter", "A %d-byte package does not fit, dropped", int(package.size()));
        ++m_dropped;
        return;
    }
    // The limit is the sender's: it bounds the package as it came. The Content-Length written in
    // here is ours and counts for nothing, or a message the sender kept within the limit would be
    // lost for bytes it never sent.
    std::string message = withFramedLength(package);
    if (m_readyBytes + message.size() > kMaxQueued) {
        pj_log(2, "sip_splitter", "A %d-byte package does not fit, dropped", int(message.size()));
        ++m_dropped;
        return;
    }
    m_readyBytes += message.size();
    m_ready.push_back(std::move(message));
}

void SipStreamSplitter::feedOverLimit(const char *head, std::size_t len)
{
    if (!m_buffer.empty()) {
        pj_log(2, "sip_splitter", "%d plain bytes cut off by a package, dropped", int(m_buffer.size()));
        m_buffer.clear();
        ++m_dropped;
    }
    ++m_dropped;
    keepOverLimit(std::string_view(head, len));
}

void SipStreamSplitter::keepOverLimit(std::string_view head)
{
    pj_log(2, "sip_splitter", "A message over the %d-byte limit dropped", int(kMaxMessage));
    if (m_overLimit.size() < kMaxOverLimit && head.size() <= kMaxMessage + 1)
        m_overLimit.emplace_back(head);
}

bool SipStreamSplitter::nextOverLimit(std::string &head)
{
    if (m_overLimit.empty())
        return false;
    head = std::move(m_overLimit.front());
    m_overLimit.pop_front();
    return true;
}

std::size_t SipStreamSplitter::buffered() const
{
    std::size_t overLimit = 0;
    for (const std::string &head : m_overLimit)
        overLimit += head.size();
    return m_buffer.size() + m_readyBytes + overLimit;
}

void SipStreamSplitter::clear()
{
    m_buffer.clear();
    m_ready.clear();
    m_overLimit.clear();
    m_readyBytes = 0;
}

void SipStreamSplitter::countLineBreaks(std::size_t run)
{
    if (run >= 4)
        ++m_pings;
    else
        ++m_pongs;
}

void SipStreamSplitter::skipLineBreaks()
{
    std::size_t run = 0;
    while (run < m_buffer.size() && (m_buffer[run] == '\r' || m_buffer[run] == '\n'))
        ++run;
    if (run == 0)
        return;
    countLineBreaks(run);
    m_buffer.erase(0, run);
}

bool SipStreamSplitter::next(std::string &msg)
{
    if (!m_ready.empty()) {
        msg = std::move(m_ready.front());
        m_ready.pop_front();
        m_readyBytes -= msg.size();
        return true;
    }
    return nextFromStream(msg);
}

bool SipStreamSplitter::nextFromStream(std::string &msg)
{
    skipLineBreaks();
    const std::size_t headEnd = m_buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        if (m_buffer.size() > kMaxMessage) {
            pj_log(2, "sip_splitter", "Header block beyond %d bytes, %d bytes dropped", int(kMaxMessage),
                int(m_buffer.size()));
            m_buffer.clear();
            ++m_dropped;
        }
        return false;
    }
    const long body = contentLength(std::string_view(m_buffer).substr(0, headEnd + 4));
    const std::size_t total = headEnd + 4 + std::size_t(body < 0 ? 0 : body);
    if (body < 0 || total > kMaxMessage) {
        pj_log(2, "sip_splitter", "Message with a bad or oversized Content-Length, %d bytes dropped",
            int(m_buffer.size()));
        // A length that is a number but too large: the sender can be told.
        if (body >= 0 || body == kTooLong)
            keepOverLimit(std::string_view(m_buffer).substr(0, headEnd + 4));
        m_buffer.clear();
        ++m_dropped;
        return false;
    }
    if (m_buffer.size() < total)
        return false;
    msg.assign(m_buffer, 0, total);
    m_buffer.erase(0, total);
    return true;
}
