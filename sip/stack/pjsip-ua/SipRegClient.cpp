/*
 * Keeps one SIP binding registered over TCP by building REGISTER requests, answering digest
 * challenges and reporting each outcome through a callback. sendRegister and sendUnregister both
 * go through send(), which obtains a connected transport, builds the message and starts a
 * transaction; onTransaction and onFinal then carry the result to report(). With automatic
 * registration on, a success arms a timer that calls send() again. One request at a time is
 * allowed, tracked by m_pending and m_connecting. The network type and device id are process-wide
 * and are read when a message is built, so a change shows in the next REGISTER.
 */
#include "sip/stack/pjsip-ua/SipRegClient.h"

#include <osipparser2/osip_parser.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <strings.h>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjsip/SipMessageRules.h"
#include "sip/stack/pjsip/SipMessageText.h"

namespace {

constexpr const char *kSipRegClientSender = "sip_reg.c";
constexpr const char *kRegAllow = "INVITE, ACK, BYE, CANCEL, OPTIONS, MESSAGE, INFO, NOTIFY";
constexpr std::size_t kDeviceIdMax = 511;

// The two numbers are atomics, while the device id is a string and needs the mutex for every read
// and write.
std::atomic<int> g_networkType { 0 };
std::atomic<int> g_registerExpire { 90 };
std::mutex g_deviceIdMutex;
std::string g_deviceId;

using SipMessageText::uriText;

// Returns -1 when the contact has no expires parameter or one without a value; callers take any
// negative result as "not given".
int expiresParam(osip_contact_t *contact)
{
    osip_generic_param_t *param = nullptr;
    if (osip_contact_param_get_byname(contact, const_cast<char *>("expires"), &param) == 0 && param
        && param->gvalue)
        return SipMessageRules::expiresValue(param->gvalue);
    return -1;
}

} // namespace

void pjsip_regc_set_network_type(int type)
{
    g_networkType = type;
    pj_log(4, kSipRegClientSender, "set current network type: %d", type);
}

int pjsip_regc_get_network_type()
{
    return g_networkType;
}

// SipRegClient sends m_config.expires, not this value, so a change here does not by itself reach
// an existing client.
void pjsip_regc_set_register_expire(int seconds)
{
    g_registerExpire = seconds;
    pj_log(4, kSipRegClientSender, "set register_expire to: %d", seconds);
}

int pjsip_regc_get_register_expire()
{
    return g_registerExpire;
}

// Null clears the id, and text beyond 511 bytes is cut off. While the id is empty, build() leaves
// out the DeviceId header.
pj_status_t pjsip_regc_set_device_id(const char *text)
{
    std::lock_guard guard(g_deviceIdMutex);
    g_deviceId = text ? std::string(text).substr(0, kDeviceIdMax) : std::string();
    return PJ_SUCCESS;
}

std::string pjsip_regc_get_device_id()
{
    std::lock_guard guard(g_deviceIdMutex);
    return g_deviceId;
}

// Types outside 1 to 4 yield "0", so 3 gives "3" while 7 and -1 both give "0".
const char *pjsip_regc_net_state_text(int type)
{
    static const char *const texts[] = { "0", "1", "2", "3", "4" };
    return type >= 1 && type <= 4 ? texts[type] : texts[0];
}

SipRegClient::SipRegClient(SipTransportManager &manager, Config config, Callback callback)
    : m_manager(manager)
    , m_config(std::move(config))
    , m_callback(std::move(callback))
    , m_callId(SipDigest::randomHex(12))
    , m_fromTag(SipDigest::randomHex(6))
{
    osip_uri_t *uri = nullptr;
    if (osip_uri_init(&uri) == 0 && osip_uri_parse(uri, m_config.registrarUri.c_str()) == 0 && uri->host) {
        m_host = uri->host;
        if (uri->port) {
            // A port that is present but outside 1 to 65535 discards the host as well: "70000"
            // leaves m_port at 0 and m_host empty. A URI without a port keeps its host and leaves
            // m_port as it was initialised.
            const int port = std::atoi(uri->port);
            m_port = port > 0 && port < 65536 ? std::uint16_t(port) : 0;
            if (m_port == 0)
                m_host.clear();
        }
    }
    osip_uri_free(uri);
}

SipRegClient::~SipRegClient()
{
    *m_alive = false;
    cancelRefresh();
    if (m_pending)
        m_manager.forget(m_pending);
}

