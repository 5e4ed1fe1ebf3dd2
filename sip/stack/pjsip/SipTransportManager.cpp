/*
 * Numbers each TCP connection with a route and lets the endpoint address connections by that
 * number alone. The hooks set in the constructor turn a route back into a connection for sending,
 * while whatever a connection reads goes into the endpoint tagged with its route. Events come back
 * per transaction and are matched to the handler stored when the request was sent. Both maps have
 * no lock of their own and rely on the endpoint's.
 */
#include "sip/stack/pjsip/SipTransportManager.h"

#include "sip/stack/pjlib/pj_log.h"

namespace {

constexpr const char *kSipTransportManagerSender = "tpmgr";

} // namespace

SipTransportManager::SipTransportManager(SipEndpoint &endpoint)
    : m_endpoint(endpoint)
{
    m_endpoint.setSender([this](SipEndpoint::Route route, osip_transaction_t *, osip_message_t *msg) {
        auto tp = transportOf(route);
        return tp && tp->sendMessage(msg) == PJ_SUCCESS ? 0 : -1;
    });
    m_endpoint.setTextSender([this](SipEndpoint::Route route, const std::string &text) {
        auto tp = transportOf(route);
        return tp && tp->send(text.data(), text.size()) == PJ_SUCCESS;
    });
    m_endpoint.setMessageHandler(
        [this](int type, osip_transaction_t *tr, osip_message_t *msg) { onTransactionEvent(type, tr, msg); });
    m_endpoint.setTransportErrorHandler([this](osip_transaction_t *tr) {
        auto it = m_owners.find(tr);
        if (it == m_owners.end())
            return;
        // Taken out before the call, so the error is the last event this owner gets and the
        // handler may start a new request without disturbing the map.
        TsxHandler handler = it->second;
        m_owners.erase(it);
        handler(kTransportError, tr, nullptr);
    });
    m_endpoint.setKillHandler([this](osip_transaction_t *tr) { m_owners.erase(tr); });
}

SipTransportManager::~SipTransportManager()
{
    // The hooks capture this, so they are detached under the lock before the connections go; the
    // endpoint must outlive the manager.
    std::lock_guard guard(m_endpoint.lock());
    m_endpoint.setSender(nullptr);
    m_endpoint.setTextSender(nullptr);
    m_endpoint.setMessageHandler(nullptr);
    m_endpoint.setTransportErrorHandler(nullptr);
    m_endpoint.setKillHandler(nullptr);
    shutdownAll();
}

std::shared_ptr<SipTcpTransport> SipTransportManager::acquire(
    const std::string &host, std::uint16_t port, pj_status_t *status)
{
    for (const auto &[route, tp] : m_transports) {
        const bool usable = tp->state() == SipTcpTransport::State::Connected
            || tp->state() == SipTcpTransport::State::Connecting;
        // A connection being shut down can still count as Connected until the worker sees the
        // stream end, and its close reason gives it away. Hosts are compared as text, so a name
        // and its address get separate connections.
        if (usable && tp->closeReason() == PJ_SUCCESS && tp->remoteHost() == host
            && tp->remotePort() == port) {
            *status = PJ_SUCCESS;
            return tp;
        }
    }
    auto tp = SipTcpTransport::create(m_endpoint);
    const SipEndpoint::Route route = m_nextRoute++;
    tp->setMessageCallback([this, route](SipTcpTransport &, const std::string &message) {
        m_endpoint.receive(message.data(), message.size(), route);
    });
    tp->setStateCallback([this](SipTcpTransport &t, SipTcpTransport::State state, pj_status_t reason) {
        if (state == SipTcpTransport::State::Disconnected)
            onDisconnected(t, reason);
    });
    *status = tp->connectAsync(host, port, kConnectTimeoutMs);
    if (*status != PJ_SUCCESS)
        return nullptr;
    // Stored only once connecting has started: a Disconnected reported before this finds no route
    // and never reaches the listener.
    m_transports.emplace(route, tp);
    return tp;
}

SipEndpoint::Route SipTransportManager::routeOf(const SipTcpTransport *tp) const
{
    for (const auto &[route, t] : m_transports) {
        if (t.get() == tp)
            return route;
    }
    // Routes are handed out from 1 upwards, so 0 can mean no connection.
    return 0;
}

std::shared_ptr<SipTcpTransport> SipTransportManager::transportOf(SipEndpoint::Route route) const
{
    auto it = m_transports.find(route);
    return it == m_transports.end() ? nullptr : it->second;
}

osip_transaction_t *SipTransportManager::sendRequest(osip_message_t *msg,
    const std::shared_ptr<SipTcpTransport> &tp, TsxHandler handler, pj_status_t *status)
{
    const SipEndpoint::Route route = routeOf(tp.get());
    if (route == 0) {
        // This path consumes the message, so the caller must not use or free it afterwards.
        osip_message_free(msg);
        if (status)
            *status = PJ_EINVALIDOP;
        return nullptr;
    }
    osip_transaction_t *tr = m_endpoint.sendRequest(msg, route, status);
    if (tr && handler)
        m_owners[tr] = std::move(handler);
    return tr;
}

void SipTransportManager::forget(osip_transaction_t *tr)
{
    m_owners.erase(tr);
}

void SipTransportManager::onTransactionEvent(int type, osip_transaction_t *tr, osip_message_t *msg)
{
    auto it = m_owners.find(tr);
    if (it != m_owners.end()) {
        // Copied: the handler may forget the transaction or start another one.
        TsxHandler handler = it->second;
        handler(type, tr, msg);
        return;
    }
    // Late events of a client transaction whose owner has forgotten it match neither branch and
    // are dropped.
    if (m_requestHandler && (tr->ctx_type == IST || tr->ctx_type == NIST))
        m_requestHandler(SipEndpoint::routeOf(tr), type, tr, msg);
}

void SipTransportManager::onDisconnected(SipTcpTransport &tp, pj_status_t reason)
{
    const SipEndpoint::Route route = routeOf(&tp);
    if (route == 0)
        return;
    // Keeps the transport alive through the listener call, as the map may hold the last reference.
    auto keep = m_transports[route];
    m_transports.erase(route);
    if (m_disconnectListener)
        m_disconnectListener(tp, reason);
}

void SipTransportManager::shutdownAll()
{
    m_owners.clear();
    // Iterates over a copy because a disconnect report erases from m_transports. Reports arriving
    // after the clear find no route, so the listener stays silent.
    auto transports = m_transports;
    for (auto &[route, tp] : transports)
        tp->shutdown(PJ_ECANCELLED);
    m_transports.clear();
    pj_log(5, kSipTransportManagerSender, "All transports shut down");
}
