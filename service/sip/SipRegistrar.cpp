/*
 * Answers SIP REGISTER and OPTIONS requests and keeps one binding per user name. An arriving
 * REGISTER is recorded first, may then be dropped or held by a test control, and otherwise passes
 * the user id check and reaches answerRegister(), which checks the digest and updates the binding
 * map. A request that fails the digest gets a 401 with a new nonce, and the client's next try must
 * use a remembered nonce with a growing count. The request path takes no lock itself, while
 * readers such as binding() and seen() lock the endpoint and releaseHeld() runs its work on the
 * endpoint's worker.
 */
#include "service/sip/SipRegistrar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjsip/SipDigest.h"
#include "sip/stack/pjsip/SipMessageRules.h"
#include "sip/stack/pjsip/SipMessageText.h"

namespace {

constexpr const char *kSipRegistrarSender = "registrar";
constexpr std::size_t kMaxUserId = 64;

// An absent header gives nullopt and a header without a value gives an empty string, so callers
// can tell the two apart.
std::optional<std::string> registrarHeaderValue(const osip_message_t *msg, const char *name)
{
    osip_header_t *header = nullptr;
    if (osip_message_header_get_byname(msg, name, 0, &header) >= 0 && header)
        return std::string(header->hvalue ? header->hvalue : "");
    return std::nullopt;
}

// The requested expiry: the first Contact's expires parameter, else the Expires header; -1 for none.
int requestedExpires(const osip_message_t *request)
{
    osip_contact_t *contact = nullptr;
    if (osip_message_get_contact(request, 0, &contact) >= 0 && contact) {
        osip_generic_param_t *param = nullptr;
        // The two osip calls report success differently: the Contact getter returns a position, so
        // 0 or more is good, while the parameter getter returns exactly 0.
        if (osip_contact_param_get_byname(contact, const_cast<char *>("expires"), &param) == 0 && param
            && param->gvalue)
            return SipMessageRules::expiresValue(param->gvalue);
    }
    osip_header_t *expires = nullptr;
    if (osip_message_get_expires(request, 0, &expires) >= 0 && expires && expires->hvalue)
        return SipMessageRules::expiresValue(expires->hvalue);
    // Must stay distinct from 0: answerRegister() turns a negative value into the longest expiry,
    // but takes 0 as an un-REGISTER.
    return -1;
}

// Reads the first Contact only. An empty result makes answerRegister() leave the Contact out of
// its 200.
std::string contactUri(const osip_message_t *request)
{
    osip_contact_t *contact = nullptr;
    if (osip_message_get_contact(request, 0, &contact) < 0 || !contact)
        return {};
    return SipMessageText::uriText(contact->url);
}

} // namespace

bool SipRegistrar::isValidUserId(const std::string &user)
{
    if (user.empty() || user.size() > kMaxUserId)
        return false;
    // The ranges are spelled out so that the result does not depend on the locale; bytes outside
    // ASCII fail every one of them. The length limit counts bytes: 64 pass, 65 do not.
    return std::all_of(user.begin(), user.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'
            || c == '-' || c == '.';
    });
}

SipRegistrar::SipRegistrar(SipFrontServer &server, CredentialLookup lookup, std::string realm)
    : m_server(server)
    , m_lookup(std::move(lookup))
    , m_realm(std::move(realm))
{
}

void SipRegistrar::install()
{
    // The handler captures this, so the registrar has to stay alive for as long as the server may
    // call it.
    m_server.setRequestHandler([this](SipFrontServer &server, ConnectionId connection, osip_transaction_t *tr,
                                   osip_message_t *request) { handle(server, connection, tr, request); });
}

void SipRegistrar::setFallbackHandler(SipFrontServer::RequestHandler handler)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_fallback = std::move(handler);
}

void SipRegistrar::setBindingsChangedHandler(std::function<void()> handler)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_bindingsChanged = std::move(handler);
}

void SipRegistrar::handle(
    SipFrontServer &server, ConnectionId connection, osip_transaction_t *tr, osip_message_t *request)
{
    if (MSG_IS_REGISTER(request)) {
        handleRegister(connection, tr, request);
    } else if (MSG_IS_OPTIONS(request)) {
        ++m_optionsSeen;
        server.respond(tr, 200);
    } else if (m_fallback) {
        m_fallback(server, connection, tr, request);
    } else if (!MSG_IS_ACK(request)) {
        // Without a fallback an ACK is passed over in silence, because SIP has no response to an
        // ACK; other methods get 501.
        server.respond(tr, 501);
    }
}