// Starts with a fresh authentication retry budget and drops the waiting refresh, since a success
// schedules a new one from the newly granted time.
pj_status_t SipRegClient::sendRegister(bool autoreg)
{
    m_autoreg = autoreg;
    m_authRetries = 0;
    cancelRefresh();
    return send(m_config.expires);
}

// An expiry of 0 removes the binding. Clearing m_autoreg keeps a later success from arming the
// refresh timer again.
pj_status_t SipRegClient::sendUnregister()
{
    m_autoreg = false;
    m_authRetries = 0;
    cancelRefresh();
    return send(0);
}

pj_status_t SipRegClient::send(int expires)
{
    if (!isValid())
        return PJ_EINVAL;
    if (m_pending || m_connecting)
        return PJ_EPENDING;
    // The held connection is reused only while it is connected and has no close reason; otherwise
    // the manager supplies another.
    if (!m_transport || m_transport->state() != SipTcpTransport::State::Connected
        || m_transport->closeReason() != PJ_SUCCESS) {
        pj_status_t status = PJ_SUCCESS;
        m_transport = m_manager.acquire(m_host, m_port, &status);
        if (!m_transport) {
            // The failure goes through the callback by way of the endpoint's queue, and the caller
            // sees PJ_SUCCESS. PJ_SUCCESS from send() therefore means that a report will follow,
            // not that anything was sent.
            reportLater(status, expires);
            return PJ_SUCCESS;
        }
    }
    if (m_transport->state() != SipTcpTransport::State::Connected) {
        // The request is built once the connection is up: its Via and Contact name the local address.
        m_connecting = true;
        // Set before connecting because report() derives the unregistration flag from it, even if
        // no request ever goes out.
        m_pendingExpires = expires;
        std::weak_ptr<bool> alive = m_alive;
        m_transport->whenConnected([this, alive, expires](pj_status_t status) {
            if (alive.expired())
                return;
            // Must be cleared before send() runs again, or that call would return PJ_EPENDING.
            m_connecting = false;
            status = status == PJ_SUCCESS ? send(expires) : status;
            if (status != PJ_SUCCESS)
                report(status, 503, "Unable to connect", kNoExpiration, 0);
        });
        return PJ_SUCCESS;
    }
    // Call-ID and From tag stay the same for the client's lifetime, so each request, including an
    // authenticated retry, needs a higher CSeq.
    ++m_cseq;
    osip_message_t *msg = build(expires, *m_transport);
    if (!msg)
        return PJ_EINVAL;
    std::weak_ptr<bool> alive = m_alive;
    osip_transaction_t *tr = m_manager.sendRequest(
        msg, m_transport, [this, alive](int type, osip_transaction_t *t, osip_message_t *m) {
            if (!alive.expired())
                onTransaction(type, t, m);
        });
    if (!tr)
        return PJ_EUNKNOWN;
    m_pending = tr;
    m_pendingExpires = expires;
    return PJ_SUCCESS;
}

