#pragma once

// Cuts a stream of plain SIP text into whole messages by their Content-Length (long or compact
// form). Bare line breaks between messages are keep-alive traffic: "\r\n\r\n" is a ping, a lone
// "\r\n" the pong. A message that would exceed the size limit drops the partial data instead of
// growing the buffer.
#include <cstddef>
#include <string>

class SipStreamSplitter
{
public:
    // The stack's maximum packet length.
    static constexpr std::size_t kMaxMessage = 16000;

    void feed(const char *data, std::size_t len);
    // Moves the next whole message into msg; false when none is complete yet.
    bool next(std::string &msg);

    int pingsSeen() const { return m_pings; }
    int pongsSeen() const { return m_pongs; }
    // Times partial data was dropped for exceeding the limit or carrying a bad Content-Length.
    int dropped() const { return m_dropped; }
    std::size_t buffered() const { return m_buffer.size(); }
    void clear() { m_buffer.clear(); }

private:
    void skipLineBreaks();

    std::string m_buffer;
    int m_pings = 0;
    int m_pongs = 0;
    int m_dropped = 0;
};
