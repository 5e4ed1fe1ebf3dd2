/*
 * Carries SIP over one outgoing TCP connection, from name lookup to close, driven by the
 * endpoint's watches, timers and posted tasks. An asynchronous attempt tries the resolved
 * addresses in turn and ends in becomeConnected or failConnect; connect does the same while
 * blocking its caller. Once up, received bytes pass through the splitter to the message callback
 * or the endpoint, and unsent bytes wait in m_outgoing. Closing has two steps: shutdown records
 * m_closeReason and shuts the socket, then the read that sees its end calls destroy. Tasks, timers
 * and watches hold weak references, so they never keep the transport alive.
 */
#include "sip/stack/pjsip/SipTcpTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjlib/sip_limits.h"
#include "sip/stack/pjlib/sock_io.h"
#include "sip/stack/pjsip/SipMessageRules.h"
#include "sip/stack/pjsip/SipWireLog.h"
#include "sip/stack/pjsip/SipMessageText.h"

namespace {

constexpr const char *kSipTcpTransportSender = "tcptp";

constexpr int kDefaultKaTimeoutSec = 6;
// Both settings are shared by every transport in the process and are atomic because their setters
// take no lock.
std::atomic<int> g_kaTimeoutSec{kDefaultKaTimeoutSec};
// A one-shot request: the first transport that sends a keep-alive for it clears it for the others
// too.
std::atomic<bool> g_sendKeepAliveInstantly{false};

// Whole seconds and milliseconds of a span, seconds rounded down as the stack's time values are.
struct SecMsec
{
    long sec;
    long msec;
};

// Division rounds toward zero, so a negative span needs the correction: -1500 ms first gives -1 s
// and -500 ms, then -2 s and 500 ms.
SecMsec split(std::int64_t ms)
{
    std::int64_t sec = ms / 1000;
    std::int64_t msec = ms % 1000;
    if (msec < 0) {
        --sec;
        msec += 1000;
    }
    return {long(sec), long(msec)};
}

// For a family other than IPv4 or IPv6 the text is empty and *port keeps its old value.
std::string addressText(const sockaddr_storage &address, std::uint16_t *port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        *port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        *port = ntohs(in6->sin6_port);
    }
    return text;
}

// The socket is made non-blocking so that poll can bound the wait, and it stays so afterwards: the
// read loop relies on PJ_EWOULDBLOCK to stop.
pj_status_t connectSocket(pj_sock_t sock, const addrinfo *ai, int timeoutMs)
{
    const int fd = int(sock);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
        return PJ_SUCCESS;
    if (errno != EINPROGRESS)
        return PJ_STATUS_FROM_OS(errno);
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready == 0)
        return PJ_ETIMEDOUT;
    if (ready < 0)
        return PJ_STATUS_FROM_OS(errno);
    // Being writable only says that the attempt is over. SO_ERROR tells how it went, with 0 for an
    // established connection.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    return PJ_STATUS_FROM_OS(err);
}

// An address written as digits needs no lookup.
bool numericAddress(const std::string &host, std::uint16_t port, sockaddr_storage *address)
{
    *address = {};
    auto *in = reinterpret_cast<sockaddr_in *>(address);
    if (::inet_pton(AF_INET, host.c_str(), &in->sin_addr) == 1) {
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        return true;
    }
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(address);
    if (::inet_pton(AF_INET6, host.c_str(), &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        return true;
    }
    return false;
}

} // namespace

