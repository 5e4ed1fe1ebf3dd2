/*
 * Carries SIP messages between framed TCP connections and the endpoint's transactions. Incoming
 * bytes go from onEvent to onReadable, which turns them into packages and then messages for the
 * endpoint; its transaction events come back through onTransactionEvent to the installed handlers.
 * Outgoing messages meet in writeFramed, which queues one package and lets flush write what the
 * socket takes. A write can close and free its connection, so callbacks hold the connection id and
 * look it up again instead of keeping a pointer. Closing is reported later, through a job posted
 * to the endpoint.
 */
#include "service/sip/SipFrontServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjlib/sock_io.h"
#include "sip/stack/pjsip/SipMessageText.h"
#include "sip/stack/pjsip/SipWireLog.h"

namespace {

constexpr const char *kSipFrontServerSender = "sip_front";
// Sent without the terminating zero: sizeof gives 3, the pong is 2 bytes.
constexpr char kPong[] = "\r\n";

// Separates the events that open a server transaction from the rest. The ACK that ends an INVITE
// transaction has an event type of its own, so it falls to the default and does not reach the
// request handler.
bool isNewRequest(int type)
{
    switch (type) {
    case OSIP_IST_INVITE_RECEIVED:
    case OSIP_NIST_REGISTER_RECEIVED:
    case OSIP_NIST_BYE_RECEIVED:
    case OSIP_NIST_OPTIONS_RECEIVED:
    case OSIP_NIST_INFO_RECEIVED:
    case OSIP_NIST_CANCEL_RECEIVED:
    case OSIP_NIST_NOTIFY_RECEIVED:
    case OSIP_NIST_SUBSCRIBE_RECEIVED:
    case OSIP_NIST_UNKNOWN_REQUEST_RECEIVED:
        return true;
    default:
        return false;
    }
}

} // namespace

SipFrontServer::SipFrontServer(StackClock *clock)
    : m_endpoint(SipEndpoint::Options { "sip_front", clock, nullptr, SipMessageRules::Policy { true, {} } })
{
    // The two send callbacks report differently: the text sender returns true for success, the
    // transaction sender follows oSIP's way and returns 0 for success and -1 for failure.
    m_endpoint.setTextSender(
        [this](SipEndpoint::Route route, const std::string &text) { return sendText(route, text); });
    m_endpoint.setSender([this](SipEndpoint::Route route, osip_transaction_t *, osip_message_t *message) {
        return sendFromTransaction(route, message);
    });
    m_endpoint.setMessageHandler([this](int type, osip_transaction_t *tr, osip_message_t *message) {
        onTransactionEvent(type, tr, message);
    });
}

SipFrontServer::~SipFrontServer()
{
    close();
}

// Starts over on a server that already listens, dropping its connections first. The address must
// be a dotted IPv4 one, as inet_pton takes no host names.
std::uint16_t SipFrontServer::listen(std::uint16_t port, const std::string &address, bool acceptNow)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    socklen_t len = sizeof where;
    // The steps depend on their order: getsockname overwrites the requested port with the bound
    // one, which is how port 0 becomes the real ephemeral port, and the endpoint starts last, once
    // the socket is usable. The first step that fails skips the others, and the socket is closed
    // again.
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(fd, SOMAXCONN) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&where), &len) != 0 || !m_endpoint.start()) {
        pj_log(1, kSipFrontServerSender, "Unable to listen on %s:%d: %s", address.c_str(), int(port), strerror(errno));
        ::close(fd);
        return 0;
    }
    m_listenFd = fd;
    m_port = ntohs(where.sin_port);
    pj_log(4, kSipFrontServerSender, "Framed SIP listening on %s:%d", address.c_str(), int(m_port));
    if (acceptNow)
        acceptConnections();
    return m_port;
}

// Until this runs, nobody polls the listening socket, so the kernel completes connections and
// keeps them in its queue. The watch calls onAccept for them.
void SipFrontServer::acceptConnections()
{
    if (m_listenFd < 0)
        return;
    m_endpoint.watch(m_listenFd, [this](short) { onAccept(); });
    pj_log(4, kSipFrontServerSender, "Framed SIP serving on port %d", int(m_port));
}

