#pragma once

// The wire side of an AudioStream, shared by the user agent's call streams and the service's room
// members: a free even RTP/RTCP port pair (RTCP exactly one above, where peers send their reports),
// every datagram scrambled, no STUN.
#include <string>

struct _AudioStream;
struct _MSFactory;

// A new stream on a free pair of addr, ready for the wire; nullptr when none could be bound.
_AudioStream *pjmedia_stream_new_on_free_pair(_MSFactory *factory, const std::string &addr, unsigned *port);
// A new stream on exactly the pair port/port+1 of addr, ready for the wire; nullptr when that pair is
// taken or the stream cannot be made.
_AudioStream *pjmedia_stream_new_on_pair(_MSFactory *factory, const std::string &addr, unsigned port);

// A free pair held by two plain sockets, so that an offer can name its port before the media library
// is loaded. Release it just before the stream binds the same pair.
class PortPairReservation
{
public:
    PortPairReservation() = default;
    ~PortPairReservation() { release(); }
    PortPairReservation(const PortPairReservation &) = delete;
    PortPairReservation &operator=(const PortPairReservation &) = delete;

    // Picks and holds a free even pair of addr; false when none could be found.
    bool reserve(const std::string &addr);
    void release();
    unsigned port() const { return m_port; }
    bool held() const { return m_fds[0] >= 0; }

private:
    int m_fds[2] = { -1, -1 };
    unsigned m_port = 0;
};
// STUN off and the scrambling modifiers on; false (stream left as it was) when the session has no
// transports, so it would go out unscrambled.
bool pjmedia_stream_prepare_wire(_AudioStream *stream);