// A name lookup runs on a thread of its own that touches nothing but this record: the worker learns
// of the result through the event descriptor it watches, and whichever side lets go last closes it.
// The transport or the whole stack may be gone by the time the lookup ends.
struct SipTcpTransport::Lookup
{
    // Stays -1 when no descriptor could be opened, so the destructor has nothing to close.
    int fd = -1;
    // Guards addresses, which the lookup thread fills and the worker takes out.
    std::mutex mutex;
    std::vector<sockaddr_storage> addresses;
    ~Lookup()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void pjsip_tcp_set_ka_timeout(int seconds)
{
    // Also applies to a wait already running, because the response watch reads the value afresh at
    // each tick.
    g_kaTimeoutSec = seconds;
}

int pjsip_tcp_get_ka_timeout()
{
    return g_kaTimeoutSec;
}

void pjsip_tcp_send_ka_now()
{
    // No timer is brought forward: the request is served at a transport's next keep-alive tick and
    // stays set until then.
    g_sendKeepAliveInstantly = true;
}

bool pjsip_tcp_ka_now_requested()
{
    return g_sendKeepAliveInstantly;
}

void pjsip_tcp_reset_ka_settings()
{
    g_kaTimeoutSec = kDefaultKaTimeoutSec;
    g_sendKeepAliveInstantly = false;
}

std::shared_ptr<SipTcpTransport> SipTcpTransport::create(SipEndpoint &endpoint)
{
    // A shared owner must exist from the start, since the methods use weak_from_this and
    // shared_from_this.
    return std::shared_ptr<SipTcpTransport>(new SipTcpTransport(endpoint));
}

SipTcpTransport::SipTcpTransport(SipEndpoint &endpoint)
    : m_endpoint(endpoint)
{
}

SipTcpTransport::~SipTcpTransport()
{
    // The lookup thread is not waited for, as it holds its own reference to the record.
    // Descriptors are unwatched before they are closed, because the system may hand the same
    // number to another socket at once. No callback runs from here.
    std::lock_guard guard(m_endpoint.lock());
    cancelTimers();
    m_endpoint.timers().cancel(m_connectTimer);
    if (m_lookup)
        m_endpoint.unwatch(m_lookup->fd);
    if (m_sock >= 0) {
        m_endpoint.unwatch(int(m_sock));
        pj_sock_close(m_sock);
        m_sock = -1;
    }
}

// Blocks through the lookup and the connection attempts. A failure leaves the state Idle, so the
// call may be repeated, while a failed connectAsync ends in Disconnected for good.
pj_status_t SipTcpTransport::connect(const std::string &host, std::uint16_t port, int timeoutMs)
{
    if (m_state != State::Idle)
        return PJ_EINVALIDOP;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        pj_log(2, kSipTcpTransportSender, "Unable to resolve %s", host.c_str());
        return PJ_STATUS_FROM_OS(EHOSTUNREACH);
    }
    pj_status_t status = PJ_STATUS_FROM_OS(ECONNREFUSED);
    pj_sock_t sock = -1;
    // Every address gets the full timeoutMs: three silent ones at 5000 ms hold the caller for 15
    // seconds, with the lookup time on top.
    for (const addrinfo *ai = found; ai; ai = ai->ai_next) {
        status = pj_sock_socket(ai->ai_family, SOCK_STREAM, 0, &sock);
        if (status != PJ_SUCCESS)
            continue;
        status = connectSocket(sock, ai, timeoutMs);
        if (status == PJ_SUCCESS)
            break;
        pj_sock_close(sock);
        sock = -1;
    }
    ::freeaddrinfo(found);
    if (status != PJ_SUCCESS) {
        pj_log(2, kSipTcpTransportSender, "TCP connect to %s:%d failed: %s", host.c_str(), int(port), pj_status_text(status));
        return status;
    }
    m_remoteHost = host;
    m_remotePort = port;
    onConnected(sock);
    return PJ_SUCCESS;
}

