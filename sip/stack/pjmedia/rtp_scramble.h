#pragma once

// Every RTP and RTCP datagram of a call is scrambled on the wire with the socket layer's datagram
// transform, through an oRTP transport modifier on both of the session's transports.
#include <cstdint>

struct _RtpSession;

// Adds the modifiers to the session's RTP and RTCP transports; false when it has none.
bool rtp_scramble_attach(_RtpSession *session);

struct RtpScrambleCounters
{
    std::uint64_t rtpSent = 0;
    std::uint64_t rtpReceived = 0;
    std::uint64_t rtcpSent = 0;
    std::uint64_t rtcpReceived = 0;
};
// Datagrams that went through the modifiers since the process began.
RtpScrambleCounters rtp_scramble_counters();
