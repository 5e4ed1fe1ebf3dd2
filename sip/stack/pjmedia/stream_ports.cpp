#include "sip/stack/pjmedia/stream_ports.h"

#include <mediastreamer2/msrtp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia/media_library.h"
#include "sip/stack/pjmedia/rtp_scramble.h"

namespace {

constexpr int kPortPairFirst = 20000;
constexpr int kPortPairLast = 59998;
constexpr int kPortPairAttempts = 64;

// Even candidates at random, so parallel calls and tests never collide.
int pickCandidate()
{
    static thread_local std::mt19937 random { std::random_device {}() };
    std::uniform_int_distribution<int> pick(kPortPairFirst / 2, kPortPairLast / 2);
    return pick(random) * 2;
}

// A UDP socket bound to addr:port without SO_REUSEADDR (so a held port is refused, not shared); -1
// when the port is taken.
int bindDatagram(const std::string &addr, int port)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(std::uint16_t(port));
    if (inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool PortPairReservation::reserve(const std::string &addr)
{
    release();
    for (int attempt = 0; attempt < kPortPairAttempts; ++attempt) {
        const int candidate = pickCandidate();
        const int rtp = bindDatagram(addr, candidate);
        if (rtp < 0)
            continue;
        const int rtcp = bindDatagram(addr, candidate + 1);
        if (rtcp < 0) {
            ::close(rtp);
            continue;
        }
        m_fds[0] = rtp;
        m_fds[1] = rtcp;
        m_port = unsigned(candidate);
        return true;
    }
    return false;
}

void PortPairReservation::release()
{
    for (int &fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool pjmedia_stream_prepare_wire(AudioStream *stream)
{
    if (!stream)
        return false;
    // The peers speak no STUN; its binding requests would only be noise on the wire.
    bool_t no = FALSE;
    media().ms_filter_call_method(stream->ms.rtpsend, MS_RTP_SEND_ENABLE_STUN, &no);
    if (!rtp_scramble_attach(stream->ms.sessions.rtp_session)) {
        pj_log(1, "stream.c", "RTP session without transports: the stream would go out unscrambled");
        return false;
    }
    return true;
}

AudioStream *pjmedia_stream_new_on_pair(MSFactory *factory, const std::string &addr, unsigned port)
{
    if (!factory)
        return nullptr;
    const int candidate = int(port);
    AudioStream *stream = media().audio_stream_new2(factory, addr.c_str(), candidate, candidate + 1);
    if (!stream)
        return nullptr;
    RtpSession *session = stream->ms.sessions.rtp_session;
    // oRTP binds with SO_REUSEADDR, under which Linux lets a second UDP socket take the same port:
    // bind again without it, so a pair another stream holds is refused instead of shared.
    media().rtp_session_set_reuseaddr(session, FALSE);
    if (media().rtp_session_set_local_addr(session, addr.c_str(), candidate, candidate + 1) == 0
        && media().rtp_session_get_local_port(session) == candidate
        && media().rtp_session_get_local_rtcp_port(session) == candidate + 1
        && pjmedia_stream_prepare_wire(stream))
        return stream;
    media().audio_stream_stop(stream);
    return nullptr;
}

AudioStream *pjmedia_stream_new_on_free_pair(MSFactory *factory, const std::string &addr, unsigned *port)
{
    if (!factory)
        return nullptr;
    // The offer names only the RTP port, so the peer sends its reports to the next one up: RTCP must
    // listen exactly there. oRTP's own choice puts it on an unrelated port, so a free even pair is
    // picked here.
    for (int attempt = 0; attempt < kPortPairAttempts; ++attempt) {
        const int candidate = pickCandidate();
        if (AudioStream *stream = pjmedia_stream_new_on_pair(factory, addr, unsigned(candidate))) {
            *port = unsigned(candidate);
            return stream;
        }
    }
    return nullptr;
}
