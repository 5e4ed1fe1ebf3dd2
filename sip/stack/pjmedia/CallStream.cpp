#include "sip/stack/pjmedia/CallStream.h"

#include <mediastreamer2/mediastream.h>
#include <mediastreamer2/msrtp.h>

#include <random>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia-codec/silk_ms_filters.h"
#include "sip/stack/pjmedia/conference.h"
#include "sip/stack/pjmedia/media_endpt.h"
#include "sip/stack/pjmedia/rtp_scramble.h"
#include "sip/stack/pjmedia/stream.h"

namespace {

constexpr const char *kSender = "stream.c";
// The jitter buffer's starting compensation; oRTP adapts it from there.
constexpr int kJitterMs = 60;
// Where the call's RTP/RTCP port pairs are picked.
constexpr int kPortPairFirst = 20000;
constexpr int kPortPairLast = 59998;
constexpr int kPortPairAttempts = 64;

} // namespace

std::unique_ptr<CallStream> CallStream::create(const std::string &addr)
{
    std::unique_ptr<CallStream> stream(new CallStream());
    if (!stream->bind(addr))
        return nullptr;
    stream->m_slot = pjmedia_conf_add_call_port(stream.get());
    return stream;
}

bool CallStream::bind(const std::string &addr)
{
    MSFactory *factory = pjmedia_endpt_factory();
    if (!factory)
        return false;
    m_addr = addr;
    // The offer names only the RTP port, so the peer sends its reports to the next one up: RTCP must
    // listen exactly there. oRTP's own choice puts it on an unrelated port, so a free even pair is
    // picked here, at random so parallel calls and tests never collide.
    static thread_local std::mt19937 random { std::random_device {}() };
    std::uniform_int_distribution<int> pick(kPortPairFirst / 2, kPortPairLast / 2);
    for (int attempt = 0; attempt < kPortPairAttempts && !m_stream; ++attempt) {
        const int port = pick(random) * 2;
        m_stream = audio_stream_new2(factory, addr.c_str(), port, port + 1);
        if (!m_stream)
            continue;
        RtpSession *session = m_stream->ms.sessions.rtp_session;
        // oRTP binds with SO_REUSEADDR, under which Linux lets a second UDP socket take the same port:
        // bind again without it, so a pair another stream holds is refused instead of shared.
        rtp_session_set_reuseaddr(session, FALSE);
        if (rtp_session_set_local_addr(session, addr.c_str(), port, port + 1) == 0
            && rtp_session_get_local_port(session) == port
            && rtp_session_get_local_rtcp_port(session) == port + 1) {
            m_localPort = unsigned(port);
        } else {
            audio_stream_stop(m_stream);
            m_stream = nullptr;
        }
    }
    if (!m_stream)
        return false;
    // The peers speak no STUN; its binding requests would only be noise on the wire.
    bool_t no = FALSE;
    ms_filter_call_method(m_stream->ms.rtpsend, MS_RTP_SEND_ENABLE_STUN, &no);
    if (!rtp_scramble_attach(m_stream->ms.sessions.rtp_session)) {
        pj_log(1, kSender, "RTP session without transports: the stream would go out unscrambled");
        audio_stream_stop(m_stream);
        m_stream = nullptr;
        return false;
    }
    return true;
}

CallStream::~CallStream()
{
    pjmedia_conf_remove_call_port(m_slot);
    if (m_stream)
        audio_stream_stop(m_stream); // also frees a stream that never started
}

int CallStream::start(const Params &params)
{
    if (!m_stream)
        return -1;
    const bool samePeer = params.remoteAddr == m_params.remoteAddr && params.remotePort == m_params.remotePort
        && params.payloadType == m_params.payloadType && params.remoteFmtp == m_params.remoteFmtp;
    if (m_running && samePeer) {
        // Hold and resume only change the direction.
        m_params = params;
        audio_stream_mute_rtp(m_stream, params.send ? FALSE : TRUE);
        return 0;
    }
    if (m_running) {
        // A started AudioStream cannot be re-pointed: a fresh one on the same ports takes over.
        const unsigned port = m_localPort;
        stop();
        m_stream = audio_stream_new2(pjmedia_endpt_factory(), m_addr.c_str(), int(port), int(port) + 1);
        bool_t no = FALSE;
        if (!m_stream || !rtp_scramble_attach(m_stream->ms.sessions.rtp_session))
            return -1;
        ms_filter_call_method(m_stream->ms.rtpsend, MS_RTP_SEND_ENABLE_STUN, &no);
    }
    m_params = params;
    pjmedia_stream_net_state_reset();
    if (PayloadType *pt = rtp_profile_get_payload(pjmedia_endpt_profile(), params.payloadType))
        payload_type_set_send_fmtp(pt, params.remoteFmtp.empty() ? nullptr : params.remoteFmtp.c_str());
    MSSndCard *card = pjmedia_endpt_snd_card();
    const int rc = audio_stream_start_full(m_stream, pjmedia_endpt_profile(), params.remoteAddr.c_str(),
        int(params.remotePort), params.remoteAddr.c_str(), int(params.remotePort) + 1, params.payloadType,
        kJitterMs, nullptr, nullptr, card, card, FALSE);
    if (rc != 0) {
        pj_log(1, kSender, "Stream failed to start (payload type %d)", params.payloadType);
        return -1;
    }
    if (m_stream->ms.decoder && std::string(m_stream->ms.decoder->desc->name) == "VoxlinSilkDec") {
        ms_filter_call_method(
            m_stream->ms.decoder, VOXLIN_SILK_DEC_SET_RTP_SESSION, m_stream->ms.sessions.rtp_session);
        // The silk playout grows the delay when packets come late and takes it back in pauses; a
        // jitter buffer adapting on its own as well would add delay after every hiccup that only
        // its slow decay takes back (measured: hundreds of ms for minutes after a stall).
        rtp_session_enable_adaptive_jitter_compensation(m_stream->ms.sessions.rtp_session, FALSE);
    }
    // Held calls keep the stream but send nothing.
    audio_stream_mute_rtp(m_stream, params.send ? FALSE : TRUE);
    m_running = true;
    pj_log(4, kSender, "Stream started: local port %u to %s:%u, pt %d", m_localPort,
        params.remoteAddr.c_str(), params.remotePort, params.payloadType);
    return 0;
}

void CallStream::stop()
{
    if (!m_stream)
        return;
    pjmedia_conf_stream_stopping(m_slot);
    audio_stream_stop(m_stream);
    m_stream = nullptr;
    m_running = false;
}

MSFilter *CallStream::localPlayer() const
{
    return m_running && m_stream ? audio_stream_get_local_player(m_stream) : nullptr;
}

unsigned long long CallStream::packetsSent() const
{
    return m_stream ? rtp_session_get_stats(m_stream->ms.sessions.rtp_session)->packet_sent : 0;
}

unsigned long long CallStream::packetsReceived() const
{
    return m_stream ? rtp_session_get_stats(m_stream->ms.sessions.rtp_session)->packet_recv : 0;
}

void CallStream::iterate()
{
    if (m_running && m_stream)
        audio_stream_iterate(m_stream);
}
