#include "sip/stack/pjmedia/CallStream.h"

#include <mediastreamer2/msrtp.h>
#include <mediastreamer2/msticker.h>

#include <pthread.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia-codec/silk_ms_filters.h"
#include "sip/stack/pjmedia/conference.h"
#include "sip/stack/pjmedia/media_endpt.h"
#include "sip/stack/pjmedia/media_library.h"
#include "sip/stack/pjmedia/rtp_scramble.h"
#include "sip/stack/pjmedia/stream.h"
#include "sip/stack/pjmedia/stream_ports.h"

namespace {

constexpr const char *kCallStreamSender = "stream.c";
// The jitter buffer's starting compensation; oRTP adapts it from there.
constexpr int kJitterMs = 60;
// The stream's graph runs once per packet time, not twice.
constexpr int kTickMs = 20;

// The ticker's wait for its next tick, in one sleep to the tick's time. The library's own wait sleeps
// in steps of at most 10 ms, so a 20 ms tick woke the thread twice: as many wake-ups as a 10 ms ticker.
// Its data is the ticker itself, as for the library's own wait, so the swap is safe on a running ticker.
int waitNextTick(void *data, uint64_t tickTimeMs)
{
    auto *ticker = static_cast<MSTicker *>(data);
    // The library leaves its threads unnamed; this one is named so that its share of a call's CPU
    // can be told from the rest.
    thread_local bool named = false;
    if (!named) {
        named = true;
        pthread_setname_np(pthread_self(), kCallAudioThreadName);
    }
    for (;;) {
        pthread_mutex_lock(&ticker->cur_time_lock);
        const uint64_t now = ticker->get_cur_time_ptr(ticker->get_cur_time_data) - ticker->orig;
        pthread_mutex_unlock(&ticker->cur_time_lock);
        if (now >= tickTimeMs)
            return int(now - tickTimeMs);
        const uint64_t ms = tickTimeMs - now;
        timespec rest { time_t(ms / 1000), long(ms % 1000) * 1000000L };
        while (clock_nanosleep(CLOCK_MONOTONIC, 0, &rest, &rest) == EINTR) { }
    }
}

} // namespace

std::unique_ptr<CallStream> CallStream::create(const std::string &addr)
{
    std::unique_ptr<CallStream> stream(new CallStream());
    stream->m_addr = addr;
    if (!stream->m_reservation.reserve(addr))
        return nullptr;
    stream->m_localPort = stream->m_reservation.port();
    stream->m_slot = pjmedia_conf_add_call_port(stream.get());
    if (pjmedia_endpt_ready())
        stream->attach();
    return stream;
}

bool CallStream::attach()
{
    if (m_stream)
        return true;
    if (!pjmedia_endpt_ready())
        return false;
    // The plain sockets let go of the pair just before the stream binds it again.
    m_reservation.release();
    m_stream = pjmedia_stream_new_on_pair(pjmedia_endpt_factory(), m_addr, m_localPort);
    if (!m_stream) {
        pj_log(1, kCallStreamSender, "The stream could not take its port pair %u", m_localPort);
        m_pending.reset();
        return false;
    }
    if (m_pending) {
        const Params params = *m_pending;
        m_pending.reset();
        start(params);
    }
    return true;
}

CallStream::~CallStream()
{
    m_rxWatch->watch(nullptr);
    pjmedia_conf_remove_call_port(m_slot);
    dropRtcpEvents();
    if (m_stream)
        media().audio_stream_stop(m_stream); // also frees a stream that never started
}

