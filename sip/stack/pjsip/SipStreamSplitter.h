#pragma once

// Cuts what a connection delivers into whole messages. A framed package carries exactly one message,
// so it is passed on as it came: whatever is wrong inside it stays inside it, and the answer rules
// judge it whole (what it holds after its announced body belongs to no message and is dropped there).
// As over a message-oriented transport, a package's message without Content-Length has the rest of
// the package as its body; the header is written in for it. Plain text from a peer that does not
// frame is cut by its Content-Length (long or compact form), which it must carry. Bare line breaks are keep-alive traffic: "\r\n\r\n" is a ping, a lone "\r\n" the
// pong. Every buffer is bounded: a message that would exceed the size limit drops the partial data
// instead of growing the buffer.
#include <cstddef>
#include <deque>
#include <string>

#include "sip/stack/pjlib/sip_limits.h"

class SipStreamSplitter
{
public:
    // The message limit every sender keeps to (a package never decodes to more).
    static constexpr std::size_t kMaxMessage = siplimits::kMaxMessage;
    // Whole messages waiting for next(); callers take them after every feed.
    static constexpr std::size_t kMaxQueued = 4 * kMaxMessage;

    // Plain stream bytes.
    void feed(const char *data, std::size_t len);
    // One decoded package: one whole message, or a keep-alive. Plain bytes still waiting for the
    // rest of their message can no longer be completed and are dropped. A message without
    // Content-Length gets one naming the rest of the package.
    void feedPackage(const char *data, std::size_t len);
    // Moves the next whole message into msg; false when none is complete yet.
    bool next(std::string &msg);

    int pingsSeen() const { return m_pings; }
    int pongsSeen() const { return m_pongs; }
    // Times data was dropped: over the limit, a plain message with an unreadable Content-Length, or
    // plain bytes cut off by a package.
    int dropped() const { return m_dropped; }
    std::size_t buffered() const;
    void clear();

private:
    void countLineBreaks(std::size_t run);
    void skipLineBreaks();
    bool nextFromStream(std::string &msg);

    std::string m_buffer;
    std::deque<std::string> m_ready;
    std::size_t m_readyBytes = 0;
    int m_pings = 0;
    int m_pongs = 0;
    int m_dropped = 0;
};