// The endpoint stops before the sockets and the map go, because its watches refer to both.
// Connections ended here do not pass through closeConnection, so no close is posted for them.
// m_nextId is not reset, so a later listen() does not hand out old ids again.
void SipFrontServer::close()
{
    m_endpoint.stop();
    for (auto &[id, connection] : m_connections)
        ::close(connection->fd);
    m_connections.clear();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    m_port = 0;
}

void SipFrontServer::setRequestHandler(RequestHandler handler)
{
    std::lock_guard guard(m_endpoint.lock());
    m_requestHandler = std::move(handler);
}

void SipFrontServer::setResponseHandler(ResponseHandler handler)
{
    std::lock_guard guard(m_endpoint.lock());
    m_responseHandler = std::move(handler);
}

void SipFrontServer::setCloseHandler(CloseHandler handler)
{
    std::lock_guard guard(m_endpoint.lock());
    m_closeHandler = std::move(handler);
}

void SipFrontServer::onAccept()
{
    // Takes everything that is waiting: the listening socket is non-blocking, so accept4 fails
    // once the queue is empty and ends the loop.
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Without this, Nagle's algorithm could hold a small package back until earlier data is
        // acknowledged.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const ConnectionId id = m_nextId++;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->heardMs = m_endpoint.clock().nowMs();
        m_connections.emplace(id, std::move(connection));
        // The callback captures the id, not the connection: if it still runs after a close, the
        // lookup finds nothing and it returns.
        m_endpoint.watch(fd, [this, id](short revents) { onEvent(id, revents); });
        pj_log(4, kSipFrontServerSender, "Connection %ld accepted", long(id));
    }
}

void SipFrontServer::onEvent(ConnectionId id, short revents)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    // A failed flush has already freed the connection, so nothing may be read from it afterwards.
    if ((revents & POLLOUT) && !flush(id, *it->second))
        return;
    // Hang-ups and errors also go to the read, where recv returns the data still buffered, the end
    // of the stream or the error that closes the connection.
    if (revents & (POLLIN | POLLHUP | POLLERR))
        onReadable(id);
}

// Does one recv of at most kReadSize bytes per event; more data stays in the socket for a later
// round, so one busy peer cannot hold the worker.
void SipFrontServer::onReadable(ConnectionId id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    std::uint8_t bytes[kReadSize];
    const ssize_t got = ::recv(c.fd, bytes, sizeof bytes, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        closeConnection(id, got == 0 ? "closed by the peer" : strerror(errno));
        return;
    }
    if (got < 0)
        return;
    const std::int64_t readNs = sipwire::recording() ? sipwire::nowNs() : 0;
    c.heardMs = m_endpoint.clock().nowMs();
    sockframe::scramble(bytes, std::size_t(got), sock_scramble_byte());
    sockframe::FeedReport report;
    c.received.append(bytes, std::size_t(got), m_inflater, report);
    if (report.failed || report.resynced || report.overflowed || report.overLimit)
        pj_log(2, kSipFrontServerSender,
            "Connection %ld: %d package(s) dropped, %d header(s) skipped, %d over the receive bound, "
            "%d decoded past the message limit",
            long(id), report.failed, report.resynced, report.overflowed, report.overLimit);
    // Package by package: one package is one message, whatever it holds.
    const int pingsBefore = c.splitter.pingsSeen();
    char decoded[sockframe::kInflateArea];
    sockframe::UnitKind unit = sockframe::UnitKind::Plain;
    std::string message;
    // Messages are gathered first and handled after the loop, since handling one may send, and a
    // failing send frees the connection whose buffers this loop is reading.
    std::vector<std::string> messages;
    std::vector<std::string> overLimit;
    for (std::size_t n; (n = c.received.takeUnit(decoded, sizeof decoded, &unit)) > 0;) {
        if (unit == sockframe::UnitKind::Package)
            c.splitter.feedPackage(decoded, n);
        else if (unit == sockframe::UnitKind::OverLimit)
            c.splitter.feedOverLimit(decoded, n);
        else
            c.splitter.feed(decoded, n);
        while (c.splitter.next(message))
            messages.push_back(std::move(message));
        while (c.splitter.nextOverLimit(message))
            overLimit.push_back(std::move(message));
    }
    // The last use of c. From here on only the id and the local lists are used, as the pong or a
    // handler's answer may close the connection.
    const int pings = c.splitter.pingsSeen() - pingsBefore;
    m_keepAlivesSeen += pings;
    // One pong answers all pings of a read: three pings raise the counter by 3 and bring a single
    // pong.
    if (pings > 0 && !m_silent)
        writeFramed(id, kPong, sizeof kPong - 1);
    for (const std::string &m : messages) {
        if (m_silent)
            continue;
        sipwire::note(false, id, m, readNs);
        m_endpoint.receive(m.data(), m.size(), id);
    }
    // A request over the limit is answered rather than left to its sender's time-out.
    for (const std::string &head : overLimit) {
        // 513 is SIP's "Message Too Large". No transaction is created for it.
        if (!m_silent)
            m_endpoint.answerStateless(id, head, 513);
    }
}