// PJ_SUCCESS only means that the attempt has begun; its outcome comes through the waiters and the
// state callback. An error return leaves the transport Idle.
pj_status_t SipTcpTransport::connectAsync(const std::string &host, std::uint16_t port, int timeoutMs)
{
    std::lock_guard guard(m_endpoint.lock());
    if (m_state != State::Idle)
        return PJ_EINVALIDOP;
    std::weak_ptr<SipTcpTransport> weak = weak_from_this();
    sockaddr_storage numeric {};
    std::shared_ptr<Lookup> lookup;
    if (numericAddress(host, port, &numeric)) {
        m_addresses = { numeric };
    } else {
        lookup = std::make_shared<Lookup>();
        // Opened before any member changes, so a failure here has nothing to undo.
        lookup->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (lookup->fd < 0)
            return PJ_STATUS_FROM_OS(errno);
    }
    m_remoteHost = host;
    m_remotePort = port;
    m_state = State::Connecting;
    m_connectError = PJ_STATUS_FROM_OS(ECONNREFUSED);
    // One timer bounds the whole attempt, the lookup and all addresses together, unlike the limit
    // per address in connect.
    m_connectTimer = m_endpoint.timers().schedule(timeoutMs, [weak] {
        if (auto self = weak.lock()) {
            // The timer has fired, so its id is forgotten before failConnect cancels by it.
            self->m_connectTimer = 0;
            self->failConnect(PJ_ETIMEDOUT);
        }
    });
    if (!lookup) {
        // The connect itself starts on the worker, so a refusal is reported there, never inside the
        // caller's own call.
        m_endpoint.post([weak] {
            if (auto self = weak.lock())
                self->connectNext();
        });
        return PJ_SUCCESS;
    }
    m_lookup = lookup;
    m_endpoint.watch(lookup->fd, [weak](short) {
        if (auto self = weak.lock())
            self->onLookupDone();
    });
    // getaddrinfo cannot be interrupted, so the thread is detached. After a time-out it runs on,
    // and its late result goes away with the record.
    std::thread([lookup, host, port] {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        std::vector<sockaddr_storage> addresses;
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0) {
            for (const addrinfo *ai = found; ai; ai = ai->ai_next) {
                sockaddr_storage address {};
                // Copied because freeaddrinfo releases the list; the minimum keeps the copy inside
                // sockaddr_storage.
                std::memcpy(&address, ai->ai_addr, std::min<std::size_t>(ai->ai_addrlen, sizeof address));
                addresses.push_back(address);
            }
            ::freeaddrinfo(found);
        }
        {
            // The result is stored before the event is raised, so the worker finds it complete
            // when it wakes.
            std::lock_guard guard(lookup->mutex);
            lookup->addresses = std::move(addresses);
        }
        const std::uint64_t one = 1;
        // An eventfd takes an 8-byte count, and any nonzero one makes it readable. It is written
        // after a failed lookup too, so that an empty list is reported at once and not left to the
        // connect timer.
        [[maybe_unused]] ssize_t n = ::write(lookup->fd, &one, sizeof one);
    }).detach();
    return PJ_SUCCESS;
}

// Calls fn at once when connected, through a posted task when disconnected, and otherwise keeps it
// until the attempt ends.
void SipTcpTransport::whenConnected(std::function<void(pj_status_t)> fn)
{
    if (m_state == State::Connected) {
        // A connection being shut down is still in state Connected, so its close reason is passed
        // on in place of success.
        fn(m_closeReason == PJ_SUCCESS ? PJ_SUCCESS : pj_status_t(m_closeReason));
        return;
    }
    if (m_state == State::Disconnected) {
        // Captured by value, as the transport may be gone when the task runs.
        const pj_status_t reason = m_closeReason;
        m_endpoint.post([fn = std::move(fn), reason] { fn(reason); });
        return;
    }
    m_connectWaiters.push_back(std::move(fn));
}

void SipTcpTransport::onLookupDone()
{
    // The attempt has already ended and dropped the record.
    if (!m_lookup)
        return;
    std::shared_ptr<Lookup> lookup = std::move(m_lookup);
    // The event count is never read, so the descriptor stays readable and would keep firing if it
    // were still watched.
    m_endpoint.unwatch(lookup->fd);
    {
        std::lock_guard guard(lookup->mutex);
        m_addresses = std::move(lookup->addresses);
    }
    // With nothing to try, connectNext goes straight to failConnect and reports this error.
    if (m_addresses.empty()) {
        pj_log(2, kSipTcpTransportSender, "Unable to resolve %s", m_remoteHost.c_str());
        m_connectError = PJ_STATUS_FROM_OS(EHOSTUNREACH);
    }
    connectNext();
}

