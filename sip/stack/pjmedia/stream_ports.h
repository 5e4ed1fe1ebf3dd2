#pragma once

// The wire side of an AudioStream, shared by the user agent's call streams and the service's room
// members: a free even RTP/RTCP port pair (RTCP exactly one above, where peers send their reports),
// every datagram scrambled, no STUN.
#include <string>

struct _AudioStream;
struct _MSFactory;

// A new stream on a free pair of addr, ready for the wire; nullptr when none could be bound.
_AudioStream *pjmedia_stream_new_on_free_pair(_MSFactory *factory, const std::string &addr, unsigned *port);
// STUN off and the scrambling modifiers on; false (stream left as it was) when the session has no
// transports, so it would go out unscrambled.
bool pjmedia_stream_prepare_wire(_AudioStream *stream);