// Frees the Connection, so a caller's reference to it is dead on return. An unknown id does
// nothing, which keeps a second close from being reported twice.
void SipFrontServer::closeConnection(ConnectionId id, const char *why)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    // Unwatched before it is closed: the kernel may give the same descriptor number to the next
    // accepted socket.
    m_endpoint.unwatch(it->second->fd);
    ::close(it->second->fd);
    m_connections.erase(it);
    pj_log(4, kSipFrontServerSender, "Connection %ld closed: %s", long(id), why);
    // Reported from the worker's next round: a close can happen inside a transaction's send. The
    // handler has its say first; then the connection's transactions end (what the handler answered
    // there goes with them), as they would otherwise wait for good for answers that cannot come.
    m_endpoint.post([this, id] {
        if (m_closeHandler)
            m_closeHandler(id);
        m_endpoint.endTransactionsOn(id);
    });
}

bool SipFrontServer::dropConnection(ConnectionId id)
{
    // found is filled in by reference and read right after, so this relies on runOnWorker
    // returning only when the job is done.
    bool found = false;
    m_endpoint.runOnWorker([&] {
        found = m_connections.count(id) != 0;
        closeConnection(id, "dropped");
    });
    return found;
}

std::vector<SipFrontServer::ConnectionId> SipFrontServer::connections()
{
    std::vector<ConnectionId> ids;
    std::lock_guard guard(m_endpoint.lock());
    for (const auto &[id, connection] : m_connections)
        ids.push_back(id);
    return ids;
}

std::optional<std::int64_t> SipFrontServer::lastHeardMs(ConnectionId id)
{
    std::lock_guard guard(m_endpoint.lock());
    auto it = m_connections.find(id);
    return it == m_connections.end() ? std::nullopt : std::optional(it->second->heardMs);
}

// Gives 0 both for an empty queue and for a connection that is not open.
std::size_t SipFrontServer::outgoingBytes(ConnectionId id)
{
    std::lock_guard guard(m_endpoint.lock());
    auto it = m_connections.find(id);
    return it == m_connections.end() ? 0 : it->second->outgoing.size();
}

// True means the package was queued and the connection is still open, not that the peer has it. A
// message too big for one package leaves the connection open, while a full queue closes it. The
// lock also covers m_encoder, which all connections share: its package must be copied out before
// the next compose.
bool SipFrontServer::writeFramed(ConnectionId id, const char *data, std::size_t len)
{
    std::lock_guard guard(m_endpoint.lock());
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return false;
    if (m_encoder.compose(data, len, sock_scramble_byte()) != sockframe::ComposeStatus::Ok) {
        pj_log(2, kSipFrontServerSender, "Connection %ld: a %d-byte message does not fit one package, not sent", long(id),
            int(len));
        return false;
    }
    Connection &c = *it->second;
    // Exactly kMaxOutgoing still fits: with 65000 bytes waiting, a package of 536 is queued, and
    // one of 537 closes the connection.
    if (c.outgoing.size() + m_encoder.packageSize() > kMaxOutgoing) {
        closeConnection(id, "the peer does not read");
        return false;
    }
    c.outgoing.append(reinterpret_cast<const char *>(m_encoder.package()), m_encoder.packageSize());
    // Stamped before the write: on loopback the write can hand the processor to the reader at once.
    const std::int64_t sendNs = sipwire::recording() ? sipwire::nowNs() : 0;
    const bool open = flush(id, c);
    if (open)
        sipwire::note(true, id, std::string_view(data, len), sendNs);
    return open;
}