osip_message_t *SipRegClient::build(int expires, const SipTcpTransport &tp)
{
    osip_message_t *msg = nullptr;
    osip_uri_t *uri = nullptr;
    if (osip_message_init(&msg) != 0)
        return nullptr;
    osip_message_set_method(msg, osip_strdup("REGISTER"));
    osip_message_set_version(msg, osip_strdup("SIP/2.0"));
    if (osip_uri_init(&uri) != 0 || osip_uri_parse(uri, m_config.registrarUri.c_str()) != 0) {
        osip_uri_free(uri);
        osip_message_free(msg);
        return nullptr;
    }
    osip_message_set_uri(msg, uri);
    const std::string local = tp.localAddress() + ":" + std::to_string(tp.localPort());
    const std::string via = "SIP/2.0/TCP " + local + ";rport;branch=z9hG4bK" + SipDigest::randomHex(8);
    const std::string contact = "<sip:" + m_config.userId + "@" + local + ";transport=tcp>";
    const std::string from = m_config.identity + ";tag=" + m_fromTag;
    const std::string cseq = std::to_string(m_cseq) + " REGISTER";
    const std::string expiresText = std::to_string(expires);
    bool ok = osip_message_set_via(msg, via.c_str()) == 0 && osip_message_set_max_forwards(msg, "70") == 0
        && osip_message_set_from(msg, from.c_str()) == 0
        && osip_message_set_to(msg, m_config.identity.c_str()) == 0
        && osip_message_set_call_id(msg, m_callId.c_str()) == 0
        && osip_message_set_cseq(msg, cseq.c_str()) == 0
        && osip_message_set_contact(msg, contact.c_str()) == 0
        && osip_message_set_expires(msg, expiresText.c_str()) == 0
        && osip_message_set_allow(msg, kRegAllow) == 0;
    if (ok && !m_config.userAgent.empty())
        ok = osip_message_set_user_agent(msg, m_config.userAgent.c_str()) == 0;
    ok = ok && osip_message_set_header(msg, "NetState", pjsip_regc_net_state_text(g_networkType)) == 0;
    const std::string deviceId = pjsip_regc_get_device_id();
    if (ok && !deviceId.empty())
        ok = osip_message_set_header(msg, "DeviceId", deviceId.c_str()) == 0;
    // The last challenge is kept and reused, so refreshes carry credentials at once. m_nonceCount
    // is raised before use: the first request on a nonce counts 1, the next refresh 2. With no
    // credential for the realm, the request goes out without authorization.
    if (ok && m_haveChallenge) {
        if (const pjsip_cred_info *cred = credentialsFor(m_challenge.realm)) {
            const std::string value = SipDigest::authorizationValue(m_challenge, cred->username, cred->data,
                "REGISTER", m_config.registrarUri, ++m_nonceCount, SipDigest::randomHex(8));
            ok = !value.empty()
                && (m_challenge.proxy ? osip_message_set_proxy_authorization(msg, value.c_str())
                                      : osip_message_set_authorization(msg, value.c_str()))
                    == 0;
        }
    }
    ok = ok && osip_message_set_content_length(msg, "0") == 0;
    // The oSIP setters return 0 for empty text without adding a header, so the presence of From,
    // To and Contact is checked separately.
    if (!ok || !msg->from || !msg->to || !osip_list_size(&msg->contacts)) {
        pj_log(2, kSipRegClientSender, "Unable to build REGISTER for %s", m_config.registrarUri.c_str());
        osip_message_free(msg);
        return nullptr;
    }
    return msg;
}

void SipRegClient::onTransaction(int type, osip_transaction_t *tr, osip_message_t *msg)
{
    // Events of a transaction that is no longer the current one are dropped.
    if (tr != m_pending)
        return;
    if (type == SipTransportManager::kTransportError) {
        m_pending = nullptr;
        report(PJ_STATUS_FROM_OS(ECONNRESET), 503, "Transport error", kNoExpiration, 0);
        return;
    }
    if (type == OSIP_NICT_STATUS_TIMEOUT) {
        m_pending = nullptr;
        m_manager.forget(tr);
        report(PJ_SUCCESS, 408, "Request Timeout", kNoExpiration, 0);
        return;
    }
    // Provisional responses are ignored; the range covers the final classes 2xx to 6xx.
    if (type < OSIP_NICT_STATUS_2XX_RECEIVED || type > OSIP_NICT_STATUS_6XX_RECEIVED || !msg)
        return;
    // Cleared before onFinal(), whose authenticated retry calls send() and would otherwise get
    // PJ_EPENDING.
    m_pending = nullptr;
    m_manager.forget(tr);
    const int code = osip_message_get_status_code(msg);
    const char *reason = osip_message_get_reason_phrase(msg);
    onFinal(code, reason ? reason : "", msg);
}

void SipRegClient::onFinal(int code, const std::string &reason, osip_message_t *response)
{
    if (code == 401 || code == 407) {
        SipDigest::Challenge challenge;
        const bool parsed = SipDigest::parseChallenge(response, &challenge);
        // The first challenge is answered whenever a credential fits its realm. A further one
        // means the credentials were rejected, unless the server marks the nonce stale; then the
        // retry goes on up to kMaxStaleRetries.
        const bool retry = parsed && credentialsFor(challenge.realm)
            && (m_authRetries == 0 || (challenge.stale && m_authRetries < kMaxStaleRetries));
        if (retry) {
            ++m_authRetries;
            m_challenge = challenge;
            m_haveChallenge = true;
            // The count belongs to a nonce, so a new challenge starts it over.
            m_nonceCount = 0;
            const pj_status_t status = send(m_pendingExpires);
            if (status != PJ_SUCCESS)
                report(status, 503, "Unable to send the authenticated request", kNoExpiration, 0);
            return;
        }
        report(PJ_SUCCESS, code, reason, kNoExpiration, 0);
        return;
    }
    if (code >= 200 && code < 300) {
        int contacts = 0;
        const int granted = grantedExpiration(response, &contacts);
        // After an unregistration the result is 0 whatever contacts the response still lists, so
        // no refresh follows.
        const int expiration = m_pendingExpires == 0 ? 0 : granted;
        // The refresh is armed before report(), because the callback may destroy the client.
        if (expiration > 0 && m_autoreg)
            scheduleRefresh(expiration);
        report(PJ_SUCCESS, code, reason, expiration, contacts);
        return;
    }
    report(PJ_SUCCESS, code, reason, kNoExpiration, 0);
}

