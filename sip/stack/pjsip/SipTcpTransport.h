#pragma once

// The one TCP transport of the user agent: connects to the SIP server, reads on the endpoint's worker
// (every byte through the framing socket layer), cuts the stream into messages, and watches the
// connection with a keep-alive every 80 s whose answer must come within tcp_ka_timeout seconds.
// Sends never wait for the peer: what the socket cannot take at once waits in the connection's own
// queue, written by the worker as room comes, so no caller holds the endpoint's lock over network I/O.
#include <osipparser2/osip_message.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sip/stack/pjlib/pj_types.h"
#include "sip/stack/pjsip/SipEndpoint.h"
#include "sip/stack/pjsip/SipStreamSplitter.h"

// Process-wide keep-alive settings, shared by every TCP connection and kept across stack restarts.
void pjsip_tcp_set_ka_timeout(int seconds);
int pjsip_tcp_get_ka_timeout();
// Asks the next keep-alive tick of any connection to send at once.
void pjsip_tcp_send_ka_now();
bool pjsip_tcp_ka_now_requested();
// Both back to their start-up values (tests: each starts as a fresh process would).
void pjsip_tcp_reset_ka_settings();

class SipTcpTransport : public std::enable_shared_from_this<SipTcpTransport>
{
public:
    enum class State { Idle, Connecting, Connected, Disconnected };
    // Runs on the worker with the endpoint's lock held; Disconnected comes once, with the close reason.
    using StateCallback = std::function<void(SipTcpTransport &tp, State state, pj_status_t reason)>;
    // Whole messages as received; without a callback they go to the endpoint's transactions.
    using MessageCallback = std::function<void(SipTcpTransport &tp, const std::string &message)>;

    static constexpr int kKeepAliveIntervalSec = 80;
    static constexpr int kKeepAliveTickMs = 2000;
    static constexpr int kResponseTickMs = 2000;
    static constexpr int kReceiveRoom = 16000;
    static constexpr char kKeepAliveData[] = "\r\n\r\n";
    // A peer that leaves this much unread, or takes nothing of it for this long, has stopped reading:
    // the connection is shut down as a failed send.
    static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
    static constexpr int kSendStallMs = 5000;

    static std::shared_ptr<SipTcpTransport> create(SipEndpoint &endpoint);
    ~SipTcpTransport();
    SipTcpTransport(const SipTcpTransport &) = delete;
    SipTcpTransport &operator=(const SipTcpTransport &) = delete;

    void setStateCallback(StateCallback callback) { m_stateCallback = std::move(callback); }
    void setMessageCallback(MessageCallback callback) { m_messageCallback = std::move(callback); }

    // Blocks the calling thread until connected or failed (at most timeoutMs). For tests and tools.
    pj_status_t connect(const std::string &host, std::uint16_t port, int timeoutMs = 10000);
    // Starts connecting and returns at once (use with the endpoint's lock held). A host name is looked
    // up on a thread of its own, the connect completes on the worker's poll loop; a connection not
    // up within timeoutMs fails with PJ_ETIMEDOUT. Failure reports Disconnected with the reason.
    pj_status_t connectAsync(const std::string &host, std::uint16_t port, int timeoutMs = 10000);
    // Runs fn on the worker once the connection is up (PJ_SUCCESS) or has failed; at once when that
    // is already known. Use with the endpoint's lock held.
    void whenConnected(std::function<void(pj_status_t status)> fn);
    // Sends one whole SIP message without waiting: what the socket cannot take now is queued behind
    // anything already waiting. A failed write or a queue over its bound shuts the connection down.
    pj_status_t send(const char *data, std::size_t len);
    pj_status_t sendMessage(osip_message_t *message);
    // Cancels the timers and shuts the socket down both ways; the worker then sees the end of the
    // stream, closes the socket and reports Disconnected with this reason.
    void shutdown(pj_status_t reason);

    State state() const { return m_state; }
    pj_status_t closeReason() const { return m_closeReason; }
    const std::string &remoteHost() const { return m_remoteHost; }
    std::uint16_t remotePort() const { return m_remotePort; }
    std::string localAddress() const { return m_localAddress; }
    std::uint16_t localPort() const { return m_localPort; }

    // Keep-alive state, for the account layer's logs and for tests (read with the lock held).
    std::int64_t lastKaSentMs() const { return m_lastKaSentMs; }
    std::int64_t kaResponseDelayMs() const { return m_kaResponseDelayMs; }
    bool isKaResponseWatchActive() const;
    int keepAlivesSent() const { return m_keepAlivesSent; }
    // Bytes sent but not yet taken by the socket (read with the lock held).
    std::size_t queuedBytes() const { return m_outgoing.size(); }

private:
    explicit SipTcpTransport(SipEndpoint &endpoint);

    struct Lookup;
    void onConnected(pj_sock_t sock);
    void becomeConnected();
    void onLookupDone();
    void connectNext();
    void onConnectReady();
    void failConnect(pj_status_t reason);
    void runConnectWaiters(pj_status_t status);
    void onSocketEvent(short revents);
    void onReadable();
    void onWritable();
    void armStallWatch();
    void failSend(pj_status_t status);
    void onDataRead();
    // readNs: when the bytes were read, for the wire record.
    void deliverMessages(std::int64_t readNs);
    void keepAliveTick();
    void responseWatchTick();
    void armKeepAlive(int delayMs);
    void armResponseWatch(int delayMs);
    void cancelTimers();
    // Closes the socket and marks the connection gone, keeping the first close reason.
    void markDisconnected(pj_status_t reason);
    void destroy(pj_status_t reason);

    SipEndpoint &m_endpoint;
    std::atomic<State> m_state{State::Idle};
    pj_sock_t m_sock = -1;
    std::atomic<pj_status_t> m_closeReason{PJ_SUCCESS};
    std::string m_remoteHost;
    std::uint16_t m_remotePort = 0;
    std::string m_localAddress;
    std::uint16_t m_localPort = 0;
    SipStreamSplitter m_splitter;
    StackTimerHeap::Id m_kaTimer = 0;
    StackTimerHeap::Id m_kaResponseTimer = 0;
    // Package bytes the socket has not taken yet, oldest first; the stall watch runs while there are any.
    std::string m_outgoing;
    StackTimerHeap::Id m_stallTimer = 0;
    std::int64_t m_lastKaSentMs = 0;
    std::int64_t m_kaResponseDelayMs = 0;
    std::atomic<int> m_keepAlivesSent{0};
    // Connecting: the addresses still to try, the lookup under way, the time-out.
    std::vector<sockaddr_storage> m_addresses;
    std::shared_ptr<Lookup> m_lookup;
    StackTimerHeap::Id m_connectTimer = 0;
    pj_status_t m_connectError = PJ_SUCCESS;
    std::vector<std::function<void(pj_status_t)>> m_connectWaiters;
    StateCallback m_stateCallback;
    MessageCallback m_messageCallback;
};
