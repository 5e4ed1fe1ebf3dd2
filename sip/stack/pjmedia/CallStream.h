#pragma once

// One call's audio stream: RTP/RTCP sockets bound when the call is created (so the offer can name
// the port), started once the offer and answer agree, scrambled on the wire, with the sound card
// on both ends and a local player whose sound only the local side hears.
#include <memory>
#include <mutex>
#include <string>

struct _AudioStream;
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

    // Binds a pair of local ports on addr; nullptr when the media endpoint is missing or binding fails.
    static std::unique_ptr<CallStream> create(const std::string &addr);
    ~CallStream();
    CallStream(const CallStream &) = delete;
    CallStream &operator=(const CallStream &) = delete;

    unsigned localPort() const { return m_localPort; }
    // The stream's port on the conference bridge.
    int confSlot() const { return m_slot; }

    // Starts with the negotiated parameters; the same parameters again change nothing, other
    // ones restart the stream (a new negotiation moved it). 0, or -1 when it cannot start.
    int start(const Params &params);
    void stop();
    bool isRunning() const { return m_running; }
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
    // Lets RTCP and the stream's other events through; from the stack's media tick.
    void iterate();

private:
    CallStream() = default;
    bool bind(const std::string &addr);

    _AudioStream *m_stream = nullptr;
    std::string m_addr;
    unsigned m_localPort = 0;
    int m_slot = -1;
    bool m_running = false;
    Params m_params;
    std::shared_ptr<RxWatch> m_rxWatch = std::make_shared<RxWatch>();
};
