#pragma once

// The service's SIP front: accepts the app's framed TCP connections, decodes packages with the same
// socket-layer codec, answers keep-alive pings, and runs oSIP2 server transactions for the requests,
// which it hands to a request handler. Registrar and routing build on the handler. The worker never
// waits on a peer: writes go out as far as the socket takes them and the rest waits in a bounded
// queue of whole packages; a peer that lets its queue fill up is dropped.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sip/stack/pjlib/sock_frame.h"
#include "sip/stack/pjsip/SipEndpoint.h"
#include "sip/stack/pjsip/SipStreamSplitter.h"

class SipFrontServer
{
public:
    using ConnectionId = SipEndpoint::Route; // > 0
    // A request with its server transaction; runs on the server's worker. Answer with respond().
    using RequestHandler = std::function<void(
        SipFrontServer &server, ConnectionId connection, osip_transaction_t *tr, osip_message_t *request)>;
    // Responses to requests the server sent (sendRequest), and their time-outs (status 0, no response).
    using ResponseHandler = std::function<void(
        SipFrontServer &server, osip_transaction_t *tr, int status, osip_message_t *response)>;

    // A closed connection, reported on the worker once the close is complete; the connection's
    // transactions end right after it.
    using CloseHandler = std::function<void(ConnectionId connection)>;

    static constexpr std::size_t kReadSize = 4000;
    // Package bytes a connection may have waiting for its peer to read.
    static constexpr std::size_t kMaxOutgoing = 64 * 1024;

    explicit SipFrontServer(StackClock *clock = nullptr);
    ~SipFrontServer();
    SipFrontServer(const SipFrontServer &) = delete;
    SipFrontServer &operator=(const SipFrontServer &) = delete;

    // Listens on address:port (0: an ephemeral port); returns the port in use, 0 on failure. Without
    // acceptNow the port is held but nothing is taken off it until acceptConnections(): a client that
    // connects meanwhile waits in the listening queue, its requests unread, instead of being refused.
    std::uint16_t listen(
        std::uint16_t port = 0, const std::string &address = "127.0.0.1", bool acceptNow = true);
    void acceptConnections();
    void close();
    std::uint16_t port() const { return m_port; }

    // Without a handler, REGISTER and OPTIONS are answered 200 and other requests 501.
    void setRequestHandler(RequestHandler handler);
    void setResponseHandler(ResponseHandler handler);
    void setCloseHandler(CloseHandler handler);
    static void answerBasic(
        SipFrontServer &server, ConnectionId connection, osip_transaction_t *tr, osip_message_t *request);

    void respond(osip_transaction_t *tr, int code, const char *reason = nullptr);
    void respond(osip_transaction_t *tr, osip_message_t *response);
    // Starts a client transaction towards a connected app; nullptr when that failed, with the reason
    // in *status when given (PJ_ETOOBIG: over the message limit).
    osip_transaction_t *sendRequest(
        ConnectionId connection, osip_message_t *request, pj_status_t *status = nullptr);
    // Writes one message, framed, on a connection as it is (no transaction).
    bool sendText(ConnectionId connection, const std::string &message);

    // Test controls: a silent server reads and counts everything but answers nothing.
    void setSilent(bool silent) { m_silent = silent; }
    bool dropConnection(ConnectionId connection);
    std::vector<ConnectionId> connections();
    // Bytes waiting to be written to a connection.
    std::size_t outgoingBytes(ConnectionId connection);
    // When the connection last delivered anything, keep-alives included (the endpoint's clock);
    // nothing when it is not open.
    std::optional<std::int64_t> lastHeardMs(ConnectionId connection);

    int keepAlivesSeen() const { return m_keepAlivesSeen; }
    int requestsSeen() const { return m_requestsSeen; }
    SipEndpoint &endpoint() { return m_endpoint; }

private:
    struct Connection
    {
        int fd = -1;
        sockframe::FrameReceiveBuffer received;
        SipStreamSplitter splitter;
        std::string outgoing; // whole scrambled packages, the first perhaps partly written
        std::int64_t heardMs = 0;
    };

    void onAccept();
    void onEvent(ConnectionId id, short revents);
    void onReadable(ConnectionId id);
    // Writes what the socket takes; false when the connection failed and was closed.
    bool flush(ConnectionId id, Connection &c);
    void closeConnection(ConnectionId id, const char *why);
    bool writeFramed(ConnectionId id, const char *data, std::size_t len);
    int sendFromTransaction(ConnectionId id, osip_message_t *message);
    void onTransactionEvent(int type, osip_transaction_t *tr, osip_message_t *message);

    SipEndpoint m_endpoint;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    ConnectionId m_nextId = 1;
    std::map<ConnectionId, std::unique_ptr<Connection>> m_connections;
    sockframe::FrameEncoder m_encoder;
    sockframe::FrameInflater m_inflater;
    RequestHandler m_requestHandler;
    ResponseHandler m_responseHandler;
    CloseHandler m_closeHandler;
    std::atomic<bool> m_silent { false };
    std::atomic<int> m_keepAlivesSeen { 0 };
    std::atomic<int> m_requestsSeen { 0 };
};
