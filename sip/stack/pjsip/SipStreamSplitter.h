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
#include <string_view>

#include "sip/stack/pjlib/sip_limits.h"

class SipStreamSplitter
{
public:
    // The message limit every sender keeps to (a package never decodes to more).
    static constexpr std::size_t kMaxMessage = siplimits::kMaxMessage;
    // Whole messages waiting for next(); callers take them after every feed.
    static constexpr std::size_t kMaxQueued = 4 * kMaxMessage;
    // Header blocks of over-limit messages waiting for their answers; more are dropped unanswered.
    static constexpr std::size_t kMaxOverLimit = 4;

    // Plain stream bytes.
    void feed(const char *data, std::size_t len);
    // One decoded package: one whole message, or a keep-alive. Plain bytes still waiting for the
    // rest of their message can no longer be completed and are dropped. A message without
    // Content-Length gets one naming the rest of the package.
    void feedPackage(const char *data, std::size_t len);
    // The header block of a package that decoded past the limit (sock_frame.h): the rest of its
    // message is gone, but a request still gets its answer.
    void feedOverLimit(const char *head, std::size_t len);
    // Moves the next whole message into msg; false when none is complete yet. A message from a
    // package may be longer than kMaxMessage by the Content-Length written in for it.
    bool next(std::string &msg);
    // Moves the header block of the next message refused as over the limit into head, for the
    // sender's 513 (Message Too Large); false when none waits. Take them after next().
    bool nextOverLimit(std::string &head);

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
    void keepOverLimit(std::string_view head);

    std::deque<std::string> m_ready;
    std::deque<std::string> m_overLimit;
    std::size_t m_readyBytes = 0;
    int m_pings = 0;
    int m_pongs = 0;
    int m_dropped = 0;
};
