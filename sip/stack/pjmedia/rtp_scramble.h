#pragma once

// Every RTP and RTCP datagram of a call is scrambled on the wire with the socket layer's datagram
// transform, through an oRTP transport modifier on both of the session's transports.
#include <cstdint>

struct _RtpSession;
class StackClock;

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

// When each session last received a datagram, RTP or RTCP: RTCP keeps coming through silence
// suppression, so only a peer (or a network) that is gone leaves both quiet. Times are read from the
// given clock (the user agent's stack clock); the monotonic clock when none is set.
void rtp_scramble_set_clock(StackClock *clock);
// Milliseconds since the session last received a datagram, or since it was attached or marked when
// none has come since; -1 for a session without the modifiers.
long long rtp_scramble_rx_idle_ms(const _RtpSession *session);
// Counts the session's quiet time afresh from now (its stream starts).
void rtp_scramble_mark_rx(const _RtpSession *session);
