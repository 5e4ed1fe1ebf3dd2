#pragma once

// The stack's transport manager: hands out the TCP connection to a destination (the one already open,
// or a fresh one), routes each client transaction's messages over its connection, and hands the
// transaction events to the transaction's owner. Every call is made with the endpoint's lock held.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sip/stack/pjlib/pj_types.h"
#include "sip/stack/pjsip/SipEndpoint.h"
#include "sip/stack/pjsip/SipTcpTransport.h"

class SipTransportManager
{
public:
    // Transaction event for the owner; type kTransportError when the request could not be sent.
    static constexpr int kTransportError = -1;
    using TsxHandler = std::function<void(int type, osip_transaction_t *tr, osip_message_t *msg)>;
    // A connection of the manager was lost or shut down (after the transport's own report).
    using DisconnectListener = std::function<void(SipTcpTransport &tp, pj_status_t reason)>;
    // Events of server transactions and transactions without an owner (incoming requests).
    using RequestHandler = std::function<void(
        SipEndpoint::Route route, int type, osip_transaction_t *tr, osip_message_t *msg)>;

    static constexpr int kConnectTimeoutMs = 5000;

    explicit SipTransportManager(SipEndpoint &endpoint);
    ~SipTransportManager();
    SipTransportManager(const SipTransportManager &) = delete;
    SipTransportManager &operator=(const SipTransportManager &) = delete;

    SipEndpoint &endpoint() { return m_endpoint; }
    void setDisconnectListener(DisconnectListener listener) { m_disconnectListener = std::move(listener); }
    void setRequestHandler(RequestHandler handler) { m_requestHandler = std::move(handler); }

    // The open (or opening) connection to host:port that is not being shut down, else a new one,
    // which connects on the worker (at most kConnectTimeoutMs): the caller never waits for the network
    // and sends once SipTcpTransport::whenConnected says so. nullptr with *status on failure.
    std::shared_ptr<SipTcpTransport> acquire(
        const std::string &host, std::uint16_t port, pj_status_t *status);
    SipEndpoint::Route routeOf(const SipTcpTransport *tp) const;
    std::shared_ptr<SipTcpTransport> transportOf(SipEndpoint::Route route) const;

    // Starts a client transaction over tp; handler gets its events until it ends or is forgotten.
    // nullptr on failure, with the reason in *status when given (SipEndpoint::sendRequest).
    osip_transaction_t *sendRequest(osip_message_t *msg, const std::shared_ptr<SipTcpTransport> &tp,
        TsxHandler handler, pj_status_t *status = nullptr);
    // The owner no longer wants this transaction's events.
    void forget(osip_transaction_t *tr);

    // Shuts every connection down and forgets every transaction (stack shutdown).
    void shutdownAll();
    std::size_t connectionCount() const { return m_transports.size(); }

private:
    void onTransactionEvent(int type, osip_transaction_t *tr, osip_message_t *msg);
    void onDisconnected(SipTcpTransport &tp, pj_status_t reason);

    SipEndpoint &m_endpoint;
    SipEndpoint::Route m_nextRoute = 1;
    std::map<SipEndpoint::Route, std::shared_ptr<SipTcpTransport>> m_transports;
    std::map<osip_transaction_t *, TsxHandler> m_owners;
    DisconnectListener m_disconnectListener;
    RequestHandler m_requestHandler;
};
