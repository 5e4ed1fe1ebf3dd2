#pragma once

// One call's audio stream: an RTP/RTCP port pair held when the call is created (so the offer can name
// the port), started once the offer and answer agree, scrambled on the wire, with the sound card
// on both ends and a local player whose sound only the local side hears. The pair is held by plain
// sockets until the media endpoint is ready: the stream itself is made then (attach), so neither the
// offer nor the answer waits for the media library, and a start asked for before that is kept for it.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sip/stack/pjmedia/stream_ports.h"

// The name of a call's audio thread (the stream's ticker), as profilers and /proc show it.
inline constexpr const char *kCallAudioThreadName = "call-audio";

struct _AudioStream;
struct OrtpEvQueue;
struct _MSFilter;
struct _RtpSession;

class CallStream
{
public:
    struct Params
    {
        std::string remoteAddr;
        unsigned remotePort = 0;
        int payloadType = -1;
        std::string remoteFmtp;
        bool send = true;
        bool receive = true;
        bool operator==(const Params &) const = default;
    };

    // Holds a pair of local ports on addr, and makes the stream on it at once when the media endpoint
    // is ready; nullptr when no pair could be held.
    static std::unique_ptr<CallStream> create(const std::string &addr);
    ~CallStream();
    CallStream(const CallStream &) = delete;
    CallStream &operator=(const CallStream &) = delete;

    unsigned localPort() const { return m_localPort; }
    // The stream's port on the conference bridge.
    int confSlot() const { return m_slot; }

    // Makes the stream on the held pair once the media endpoint is ready, and starts it when a start
    // was asked for meanwhile; true when the stream exists (also when it already did).
    bool attach();
    bool isAttached() const { return m_stream != nullptr; }
    // Starts with the negotiated parameters; the same parameters again change nothing, other
    // ones restart the stream (a new negotiation moved it). Before the stream is attached, the
    // parameters wait for it. 0, or -1 when it cannot start.
    int start(const Params &params);
    void stop();
    bool isRunning() const { return m_running; }
    // A start waits for the stream to be attached.
    bool isStartPending() const { return m_pending.has_value(); }
    const Params &params() const { return m_params; }

    _AudioStream *audioStream() const { return m_stream; }
    // The player mixed into this stream's playback only; nullptr when not running.
    _MSFilter *localPlayer() const;
    // RTP packets sent and received by the stream's session.
    unsigned long long packetsSent() const;
    unsigned long long packetsReceived() const;
    // Milliseconds since the last RTP or RTCP datagram arrived (or since the start, when none has);
    // -1 when not running.
    long long rxIdleMs() const;

    // The stream's receipt time as any thread may read it without the stack's lock: the call screen
    // looks at it every second on the GUI thread, and the lock can be held through a stalled send. It
    // outlives the stream and then answers -1.
    class RxWatch
    {
    public:
        long long idleMs() const;

    private:
        friend class CallStream;
        void watch(const _RtpSession *session);

        mutable std::mutex m_mutex;
        const _RtpSession *m_session = nullptr;
    };
    std::shared_ptr<const RxWatch> rxWatch() const { return m_rxWatch; }
    // Lets RTCP and the stream's other events through, and hands the loss the peer reports to the
    // encoder; from the stack's media tick.
    void iterate();

private:
    CallStream() = default;
    void passReportedLoss();
    void dropRtcpEvents();

    PortPairReservation m_reservation;
    _AudioStream *m_stream = nullptr;
    // The RTCP the running stream receives, for the loss the peer reports.
    OrtpEvQueue *m_rtcpEvents = nullptr;
    int m_reportedLoss = -1;
    std::string m_addr;
    unsigned m_localPort = 0;
    int m_slot = -1;
    bool m_running = false;
    Params m_params;
    std::optional<Params> m_pending;
    std::shared_ptr<RxWatch> m_rxWatch = std::make_shared<RxWatch>();
};