void SipTcpTransport::connectNext()
{
    // Stops a late task after the time-out has ended the attempt, or after a shutdown that has set
    // the reason while the state is still Connecting.
    if (m_state != State::Connecting || m_closeReason != PJ_SUCCESS)
        return;
    while (!m_addresses.empty()) {
        const sockaddr_storage address = m_addresses.front();
        // Taken off the list before it is tried, so onConnectReady can call back in and go on with
        // the next one. With two addresses that both refuse, the second refusal finds the list
        // empty and its error is the one reported.
        m_addresses.erase(m_addresses.begin());
        pj_sock_t sock = -1;
        pj_status_t status = pj_sock_socket(address.ss_family, SOCK_STREAM, 0, &sock);
        if (status != PJ_SUCCESS) {
            m_connectError = status;
            continue;
        }
        const int fd = int(sock);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        const socklen_t len = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), len) == 0) {
            m_sock = sock;
            becomeConnected();
            return;
        }
        if (errno == EINPROGRESS) {
            m_sock = sock;
            std::weak_ptr<SipTcpTransport> weak = weak_from_this();
            // The outcome is not known yet; the socket turning writable brings onConnectReady.
            m_endpoint.watch(
                fd,
                [weak](short) {
                    if (auto self = weak.lock())
                        self->onConnectReady();
                },
                POLLOUT);
            return;
        }
        // Read before the close, which may overwrite errno.
        m_connectError = PJ_STATUS_FROM_OS(errno);
        pj_sock_close(sock);
    }
    failConnect(m_connectError);
}