// A response can list bindings of other devices, so the contact with our local address and port
// wins: with another device at 300 and ours at 60, the result is 60 in either order. Without such
// a match it takes the first contact that has an expiry, then the Expires header, then the value
// requested.
int SipRegClient::grantedExpiration(osip_message_t *response, int *contactCount) const
{
    *contactCount = osip_list_size(&response->contacts);
    const std::string mine = "@"
        + (m_transport ? m_transport->localAddress() + ":" + std::to_string(m_transport->localPort())
                       : std::string());
    int fallback = -1;
    for (int i = 0; i < *contactCount; ++i) {
        auto *contact = static_cast<osip_contact_t *>(osip_list_get(&response->contacts, i));
        const int expires = expiresParam(contact);
        if (expires < 0)
            continue;
        if (uriText(contact->url).find(mine) != std::string::npos)
            return expires;
        if (fallback < 0)
            fallback = expires;
    }
    if (fallback >= 0)
        return fallback;
    osip_header_t *header = nullptr;
    if (osip_message_get_expires(response, 0, &header) >= 0 && header && header->hvalue)
        if (const int expires = SipMessageRules::expiresValue(header->hvalue); expires >= 0)
            return expires;
    return m_pendingExpires;
}

// The first match in list order wins, and a realm of "*" fits every challenge. The pointer refers
// into m_config.credentials.
const pjsip_cred_info *SipRegClient::credentialsFor(const std::string &realm) const
{
    for (const pjsip_cred_info &cred : m_config.credentials) {
        if (strcasecmp(cred.scheme.c_str(), "digest") == 0 && (cred.realm == "*" || cred.realm == realm))
            return &cred;
    }
    return nullptr;
}

void SipRegClient::scheduleRefresh(int expiration)
{
    cancelRefresh();
    // The lead time is subtracted only when something remains; a shorter expiration is used whole,
    // which keeps the delay from becoming zero or negative.
    const int delay = expiration > kDelayBeforeRefreshSec ? expiration - kDelayBeforeRefreshSec : expiration;
    std::weak_ptr<bool> alive = m_alive;
    // Widened before multiplying, since more than 2147483 seconds in milliseconds would overflow a
    // 32-bit int.
    m_refreshTimer = m_manager.endpoint().timers().schedule(std::int64_t(delay) * 1000, [this, alive] {
        if (alive.expired())
            return;
        // The timer has fired, so its id is dropped before a later cancelRefresh() could use it.
        m_refreshTimer = 0;
        m_authRetries = 0;
        const pj_status_t status = send(m_config.expires);
        if (status != PJ_SUCCESS)
            report(status, 503, "Unable to refresh the registration", kNoExpiration, 0);
    });
}

void SipRegClient::cancelRefresh()
{
    if (m_refreshTimer) {
        m_manager.endpoint().timers().cancel(m_refreshTimer);
        m_refreshTimer = 0;
    }
}

// Calls through a local copy of the callback, so the function object outlives a client destroyed
// inside it. Callers make this their last step and touch no member afterwards.
void SipRegClient::report(
    pj_status_t status, int code, const std::string &reason, int expiration, int contacts)
{
    pjsip_regc_cbparam param;
    param.regc = this;
    param.status = status;
    param.code = code;
    param.reason = reason;
    param.expiration = expiration;
    param.contact_cnt = contacts;
    param.unregistration = m_pendingExpires == 0;
    // The callback may destroy this client: nothing of it is touched afterwards.
    Callback callback = m_callback;
    if (callback)
        callback(param);
}

void SipRegClient::reportLater(pj_status_t status, int expires)
{
    std::weak_ptr<bool> alive = m_alive;
    m_manager.endpoint().post([this, alive, status, expires] {
        if (alive.expired())
            return;
        // Set here, when the report is due, so that the unregistration flag matches the request
        // that failed.
        m_pendingExpires = expires;
        report(status, 503, "Unable to connect", kNoExpiration, 0);
    });
}