// Records the request before any test control or check can end the call, so seen() also lists
// REGISTERs that were dropped, held or refused.
void SipRegistrar::handleRegister(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request)
{
    const std::string user
        = request->to && request->to->url && request->to->url->username ? request->to->url->username : "";
    Seen seen;
    seen.user = user;
    seen.connection = connection;
    seen.expires = requestedExpires(request);
    seen.netState = registrarHeaderValue(request, "NetState");
    seen.deviceId = registrarHeaderValue(request, "DeviceId");
    osip_header_t *agent = nullptr;
    if (osip_message_get_user_agent(request, 0, &agent) >= 0 && agent && agent->hvalue)
        seen.userAgent = agent->hvalue;
    SipDigest::Credentials credentials;
    // True as soon as credentials can be parsed from the request. The password and the nonce are
    // checked later, in authorize().
    seen.authorized = SipDigest::parseCredentials(request, &credentials);
    // Once 1000 entries are stored, later REGISTERs go unrecorded until clearSeen(); the earliest
    // ones are kept.
    if (m_seen.size() < kMaxSeen)
        m_seen.push_back(seen);

    // Works once, then clears itself. It is tested before m_hold, so with both set the next
    // REGISTER is dropped and the ones after it are held.
    if (m_dropNext) {
        m_dropNext = false;
        pj_log(4, kSipRegistrarSender, "Dropping connection %ld instead of answering REGISTER", long(connection));
        m_server.dropConnection(connection);
        return;
    }
    // Comes before the user id check, which releaseHeld() makes itself, so a held REGISTER with a
    // bad id gets its 400 only on release.
    if (m_hold) {
        m_held.push_back({ connection, tr });
        return;
    }
    if (!isValidUserId(user)) {
        m_server.respond(tr, 400, "Bad user id");
        return;
    }
    answerRegister(connection, tr, request, user);
}

void SipRegistrar::answerRegister(
    ConnectionId connection, osip_transaction_t *tr, osip_message_t *request, const std::string &user)
{
    // Tested before authorize(), so a forced rejection uses up no nonce count.
    if (m_rejectCode) {
        m_server.respond(tr, m_rejectCode);
        return;
    }
    bool stale = false;
    if (!authorize(request, user, &stale)) {
        challenge(tr, request, stale);
        return;
    }
    const int requested = requestedExpires(request);
    // No expiry given (-1) grants 3600, 7200 is cut to 3600, 60 stays 60, and 0 stays 0 and
    // un-registers.
    const int granted = requested < 0 ? kMaxExpires : std::min(requested, kMaxExpires);
    std::optional<Binding> takenOver;
    // Built before the map is touched, so a failure here leaves the bindings as they were.
    osip_message_t *response = SipMessageText::makeResponse(request, 200);
    if (!response)
        return;
    if (granted == 0) {
        auto it = m_bindings.find(user);
        // Only the connection that holds the binding may remove it. A late un-REGISTER from an old
        // connection would otherwise delete the binding the user has since made on a new one; it
        // still gets its 200.
        if (it != m_bindings.end() && it->second.connection == connection)
            m_bindings.erase(it);
        pj_log(4, kSipRegistrarSender, "%s un-registered", user.c_str());
    } else {
        Binding binding;
        binding.user = user;
        binding.contact = contactUri(request);
        binding.connection = connection;
        osip_header_t *agent = nullptr;
        if (osip_message_get_user_agent(request, 0, &agent) >= 0 && agent && agent->hvalue)
            binding.userAgent = std::string(agent->hvalue).substr(0, 256);
        // A missing header becomes an empty id, so two clients that both send none compare as the
        // same device below. The cuts to 256 and 128 bytes bound what a client can make the map
        // store.
        binding.deviceId = registrarHeaderValue(request, "DeviceId").value_or(std::string()).substr(0, 128);
        binding.expiresAtMs = m_server.endpoint().clock().nowMs() + std::int64_t(granted) * 1000;
        // The same device coming back on a new connection (a network change) is not another login.
        auto older = m_bindings.find(user);
        // Copied now because the assignment to m_bindings[user] below overwrites the old entry. A
        // renewal on the same connection, or an old connection that has already closed, counts as
        // no takeover.
        if (older != m_bindings.end() && older->second.connection != connection
            && older->second.deviceId != binding.deviceId && isOpen(older->second.connection))
            takenOver = older->second;
        const std::string contact = "<" + binding.contact + ">;expires=" + std::to_string(granted);
        if (!binding.contact.empty())
            osip_message_set_contact(response, contact.c_str());
        m_bindings[user] = binding;
        pj_log(
            4, kSipRegistrarSender, "%s registered on connection %ld for %d s", user.c_str(), long(connection), granted);
    }
    osip_message_set_expires(response, std::to_string(granted).c_str());
    // The binding above stays in place while the client hears nothing. An un-REGISTER leaves the
    // control armed, and the response is freed here because this branch never passes it to
    // respond().
    if (granted > 0 && !m_loseAnswerOf.empty() && m_loseAnswerOf == user) {
        m_loseAnswerOf.clear();
        pj_log(4, kSipRegistrarSender, "%s registered, the answer lost as asked", user.c_str());
        osip_message_free(response);
    } else {
        m_server.respond(tr, response);
    }
    // Runs after the new binding is stored, so a handler that looks the user up finds the new
    // device and must use the passed copy to reach the old one.
    if (takenOver && m_bindingTakenOver)
        m_bindingTakenOver(*takenOver);
    if (m_bindingsChanged)
        m_bindingsChanged();
}