void SipTcpTransport::onConnectReady()
{
    // A shutdown while connecting has its own task on the way.
    if (m_state != State::Connecting || m_sock < 0 || m_closeReason != PJ_SUCCESS)
        return;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(int(m_sock), SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    // Woken too early: the watch stays and a later event decides.
    if (err == EINPROGRESS)
        return;
    if (err == 0) {
        becomeConnected();
        return;
    }
    m_connectError = PJ_STATUS_FROM_OS(err);
    // This address is done with. m_sock goes back to -1 so that neither a stale event nor the
    // destructor touches the closed descriptor.
    m_endpoint.unwatch(int(m_sock));
    pj_sock_close(m_sock);
    m_sock = -1;
    connectNext();
}

void SipTcpTransport::failConnect(pj_status_t reason)
{
    // The connect timer and the task posted by shutdown may both arrive; the second finds the
    // attempt ended.
    if (m_state != State::Connecting)
        return;
    m_endpoint.timers().cancel(m_connectTimer);
    m_connectTimer = 0;
    // The lookup thread may still hold the record, in which case the descriptor is closed when the
    // thread ends.
    if (m_lookup) {
        m_endpoint.unwatch(m_lookup->fd);
        m_lookup.reset();
    }
    m_addresses.clear();
    // An earlier reason wins, which is why m_closeReason and not the argument is reported below.
    // If shutdown(PJ_SUCCESS) is followed by the time-out before its task runs, the waiters get
    // PJ_ECANCELLED.
    markDisconnected(reason);
    pj_log(2, kSipTcpTransportSender, "TCP connect to %s:%d failed: %s", m_remoteHost.c_str(), int(m_remotePort),
        pj_status_text(m_closeReason));
    // The owner may drop its last reference in a callback.
    auto keep = shared_from_this();
    runConnectWaiters(m_closeReason);
    if (m_stateCallback)
        m_stateCallback(*this, State::Disconnected, m_closeReason);
}

void SipTcpTransport::runConnectWaiters(pj_status_t status)
{
    // Moved out first, so a waiter that registers another one does not change the list being
    // walked.
    auto waiters = std::move(m_connectWaiters);
    m_connectWaiters.clear();
    for (auto &fn : waiters)
        fn(status);
}

// connect has not taken the lock up to here. It stays held while the waiters and the state
// callback run.
void SipTcpTransport::onConnected(pj_sock_t sock)
{
    std::lock_guard guard(m_endpoint.lock());
    m_sock = sock;
    becomeConnected();
}

void SipTcpTransport::becomeConnected()
{
    m_endpoint.timers().cancel(m_connectTimer);
    m_connectTimer = 0;
    // Without this, Nagle's algorithm could hold a small message back until earlier data is
    // acknowledged.
    const int one = 1;
    ::setsockopt(int(m_sock), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (::getsockname(int(m_sock), reinterpret_cast<sockaddr *>(&local), &len) == 0)
        m_localAddress = addressText(local, &m_localPort);
    const pj_sock_t sock = m_sock;
    m_state = State::Connected;
    // The interval counts from the connection, so the first keep-alive is not sent right away
    // unless one was requested. A response delay of 0 means that no data has come yet.
    m_lastKaSentMs = m_endpoint.clock().nowMs();
    m_kaResponseDelayMs = 0;
    armKeepAlive(kKeepAliveTickMs);
    std::weak_ptr<SipTcpTransport> weak = weak_from_this();
    m_endpoint.watch(int(sock), [weak](short revents) {
        if (auto self = weak.lock())
            self->onSocketEvent(revents);
    });
    pj_log(4, kSipTcpTransportSender, "TCP transport %s:%d connected to %s:%d", m_localAddress.c_str(), int(m_localPort),
           m_remoteHost.c_str(), int(m_remotePort));
    // A waiter may drop the owner's last reference while this method still uses the members.
    auto keep = shared_from_this();
    runConnectWaiters(PJ_SUCCESS);
    if (m_stateCallback && m_state == State::Connected)
        m_stateCallback(*this, State::Connected, PJ_SUCCESS);
}

pj_status_t SipTcpTransport::send(const char *data, std::size_t len)
{
    // A failure below calls shutdown, which takes the same lock again, so the endpoint's lock has
    // to be recursive.
    std::lock_guard guard(m_endpoint.lock());
    if (m_state != State::Connected || m_closeReason != PJ_SUCCESS)
        return PJ_EINVALIDOP;
    pj_ssize_t size = pj_ssize_t(len);
    // Only the step from an empty to a filled queue turns on POLLOUT and the stall timer. Later
    // sends leave both alone, or a busy sender would keep pushing the stall deadline ahead.
    const bool wasQueued = !m_outgoing.empty();
    // Stamped before the write: on loopback the write can hand the processor to the reader at once.
    const std::int64_t sendNs = sipwire::recording() ? sipwire::nowNs() : 0;
    pj_status_t status = sock_send_queued(m_sock, data, &size, 0, m_outgoing);
    if (status == PJ_ETOOBIG) {
        // Refused before a byte was written: this message fails, the connection carries on.
        pj_log(2, kSipTcpTransportSender, "A %d-byte message is over the %d-byte limit, not sent", int(len),
               int(siplimits::kMaxMessage));
        return status;
    }
    // Checked after queuing, so one message can take the queue past the bound; the shutdown that
    // follows empties it.
    if (status == PJ_SUCCESS && m_outgoing.size() > kMaxQueuedBytes) {
        pj_log(2, kSipTcpTransportSender, "%d bytes wait unread by the peer, over the %d-byte bound",
               int(m_outgoing.size()), int(kMaxQueuedBytes));
        status = PJ_EWOULDBLOCK;
    }
    if (status != PJ_SUCCESS) {
        failSend(status);
        return status;
    }
    if (!wasQueued && !m_outgoing.empty()) {
        m_endpoint.setWatchEvents(int(m_sock), POLLIN | POLLOUT);
        armStallWatch();
    }
    // Noted once the message is written or queued, so a refused one does not appear in the record.
    sipwire::note(true, 0, std::string_view(data, len), sendNs);
    return PJ_SUCCESS;
}

void SipTcpTransport::failSend(pj_status_t status)
{
    pj_log(2, kSipTcpTransportSender, "TCP send failed: %s", pj_status_text(status));
    // Only starts the close. The state callback comes later, from the read that sees the end of
    // the socket.
    shutdown(status);
}

void SipTcpTransport::onSocketEvent(short revents)
{
    if (revents & POLLOUT)
        onWritable();
    // Hang-ups and errors go to the read as well, since it finds out the cause and ends the
    // connection.
    if (revents & (POLLIN | POLLHUP | POLLERR))
        onReadable();
}

void SipTcpTransport::onWritable()
{
    if (m_sock < 0 || m_state != State::Connected || m_closeReason != PJ_SUCCESS)
        return;
    std::size_t written = 0;
    const pj_status_t status = sock_flush_queue(m_sock, m_outgoing, &written);
    if (status != PJ_SUCCESS) {
        failSend(status);
        return;
    }
    if (m_outgoing.empty()) {
        m_endpoint.timers().cancel(m_stallTimer);
        m_stallTimer = 0;
        // A socket with room is always writable, so leaving POLLOUT on with an empty queue would
        // wake the worker without end.
        m_endpoint.setWatchEvents(int(m_sock), POLLIN);
    } else if (written > 0) {
        // The peer has taken some bytes, so its stall time starts over.
        armStallWatch();
    }
}

// The stall time counts from the last byte the socket took; a peer that takes nothing for that long
// fails the send, as a sender left waiting that long would.
void SipTcpTransport::armStallWatch()
{
    m_endpoint.timers().cancel(m_stallTimer);
    std::weak_ptr<SipTcpTransport> weak = weak_from_this();
    m_stallTimer = m_endpoint.timers().schedule(kSendStallMs, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_stallTimer = 0;
        if (!self->m_outgoing.empty() && self->m_state == State::Connected)
            self->failSend(PJ_EWOULDBLOCK);
    });
}

pj_status_t SipTcpTransport::sendMessage(osip_message_t *message)
{
    const std::string text = SipMessageText::toText(message);
    // Empty text means that the message could not be printed, and nothing is sent.
    return text.empty() ? PJ_EINVAL : send(text.data(), text.size());
}

bool SipTcpTransport::isKaResponseWatchActive() const
{
    return m_endpoint.timers().isActive(m_kaResponseTimer);
}

// The timer fires once, so keepAliveTick has to arm it again on each path that keeps the
// connection; a path that forgets ends the keep-alives silently.
void SipTcpTransport::armKeepAlive(int delayMs)
{
    std::weak_ptr<SipTcpTransport> weak = weak_from_this();
    m_kaTimer = m_endpoint.timers().schedule(delayMs, [weak] {
        if (auto self = weak.lock())
            self->keepAliveTick();
    });
}

void SipTcpTransport::armResponseWatch(int delayMs)
{
    std::weak_ptr<SipTcpTransport> weak = weak_from_this();
    m_kaResponseTimer = m_endpoint.timers().schedule(delayMs, [weak] {
        if (auto self = weak.lock())
            self->responseWatchTick();
    });
}

// Covers the timers of a live connection. The connect timer is left out and is cancelled where an
// attempt ends and in the destructor.
void SipTcpTransport::cancelTimers()
{
    m_endpoint.timers().cancel(m_kaTimer);
    m_endpoint.timers().cancel(m_kaResponseTimer);
    m_endpoint.timers().cancel(m_stallTimer);
    m_kaTimer = 0;
    m_kaResponseTimer = 0;
    m_stallTimer = 0;
}

void SipTcpTransport::keepAliveTick()
{
    m_kaTimer = 0;
    if (m_state != State::Connected)
        return;
    const std::int64_t now = m_endpoint.clock().nowMs();
    // A clock one millisecond behind the last stamp gives -1 s, which turns into a huge value in
    // the unsigned comparison below.
    const SecMsec elapsed = split(now - m_lastKaSentMs);
    // Unsigned on purpose: a clock that went backwards makes the keep-alive due, not silent.
    if (!g_sendKeepAliveInstantly && static_cast<unsigned long>(elapsed.sec) < kKeepAliveIntervalSec) {
        // One second short of the interval the next look comes after 1000 ms, so a whole tick does
        // not overshoot the due time.
        armKeepAlive(elapsed.sec == kKeepAliveIntervalSec - 1 ? 1000 : kKeepAliveTickMs);
        return;
    }
    // The previous keep-alive still waits for its answer, so no second one is sent. A request for
    // an instant one stays set for a later tick.
    if (isKaResponseWatchActive()) {
        armKeepAlive(kKeepAliveTickMs);
        return;
    }
    // Leaves out the literal's terminating zero, which must not go on the wire.
    const int size = int(sizeof kKeepAliveData - 1);
    pj_log(5, kSipTcpTransportSender, "Sending %d byte(s) keep-alive to %.*s:%d", size, int(m_remoteHost.size()),
           m_remoteHost.c_str(), int(m_remotePort));
    pj_log(5, kSipTcpTransportSender, "Since last keep-alive sent: %ld sec, %ld msec, send_keep_alive_instantly = %s",
           elapsed.sec, elapsed.msec, g_sendKeepAliveInstantly ? "TRUE" : "FALSE");
    g_sendKeepAliveInstantly = false;
    // Stamped before the send, because both the response delay and the time-out count from here.
    m_lastKaSentMs = now;
    const SecMsec at = split(now);
    pj_log(5, kSipTcpTransportSender, "keep-alive packet send at %ld sec, %ld msec", at.sec, at.msec);
    // Forgets the previous answer, so the next bytes read count as the answer to this keep-alive.
    m_kaResponseDelayMs = 0;
    ++m_keepAlivesSent;
    const pj_status_t status = send(kKeepAliveData, std::size_t(size));
    // When the write itself failed, send has already begun the close, and the shutdown here
    // changes nothing.
    if (status != PJ_SUCCESS && status != PJ_EPENDING) {
        pj_log(1, kSipTcpTransportSender, "Error sending keep-alive packet: %s", pj_status_text(status));
        shutdown(status);
        return;
    }
    armKeepAlive(kKeepAliveTickMs);
    armResponseWatch(kResponseTickMs);
}

// Looks at regular intervals whether onDataRead has noted an answer. It stops at the first one, or
// closes the connection when the time is up.
void SipTcpTransport::responseWatchTick()
{
    m_kaResponseTimer = 0;
    if (m_state != State::Connected)
        return;
    if (m_kaResponseDelayMs != 0) {
        const SecMsec delay = split(m_kaResponseDelayMs);
        pj_log(5, kSipTcpTransportSender, "Keep-alive response recieved after %ld sec, %ld msec", delay.sec, delay.msec);
        return;
    }
    const SecMsec elapsed = split(m_endpoint.clock().nowMs() - m_lastKaSentMs);
    // Whole seconds are compared: with the default of 6, a tick at 5999 ms still waits and the
    // first one at 6000 ms or later closes.
    if (elapsed.sec < long(g_kaTimeoutSec)) {
        armResponseWatch(kResponseTickMs);
        return;
    }
    pj_log(1, kSipTcpTransportSender, "Waiting for keep-alive response time-out: %s", pj_status_text(PJ_ETIMEDOUT));
    shutdown(PJ_ETIMEDOUT);
}

void SipTcpTransport::onDataRead()
{
    const std::int64_t now = m_endpoint.clock().nowMs();
    // Any received bytes count as the answer, not only a pong, and only the first read after a
    // keep-alive is timed. The minimum of 1 keeps an answer within the same millisecond from
    // reading as 0, which means none.
    if (m_kaResponseDelayMs == 0)
        m_kaResponseDelayMs = std::max<std::int64_t>(now - m_lastKaSentMs, 1);
    const SecMsec at = split(now);
    pj_log(4, kSipTcpTransportSender, "TCP on_data_read called at %ld sec, %ld msec", at.sec, at.msec);
}

void SipTcpTransport::onReadable()
{
    if (m_sock < 0)
        return;
    char buffer[kReceiveRoom];
    for (;;) {
        pj_ssize_t len = kReceiveRoom;
        sockframe::UnitKind unit = sockframe::UnitKind::Plain;
        const pj_status_t status = sock_recv_unit(m_sock, buffer, &len, 0, &unit);
        if (status == PJ_EWOULDBLOCK)
            return;
        if (status != PJ_SUCCESS || len == 0) {
            // A reason set by our own shutdown comes first, then the read error. A plain end of
            // stream with neither is the peer closing, PJ_EEOF.
            const pj_status_t reason = m_closeReason != PJ_SUCCESS ? pj_status_t(m_closeReason)
                                       : status != PJ_SUCCESS   ? status
                                                                : PJ_EEOF;
            // The second step of a shutdown also ends here, as the socket shut both ways reads as
            // ended.
            destroy(reason);
            return;
        }
        const std::int64_t readNs = sipwire::recording() ? sipwire::nowNs() : 0;
        onDataRead();
        if (unit == sockframe::UnitKind::Package)
            m_splitter.feedPackage(buffer, std::size_t(len));
        else if (unit == sockframe::UnitKind::OverLimit)
            m_splitter.feedOverLimit(buffer, std::size_t(len));
        else
            m_splitter.feed(buffer, std::size_t(len));
        deliverMessages(readNs);
        // Data that is already decoded has left the socket, so poll would not announce it again;
        // the loop goes on until none is held.
        if (m_sock < 0 || sock_pending_decoded(m_sock) == 0)
            return;
    }
}

void SipTcpTransport::deliverMessages(std::int64_t readNs)
{
    std::string message;
    while (m_state == State::Connected && m_splitter.next(message)) {
        sipwire::note(false, 0, message, readNs);
        // A set message callback takes the message in place of the endpoint, not in addition to
        // it.
        if (m_messageCallback)
            m_messageCallback(*this, message);
        else
            m_endpoint.receive(message.data(), message.size(), 0);
    }
    // A request over the limit is answered rather than left to its sender's time-out.
    while (m_state == State::Connected && m_splitter.nextOverLimit(message)) {
        const std::string answer = SipMessageRules::answer(message, 513);
        // An empty answer means there is nothing to send back.
        if (!answer.empty())
            send(answer.data(), answer.size());
    }
}

// Begins the close and returns before it is complete. The socket stays open and the state
// unchanged until the worker finishes, so the owner gets no callback from inside this call.
void SipTcpTransport::shutdown(pj_status_t reason)
{
    std::lock_guard guard(m_endpoint.lock());
    if (m_state == State::Connecting && m_closeReason == PJ_SUCCESS) {
        // Not up yet: the attempt is given up on the worker, so the owner is not called back inside
        // its own call.
        m_closeReason = reason == PJ_SUCCESS ? PJ_ECANCELLED : reason;
        std::weak_ptr<SipTcpTransport> weak = weak_from_this();
        m_endpoint.post([weak] {
            if (auto self = weak.lock())
                self->failConnect(self->m_closeReason);
        });
        return;
    }
    // The first reason stays the close reason; a second shutdown of the same connection does nothing.
    if (m_state != State::Connected || m_sock < 0 || m_closeReason != PJ_SUCCESS)
        return;
    cancelTimers();
    // PJ_SUCCESS in this member means "not closing", so a shutdown without an error is recorded as
    // PJ_ECANCELLED.
    m_closeReason = reason == PJ_SUCCESS ? PJ_ECANCELLED : reason;
    // Whatever still waits would never go out of a socket shut down both ways.
    m_outgoing.clear();
    // Nothing is left to write, but POLLIN has to stay on: the end of stream caused by the next
    // step is what leads to destroy.
    m_endpoint.setWatchEvents(int(m_sock), POLLIN);
    pj_log(5, kSipTcpTransportSender, "shutdown socket: %d for tcp_shutdown", int(m_sock));
    ::shutdown(int(m_sock), SHUT_RDWR);
    m_endpoint.wake();
}

// The common end of a failed attempt and of a lost connection. It calls nobody back, so its
// callers can finish their own work before the owner hears of it.
void SipTcpTransport::markDisconnected(pj_status_t reason)
{
    if (m_sock >= 0) {
        m_endpoint.unwatch(int(m_sock));
        pj_sock_close(m_sock);
        m_sock = -1;
    }
    m_outgoing.clear();
    // The first reason stays the close reason.
    if (m_closeReason == PJ_SUCCESS)
        m_closeReason = reason;
    m_state = State::Disconnected;
}

void SipTcpTransport::destroy(pj_status_t reason)
{
    // Keeps the Disconnected callback from coming twice.
    if (m_state == State::Disconnected)
        return;
    // Stopped before the socket goes, so no keep-alive or stall tick meets a closed connection.
    cancelTimers();
    markDisconnected(reason);
    pj_log(4, kSipTcpTransportSender, "TCP transport to %s:%d disconnected: %s", m_remoteHost.c_str(), int(m_remotePort),
           pj_status_text(reason));
    // The owner may drop its last reference inside the callback.
    auto keep = shared_from_this();
    if (m_stateCallback)
        m_stateCallback(*this, State::Disconnected, reason);
}
