#include "sip/stack/pjsip/SipStreamSplitter.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "sip/stack/pjlib/pj_log.h"

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The Content-Length of a header block; 0 when absent, -1 when not a number.
long contentLength(std::string_view head)
{
    std::size_t pos = 0;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string_view::npos)
            end = head.size();
        const std::string_view line = head.substr(pos, end - pos);
        pos = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = trim(line.substr(0, colon));
        if (!equalsIgnoringCase(name, "content-length") && !equalsIgnoringCase(name, "l"))
            continue;
        const std::string_view value = trim(line.substr(colon + 1));
        if (value.empty() || value.size() > 9)
            return -1;
        long n = 0;
        for (char c : value) {
            if (c < '0' || c > '9')
                return -1;
            n = n * 10 + (c - '0');
        }
        return n;
    }
    return 0;
}

} // namespace

void SipStreamSplitter::feed(const char *data, std::size_t len)
{
    m_buffer.append(data, len);
}

void SipStreamSplitter::skipLineBreaks()
{
    std::size_t run = 0;
    while (run < m_buffer.size() && (m_buffer[run] == '\r' || m_buffer[run] == '\n'))
        ++run;
    if (run == 0)
        return;
    if (run >= 4)
        ++m_pings;
    else
        ++m_pongs;
    m_buffer.erase(0, run);
}

bool SipStreamSplitter::next(std::string &msg)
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
    const long body = contentLength(std::string_view(m_buffer).substr(0, headEnd + 2));
    const std::size_t total = headEnd + 4 + std::size_t(body < 0 ? 0 : body);
    if (body < 0 || total > kMaxMessage) {
        pj_log(2, "sip_splitter", "Message with a bad or oversized Content-Length, %d bytes dropped",
               int(m_buffer.size()));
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