void SipRegistrar::setBindingTakenOverHandler(std::function<void(const Binding &older)> handler)
{
    m_bindingTakenOver = std::move(handler);
}

bool SipRegistrar::authorize(const osip_message_t *request, const std::string &user, bool *stale)
{
    SipDigest::Credentials c;
    if (!SipDigest::parseCredentials(request, &c))
        return false;
    // The digest's user must equal the To user, or one account could bind another's name with its
    // own password.
    if (c.username != user || c.realm != m_realm || c.qop != "auth" || c.uri.empty() || c.nc.empty()
        || c.cnonce.empty() || !m_lookup)
        return false;
    const std::optional<std::string> password = m_lookup(user);
    // The password is verified before the nonce is looked up, so stale is reported only to a
    // client that knows the password.
    if (!password || !SipDigest::verify(c, *password, "REGISTER"))
        return false;
    char *end = nullptr;
    // The count is hexadecimal: "0000000a" reads as 10.
    const unsigned long nc = std::strtoul(c.nc.c_str(), &end, 16);
    auto nonce
        = std::find_if(m_nonces.begin(), m_nonces.end(), [&](const Nonce &n) { return n.value == c.nonce; });
    if (nonce == m_nonces.end()) {
        // Right password, forgotten nonce: the client only needs a fresh one.
        *stale = true;
        return false;
    }
    // A nonce count that does not grow is a replay.
    if (!end || *end || nc <= nonce->lastNc)
        return false;
    // Moves only after the digest has been verified. lastNc starts at 0, so the first count must
    // be at least 1; gaps are fine: after 1, a 5 passes and a 3 then fails.
    nonce->lastNc = nc;
    return true;
}

void SipRegistrar::challenge(osip_transaction_t *tr, const osip_message_t *request, bool stale)
{
    osip_message_t *response = SipMessageText::makeResponse(request, 401);
    if (!response)
        return;
    Nonce nonce;
    nonce.value = SipDigest::randomHex(16);
    m_nonces.push_back(nonce);
    // The 257th nonce pushes out the oldest. A client that still uses that one with the right
    // password is challenged again with stale=true.
    while (m_nonces.size() > kMaxNonces)
        m_nonces.pop_front();
    std::string value
        = "Digest realm=\"" + m_realm + "\", nonce=\"" + nonce.value + "\", qop=\"auth\", algorithm=MD5";
    // Tells the client to retry with the same password and the new nonce instead of asking the
    // user again.
    if (stale)
        value += ", stale=true";
    osip_message_set_www_authenticate(response, value.c_str());
    m_server.respond(tr, response);
}

bool SipRegistrar::isOpen(ConnectionId connection)
{
    const auto open = m_server.connections();
    return std::find(open.begin(), open.end(), connection) != open.end();
}

std::optional<SipRegistrar::Binding> SipRegistrar::binding(const std::string &user)
{
    std::lock_guard guard(m_server.endpoint().lock());
    auto it = m_bindings.find(user);
    if (it == m_bindings.end())
        return std::nullopt;
    // Lapsed bindings are removed when someone asks for them, not by a timer, and the
    // bindings-changed handler is not called for it.
    if (it->second.expiresAtMs <= m_server.endpoint().clock().nowMs() || !isOpen(it->second.connection)) {
        m_bindings.erase(it);
        return std::nullopt;
    }
    return it->second;
}

std::vector<SipRegistrar::Seen> SipRegistrar::seen()
{
    std::lock_guard guard(m_server.endpoint().lock());
    // Returns a copy, so the caller can go through it without the lock.
    return m_seen;
}

void SipRegistrar::clearSeen()
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_seen.clear();
}

int SipRegistrar::optionsSeen()
{
    std::lock_guard guard(m_server.endpoint().lock());
    return m_optionsSeen;
}

void SipRegistrar::setRejectCode(int code)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_rejectCode = code;
}

void SipRegistrar::setDropNextRegister(bool drop)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_dropNext = drop;
}

void SipRegistrar::setLoseNextAnswerOf(const std::string &user)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_loseAnswerOf = user;
}

void SipRegistrar::setHoldRegisters(bool hold)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_hold = hold;
}

int SipRegistrar::releaseHeld()
{
    int count = 0;
    // The lambda writes count by reference, so this relies on runOnWorker() returning only after
    // the work is done.
    m_server.endpoint().runOnWorker([&] {
        m_hold = false;
        std::vector<Held> held;
        // Emptying m_held before the loop keeps the list being walked separate from the member.
        held.swap(m_held);
        for (const Held &h : held) {
            // Entries whose connection has closed are skipped and not counted: of three held with
            // one closed, the result is 2.
            if (!isOpen(h.connection) || !h.tr->orig_request)
                continue;
            osip_message_t *request = h.tr->orig_request;
            const std::string user = request->to && request->to->url && request->to->url->username
                ? request->to->url->username
                : "";
            if (isValidUserId(user))
                answerRegister(h.connection, h.tr, request, user);
            else
                m_server.respond(h.tr, 400, "Bad user id");
            ++count;
        }
    });
    return count;
}
