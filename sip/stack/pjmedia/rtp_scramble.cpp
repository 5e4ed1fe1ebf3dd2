/*
 * Hooks both oRTP transports of a session, so that datagrams are counted and put through the
 * socket layer's transform in either direction. Attaching creates one receipt time, held by the
 * two modifiers and by a map keyed on the session's address. Receiving or marking stamps that time
 * with the current clock, and the idle query looks it up by address and subtracts. The map is
 * guarded by a mutex; counters, clock pointer and receipt times are atomics used outside it.
 */
#include "sip/stack/pjmedia/rtp_scramble.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "sip/stack/pjlib/StackClock.h"
#include "sip/stack/pjlib/sock_io.h"
#include "sip/stack/pjmedia/media_library.h"

namespace {

std::atomic<std::uint64_t> g_rtpSent { 0 };
std::atomic<std::uint64_t> g_rtpReceived { 0 };
std::atomic<std::uint64_t> g_rtcpSent { 0 };
std::atomic<std::uint64_t> g_rtcpReceived { 0 };

int transform(mblk_t *m)
{
    // oRTP may hand a header and payload chain; scramble one contiguous private block.
    if (m->b_cont)
        media().msgpullup(m, -1);
    // Measured after the pull-up, since joining a chain changes the block's pointers.
    const auto len = std::size_t(m->b_wptr - m->b_rptr);
    sock_scramble_datagram(m->b_rptr, len);
    return int(len);
}

std::atomic<StackClock *> g_clock { nullptr };

std::int64_t nowMs()
{
    // Loaded once, so the test and the call use the same pointer even when another thread changes
    // the clock.
    StackClock *clock = g_clock.load();
    return (clock ? clock : StackClock::steady())->nowMs();
}

// The receipt time one session's two modifiers share.
struct Receipts
{
    std::atomic<std::int64_t> lastMs { 0 };
};

// Sessions by address, for the queries; an entry goes when the session's modifiers go.
std::mutex g_sessionsMutex;
std::unordered_map<const RtpSession *, std::shared_ptr<Receipts>> g_sessions;

// One modifier's state, reached through its data pointer and deleted in on_destroy. The session
// pointer serves as a map key and is not dereferenced here.
struct Tap
{
    bool rtcp = false;
    std::shared_ptr<Receipts> receipts;
    const RtpSession *session = nullptr;
};

Tap *tapOf(RtpTransportModifier *t)
{
    return static_cast<Tap *>(t->data);
}

int on_send(RtpTransportModifier *t, mblk_t *m)
{
    (tapOf(t)->rtcp ? g_rtcpSent : g_rtpSent)++;
    return transform(m);
}

int on_receive(RtpTransportModifier *t, mblk_t *m)
{
    Tap *tap = tapOf(t);
    (tap->rtcp ? g_rtcpReceived : g_rtpReceived)++;
    // RTP and RTCP write the same time, so either one keeps the session from looking idle.
    tap->receipts->lastMs = nowMs();
    return transform(m);
}

void on_destroy(RtpTransportModifier *t)
{
    Tap *tap = tapOf(t);
    {
        // A later session at the same address has entries of its own.
        std::lock_guard lock(g_sessionsMutex);
        const auto it = g_sessions.find(tap->session);
        // Runs once for each of the two modifiers: the first to go erases the entry, the second
        // finds it gone.
        if (it != g_sessions.end() && it->second == tap->receipts)
            g_sessions.erase(it);
    }
    // Each is released by the counterpart of what created it in make: new for the Tap, oRTP's
    // allocator for the modifier.
    delete tap;
    media().ortp_free(t);
}

RtpTransportModifier *make(bool rtcp, const std::shared_ptr<Receipts> &receipts, const RtpSession *session)
{
    auto *t = static_cast<RtpTransportModifier *>(media().ortp_malloc0(sizeof(RtpTransportModifier)));
    t->data = new Tap { rtcp, receipts, session };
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
    media().rtp_session_get_transports(session, &rtp, &rtcp);
    // Tested before anything is registered, so a false return leaves no map entry behind.
    if (!rtp || !rtcp)
        return false;
    auto receipts = std::make_shared<Receipts>();
    // Idle time counts from here; left at 0, the first query would return the whole clock reading.
    receipts->lastMs = nowMs();
    {
        std::lock_guard lock(g_sessionsMutex);
        g_sessions[session] = receipts;
    }
    media().meta_rtp_transport_append_modifier(rtp, make(false, receipts, session));
    media().meta_rtp_transport_append_modifier(rtcp, make(true, receipts, session));
    return true;
}

void rtp_scramble_set_clock(StackClock *clock)
{
    // The pointer is not owned: the clock has to outlive its use here, or be replaced first.
    g_clock = clock;
}

namespace {

std::shared_ptr<Receipts> receiptsOf(const RtpSession *session)
{
    // The shared pointer is copied under the lock, so the caller can go on using the receipts
    // after the entry is erased.
    std::lock_guard lock(g_sessionsMutex);
    const auto it = g_sessions.find(session);
    return it == g_sessions.end() ? nullptr : it->second;
}

} // namespace

long long rtp_scramble_rx_idle_ms(const RtpSession *session)
{
    const std::shared_ptr<Receipts> receipts = receiptsOf(session);
    if (!receipts)
        return -1;
    // A datagram may arrive between the two reads: now 5000 against a receipt at 5003 gives -3,
    // which becomes 0, so that no negative value is mistaken for the -1 above.
    return std::max<long long>(0, nowMs() - receipts->lastMs.load());
}

void rtp_scramble_mark_rx(const RtpSession *session)
{
    if (const std::shared_ptr<Receipts> receipts = receiptsOf(session))
        receipts->lastMs = nowMs();
}

RtpScrambleCounters rtp_scramble_counters()
{
    return { g_rtpSent, g_rtpReceived, g_rtcpSent, g_rtcpReceived };
}