int CallStream::start(const Params &params)
{
    if (!m_stream) {
        if (!m_reservation.held())
            return -1;
        // Signalling went on without the media library; the stream starts as soon as it is attached.
        m_params = params;
        m_pending = params;
        return 0;
    }
    const bool samePeer = params.remoteAddr == m_params.remoteAddr && params.remotePort == m_params.remotePort
        && params.payloadType == m_params.payloadType && params.remoteFmtp == m_params.remoteFmtp;
    if (m_running && samePeer) {
        // Hold and resume only change the direction.
        m_params = params;
        media().audio_stream_mute_rtp(m_stream, params.send ? FALSE : TRUE);
        return 0;
    }
    if (m_running) {
        // A started AudioStream cannot be re-pointed: a fresh one on the same ports takes over.
        const unsigned port = m_localPort;
        stop();
        m_stream
            = media().audio_stream_new2(pjmedia_endpt_factory(), m_addr.c_str(), int(port), int(port) + 1);
        if (!pjmedia_stream_prepare_wire(m_stream))
            return -1;
    }
    m_params = params;
    pjmedia_stream_net_state_reset();
    if (PayloadType *pt = rtp_profile_get_payload(pjmedia_endpt_profile(), params.payloadType))
        media().payload_type_set_send_fmtp(
            pt, params.remoteFmtp.empty() ? nullptr : params.remoteFmtp.c_str());
    MSSndCard *card = pjmedia_endpt_snd_card();
    // Only what a call uses: its local player (the notices) and concealment when the decoder has none.
    // The volume meters, equalizers, tone generators, mixed recording, remote playing and flow control
    // the stream would otherwise put in its graph run on every tick of the call for nothing.
    media().audio_stream_set_features(
        m_stream, AUDIO_STREAM_FEATURE_LOCAL_PLAYING | AUDIO_STREAM_FEATURE_PLC);
    if (!m_stream->ms.sessions.ticker) {
        // The stream makes its ticker only when it has none: one of the packet time, so the capture, the
        // encoder, the RTP receiver and the playout run once per frame instead of twice.
        MSTickerParams tickerParams {};
        tickerParams.name = "Audio MSTicker";
        tickerParams.prio = MS_TICKER_PRIO_HIGH;
        if (MSTicker *ticker = media().ms_ticker_new_with_params(&tickerParams)) {
            ticker->interval = kTickMs;
            media().ms_ticker_set_tick_func(ticker, waitNextTick, ticker);
            m_stream->ms.sessions.ticker = ticker;
        }
    }
    const int rc = media().audio_stream_start_full(m_stream, pjmedia_endpt_profile(),
        params.remoteAddr.c_str(), int(params.remotePort), params.remoteAddr.c_str(),
        int(params.remotePort) + 1, params.payloadType, kJitterMs, nullptr, nullptr, card, card, FALSE);
    if (rc != 0) {
        pj_log(1, kCallStreamSender, "Stream failed to start (payload type %d)", params.payloadType);
        return -1;
    }
    if (m_stream->ms.decoder && std::string(m_stream->ms.decoder->desc->name) == "VoxlinSilkDec") {
        media().ms_filter_call_method(
            m_stream->ms.decoder, VOXLIN_SILK_DEC_SET_RTP_SESSION, m_stream->ms.sessions.rtp_session);
        // The silk playout grows the delay when packets come late and takes it back in pauses; a
        // jitter buffer adapting on its own as well would add delay after every hiccup that only
        // its slow decay takes back (measured: hundreds of ms for minutes after a stall).
        media().rtp_session_enable_adaptive_jitter_compensation(m_stream->ms.sessions.rtp_session, FALSE);
    }
    if (m_stream->ms.encoder && std::string(m_stream->ms.encoder->desc->name) == "VoxlinSilkEnc") {
        // The encoder carries redundancy for lost packets only while the peer reports loss.
        m_rtcpEvents = media().ortp_ev_queue_new();
        m_reportedLoss = -1;
        media().rtp_session_register_event_queue(m_stream->ms.sessions.rtp_session, m_rtcpEvents);
    }
    // Held calls keep the stream but send nothing.
    media().audio_stream_mute_rtp(m_stream, params.send ? FALSE : TRUE);
    // The quiet time counts from the start: a call that rang a long while is not quiet for it.
    rtp_scramble_mark_rx(m_stream->ms.sessions.rtp_session);
    m_running = true;
    m_rxWatch->watch(m_stream->ms.sessions.rtp_session);
    pj_log(4, kCallStreamSender, "Stream started: local port %u to %s:%u, pt %d", m_localPort,
        params.remoteAddr.c_str(), params.remotePort, params.payloadType);
    return 0;
}

void CallStream::stop()
{
    m_pending.reset();
    if (!m_stream)
        return;
    m_rxWatch->watch(nullptr);
    pjmedia_conf_stream_stopping(m_slot);
    dropRtcpEvents();
    media().audio_stream_stop(m_stream);
    m_stream = nullptr;
    m_running = false;
}

void CallStream::dropRtcpEvents()
{
    if (!m_rtcpEvents)
        return;
    media().rtp_session_unregister_event_queue(m_stream->ms.sessions.rtp_session, m_rtcpEvents);
    media().ortp_ev_queue_destroy(m_rtcpEvents);
    m_rtcpEvents = nullptr;
}

MSFilter *CallStream::localPlayer() const
{
    return m_running && m_stream ? media().audio_stream_get_local_player(m_stream) : nullptr;
}

unsigned long long CallStream::packetsSent() const
{
    return m_stream ? media().rtp_session_get_stats(m_stream->ms.sessions.rtp_session)->packet_sent : 0;
}

unsigned long long CallStream::packetsReceived() const
{
    return m_stream ? media().rtp_session_get_stats(m_stream->ms.sessions.rtp_session)->packet_recv : 0;
}

long long CallStream::rxIdleMs() const
{
    return m_rxWatch->idleMs();
}

long long CallStream::RxWatch::idleMs() const
{
    // Only looked up by address, under the lock that the stream takes before its session goes.
    std::lock_guard lock(m_mutex);
    return m_session ? rtp_scramble_rx_idle_ms(m_session) : -1;
}

void CallStream::RxWatch::watch(const _RtpSession *session)
{
    std::lock_guard lock(m_mutex);
    m_session = session;
}

void CallStream::iterate()
{
    if (m_running && m_stream) {
        media().audio_stream_iterate(m_stream);
        passReportedLoss();
    }
}

void CallStream::passReportedLoss()
{
    if (!m_rtcpEvents)
        return;
    const MediaLibrary &ml = media();
    const std::uint32_t ssrc = ml.rtp_session_get_send_ssrc(m_stream->ms.sessions.rtp_session);
    int loss = -1;
    std::vector<std::uint8_t> datagram;
    while (OrtpEvent *event = ml.ortp_ev_queue_get(m_rtcpEvents)) {
        if (ml.ortp_event_get_type(event) == ORTP_EVENT_RTCP_PACKET_RECEIVED) {
            datagram.clear();
            for (const mblk_t *b = ml.ortp_event_get_data(event)->packet; b; b = b->b_cont)
                datagram.insert(datagram.end(), b->b_rptr, b->b_wptr);
            if (const int reported = pjmedia_rtcp_reported_loss_percent(datagram.data(), datagram.size(), ssrc);
                reported >= 0)
                loss = reported; // the latest report counts
        }
        ml.ortp_event_destroy(event);
    }
    if (loss < 0 || loss == m_reportedLoss)
        return;
    m_reportedLoss = loss;
    pj_log(4, kCallStreamSender, "The peer reports %d%% loss: the encoder expects as much", loss);
    ml.ms_filter_call_method(m_stream->ms.encoder, MS_AUDIO_ENCODER_SET_PACKET_LOSS, &loss);
}