// Bytes taken by the socket are cut off the front, so a half-written package continues where it
// stopped: if 600 of 1000 bytes go out, 400 stay and the next POLLOUT brings onEvent back here. On
// false, c no longer exists.
bool SipFrontServer::flush(ConnectionId id, Connection &c)
{
    while (!c.outgoing.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(c.fd, c.outgoing.data(), c.outgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.outgoing.erase(0, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        closeConnection(id, n < 0 ? strerror(errno) : "write failed");
        return false;
    }
    // POLLOUT is asked for only while bytes wait; an idle socket is nearly always writable and
    // would wake the poll without pause.
    m_endpoint.setWatchEvents(c.fd, c.outgoing.empty() ? POLLIN : POLLIN | POLLOUT);
    return true;
}

bool SipFrontServer::sendText(ConnectionId id, const std::string &message)
{
    return writeFramed(id, message.data(), message.size());
}

int SipFrontServer::sendFromTransaction(ConnectionId id, osip_message_t *message)
{
    const std::string text = SipMessageText::toText(message);
    // An empty text means the message could not be written out, and counts as a failed send.
    return !text.empty() && writeFramed(id, text.data(), text.size()) ? 0 : -1;
}

void SipFrontServer::respond(osip_transaction_t *tr, int code, const char *reason)
{
    // The response is built from the transaction's original request, so without one there is
    // nothing to answer.
    if (!tr || !tr->orig_request)
        return;
    // A 100 Trying belongs to no dialog: it carries no To tag.
    if (osip_message_t *response
        = SipMessageText::makeResponse(tr->orig_request, code, reason, code == 100 ? nullptr : "vx"))
        respond(tr, response);
}

void SipFrontServer::respond(osip_transaction_t *tr, osip_message_t *response)
{
    m_endpoint.sendResponse(tr, response);
}

osip_transaction_t *SipFrontServer::sendRequest(
    ConnectionId connection, osip_message_t *request, pj_status_t *status)
{
    return m_endpoint.sendRequest(request, connection, status);
}

// The fallback when no request handler is set. It keeps no registrations, it just confirms them.
void SipFrontServer::answerBasic(
    SipFrontServer &server, ConnectionId, osip_transaction_t *tr, osip_message_t *request)
{
    // SIP gives an ACK no response.
    if (MSG_IS_ACK(request))
        return;
    if (!MSG_IS_REGISTER(request) && !MSG_IS_OPTIONS(request)) {
        server.respond(tr, 501);
        return;
    }
    osip_message_t *response = SipMessageText::makeResponse(request, 200);
    if (!response)
        return;
    if (MSG_IS_REGISTER(request)) {
        // Echoes the first Contact, cloned because request and response each free their own lists.
        // Expires is echoed too: a request with 600 gets 600, one without gets 3600.
        osip_contact_t *contact = nullptr;
        if (osip_message_get_contact(request, 0, &contact) == 0 && contact) {
            osip_contact_t *copy = nullptr;
            if (osip_contact_clone(contact, &copy) == 0)
                osip_list_add(&response->contacts, copy, -1);
        }
        osip_header_t *expires = nullptr;
        osip_message_get_expires(request, 0, &expires);
        osip_message_set_expires(response, expires && expires->hvalue ? expires->hvalue : "3600");
    }
    server.respond(tr, response);
}

void SipFrontServer::onTransactionEvent(int type, osip_transaction_t *tr, osip_message_t *message)
{
    if (isNewRequest(type)) {
        ++m_requestsSeen;
        if (m_requestHandler)
            m_requestHandler(*this, SipEndpoint::routeOf(tr), tr, message);
        else
            answerBasic(*this, SipEndpoint::routeOf(tr), tr, message);
        return;
    }
    if (!m_responseHandler)
        return;
    // A time-out has no response to show, so it is passed on as status 0 with a null message. A
    // repeated 2xx to an INVITE is dropped, as the handler was given the first one. The ctx_type
    // test keeps out events of server transactions, whose messages can be the responses this side
    // sent.
    if (type == OSIP_NICT_STATUS_TIMEOUT || type == OSIP_ICT_STATUS_TIMEOUT)
        m_responseHandler(*this, tr, 0, nullptr);
    else if (type == OSIP_ICT_STATUS_2XX_RECEIVED_AGAIN)
        return;
    else if (message && MSG_IS_RESPONSE(message) && (tr->ctx_type == NICT || tr->ctx_type == ICT))
        m_responseHandler(*this, tr, osip_message_get_status_code(message), message);
}
