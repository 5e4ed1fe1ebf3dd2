#include "sip/stack/pjmedia/rtp_scramble.h"

#include <ortp/ortp.h>

#include <atomic>

#include "sip/stack/pjlib/sock_io.h"

namespace {

std::atomic<std::uint64_t> g_rtpSent { 0 };
std::atomic<std::uint64_t> g_rtpReceived { 0 };
std::atomic<std::uint64_t> g_rtcpSent { 0 };
std::atomic<std::uint64_t> g_rtcpReceived { 0 };

int transform(mblk_t *m)
{
    // oRTP may hand a header and payload chain; scramble one contiguous private block.
    if (m->b_cont)
        msgpullup(m, -1);
    const auto len = std::size_t(m->b_wptr - m->b_rptr);
    sock_scramble_datagram(m->b_rptr, len);
    return int(len);
}

int on_send(RtpTransportModifier *t, mblk_t *m)
{
    (t->data ? g_rtcpSent : g_rtpSent)++;
    return transform(m);
}

int on_receive(RtpTransportModifier *t, mblk_t *m)
{
    (t->data ? g_rtcpReceived : g_rtpReceived)++;
    return transform(m);
}

void on_destroy(RtpTransportModifier *t)
{
    ortp_free(t);
}

RtpTransportModifier *make(bool rtcp)
{
    RtpTransportModifier *t = ortp_new0(RtpTransportModifier, 1);
    // data only tells the two apart; nothing is owned.
    t->data = rtcp ? reinterpret_cast<void *>(1) : nullptr;
    t->t_process_on_send = on_send;
    t->t_process_on_receive = on_receive;
    t->t_destroy = on_destroy;
    return t;
}

} // namespace

bool rtp_scramble_attach(RtpSession *session)
{
    RtpTransport *rtp = nullptr;
    RtpTransport *rtcp = nullptr;
    rtp_session_get_transports(session, &rtp, &rtcp);
    if (!rtp || !rtcp)
        return false;
    meta_rtp_transport_append_modifier(rtp, make(false));
    meta_rtp_transport_append_modifier(rtcp, make(true));
    return true;
}

RtpScrambleCounters rtp_scramble_counters()
{
    return { g_rtpSent, g_rtpReceived, g_rtcpSent, g_rtcpReceived };
}
