/*
 * Passes SIP calls and messages between registered users, standing between their two connections.
 * Requests arrive in handle(), are copied by withOwnVia() and sent by forward(); m_forwards ties
 * the new client transaction to the sender's one, so that onResponse() can relay the answer.
 * m_calls keeps, by Call-ID, what it takes to end a call without either party: sweep(),
 * onConnectionClosed() and onKill() lead to releaseCall() for that. Nothing arrives before
 * install() has set the handlers. These handlers and the timers work on the same state, so the
 * counters and limit setters take the endpoint's lock.
 */
#include "service/sip/SipCallRouter.h"

#include <osipparser2/osip_parser.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjsip-ua/SipInvSession.h"
#include "sip/stack/pjsip/SipDigest.h"
#include "sip/stack/pjsip/SipMessageRules.h"
#include "sip/stack/pjsip/SipMessageText.h"

namespace {

constexpr const char *kSipCallRouterSender = "call_router";

// A missing URI or one without a user part gives an empty string, which callers treat as a user
// without a binding.
std::string userOf(const osip_uri_t *uri)
{
    return uri && uri->username ? std::string(uri->username) : std::string();
}

// The To tag is what tells a request inside a dialog, such as a re-INVITE, from one that opens a
// dialog.
bool hasToTag(const osip_message_t *msg)
{
    return !SipMessageText::tagOf(msg->to).empty();
}

bool isRouterMethod(const osip_message_t *msg, const char *method)
{
    return msg->sip_method && osip_strcasecmp(msg->sip_method, method) == 0;
}

// The header still belongs to msg: withOwnVia() replaces its value in place, and nobody may free
// the header itself.
osip_header_t *maxForwardsOf(const osip_message_t *msg)
{
    osip_header_t *header = nullptr;
    osip_message_header_get_byname(msg, "max-forwards", 0, &header);
    return header;
}

// The hops a request has left; nothing when it carries no readable Max-Forwards.
std::optional<std::uint64_t> hopsOf(const osip_message_t *msg)
{
    const osip_header_t *header = maxForwardsOf(msg);
    return header && header->hvalue ? SipMessageRules::number(header->hvalue, 255) : std::nullopt;
}

// Gives 0 for a missing or unreadable number. routeInDialog() takes the maximum, so such a request
// cannot lower the number already seen.
unsigned long cseqNumber(const osip_message_t *msg)
{
    const auto n = msg->cseq && msg->cseq->number ? SipMessageRules::number(msg->cseq->number, 0x7FFFFFFF)
                                                  : std::nullopt;
    return n ? static_cast<unsigned long>(*n) : 0;
}

} // namespace

SipCallRouter::SipCallRouter(SipFrontServer &server, SipRegistrar &registrar, std::string serviceUser)
    : m_server(server)
    , m_registrar(registrar)
    , m_serviceUser(std::move(serviceUser))
{
}

// Hooks the router into the server, the endpoint and the registrar. The registrar sees requests
// first; those it leaves over reach handle() through its fallback.
void SipCallRouter::install()
{
    m_server.setCloseHandler([this](ConnectionId connection) { onConnectionClosed(connection); });
    m_registrar.setBindingsChangedHandler([this] {
        // Held BYEs go out first, as the new binding may be the one they wait for; the sweep then
        // ends calls whose party now sits on another connection.
        releaseHeldByes();
        sweep();
    });
    m_registrar.setFallbackHandler([this](SipFrontServer &, ConnectionId connection, osip_transaction_t *tr,
                                       osip_message_t *request) { handle(connection, tr, request); });
    m_server.setResponseHandler([this](SipFrontServer &, osip_transaction_t *tr, int status,
                                    osip_message_t *response) { onResponse(tr, status, response); });
    std::lock_guard guard(m_server.endpoint().lock());
    m_server.endpoint().setStrayHandler(
        [this](SipEndpoint::Route route, osip_message_t *msg) { onStray(route, msg); });
    m_server.endpoint().setKillHandler([this](osip_transaction_t *tr) { onKill(tr); });
    armSweep();
}

// Null is allowed and turns the rooms off, as each use of m_rooms tests it first.
void SipCallRouter::setRoomHandler(RoomHandler *rooms)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_rooms = rooms;
}

// The prefix z9hG4bK marks a branch as RFC 3261 wants it. The random rest makes each forwarded
// request a transaction of its own.
std::string SipCallRouter::newVia() const
{
    return "SIP/2.0/TCP 127.0.0.1:" + std::to_string(m_server.port()) + ";branch=z9hG4bK" + SipDigest::randomHex(8);
}

void SipCallRouter::setDialogIdleTimeoutMs(std::int64_t ms)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_dialogIdleMs = ms;
}

// When it returns false the 483 has already been sent, so the caller just returns. A request
// without a readable count passes.
bool SipCallRouter::hopsLeft(osip_transaction_t *tr, const osip_message_t *request)
{
    const auto hops = hopsOf(request);
    if (hops && *hops == 0) {
        m_server.respond(tr, 483);
        return false;
    }
    return true;
}

// Calls in which the user is caller or callee, ringing ones included. It takes no lock itself and
// counts on the caller running under the endpoint's lock.
std::size_t SipCallRouter::callsOf(const std::string &user) const
{
    auto it = m_userCalls.find(user);
    return it == m_userCalls.end() ? 0 : it->second;
}

void SipCallRouter::setCallMemoryLimit(std::size_t bytes)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_callMemoryLimit = bytes;
}

std::size_t SipCallRouter::callMemory()
{
    std::lock_guard guard(m_server.endpoint().lock());
    return m_callBytes;
}

void SipCallRouter::recount(Call &call)
{
    // oSIP's parsed form of a message takes about twice its text; the rest is the entry itself.
    const auto textOf
        = [](const osip_message_t *msg) { return msg ? SipMessageText::toText(msg).size() : 0; };
    const std::size_t bytes = sizeof(Call) + call.callerUser.size() + call.calleeUser.size()
        + 2 * (textOf(call.forwardedInvite) + textOf(call.answer));
    // The entry's old share is taken out before the new one goes in, so this can run again when
    // the answer arrives. An INVITE of 1000 bytes and an answer of 800 count as 3600, plus the
    // entry and the two names.
    m_callBytes = m_callBytes - call.bytes + bytes;
    call.bytes = bytes;
}

// The Call-ID must be new, since emplace would keep an existing entry and lose this one's
// messages; routeInitialInvite() checks that first. The counts are raised before the move empties
// the names. A user calling himself is counted twice, and endCall() takes both off again.
void SipCallRouter::addCall(const std::string &callId, Call call)
{
    ++m_userCalls[call.callerUser];
    ++m_userCalls[call.calleeUser];
    Call &entry = m_calls.emplace(callId, std::move(call)).first->second;
    recount(entry);
}

// Applies to calls that begin to ring from now on; a timer already running keeps its old time.
void SipCallRouter::setNoAnswerTimeoutMs(int ms)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_noAnswerMs = ms;
}

std::size_t SipCallRouter::callCount()
{
    std::lock_guard guard(m_server.endpoint().lock());
    return m_calls.size();
}

// The web API asks this through the function main hands it, so it comes from outside the router's
// handlers and needs the lock.
bool SipCallRouter::routes(const std::string &callId, const std::string &user)
{
    std::lock_guard guard(m_server.endpoint().lock());
    const auto it = m_calls.find(callId);
    return it != m_calls.end() && (it->second.callerUser == user || it->second.calleeUser == user);
}

// A From header alone proves nothing: the user it names must be registered on the very connection
// the request came in on. The name is filled in even when the answer is false.
bool SipCallRouter::senderIsBound(ConnectionId connection, const osip_message_t *request, std::string *user)
{
    *user = request->from ? userOf(request->from->url) : std::string();
    const auto binding = m_registrar.binding(*user);
    return binding && binding->connection == connection;
}

// Gives a copy that belongs to the caller, or null; msg itself stays as it was, because its own
// transaction still needs it.
osip_message_t *SipCallRouter::withOwnVia(const osip_message_t *msg)
{
    osip_message_t *copy = nullptr;
    osip_via_t *via = nullptr;
    if (osip_message_clone(msg, &copy) != 0)
        return nullptr;
    if (osip_via_init(&via) != 0 || osip_via_parse(via, newVia().c_str()) != 0) {
        osip_via_free(via);
        osip_message_free(copy);
        return nullptr;
    }
    // Position 0 puts the Via on top, so the answer comes back to this service, where relay()
    // takes it off again.
    osip_list_add(&copy->vias, via, 0);
    // One hop less for the next one; the rules let only requests with a readable count in.
    const auto hops = hopsOf(copy);
    // "70" goes on as "69". The old value is released and the new one made with oSIP's own
    // functions, because oSIP frees the header later. A message without the header starts at 70.
    if (osip_header_t *header = maxForwardsOf(copy)) {
        osip_free(header->hvalue);
        header->hvalue = osip_strdup(std::to_string(hops && *hops > 0 ? *hops - 1 : 0).c_str());
    } else {
        osip_message_set_max_forwards(copy, "70");
    }
    // oSIP keeps the text of a message it has built or parsed; without this mark the old text
    // could go out, lacking the new Via and count.
    osip_message_force_update(copy);
    return copy;
}

// On null, answer holds the status the sender should get: failedStatus, or 513 when the message
// was too big to send. On success the caller has to enter the transaction in m_forwards at once,
// or its response finds no way back.
osip_transaction_t *SipCallRouter::forward(
    ConnectionId to, const osip_message_t *request, int failedStatus, int *answer, osip_message_t **sent)
{
    *answer = failedStatus;
    if (m_forwards.size() >= m_forwardLimit)
        return nullptr;
    osip_message_t *copy = withOwnVia(request);
    if (!copy)
        return nullptr;
    // The clone is made before sending because the copy is handed to sendRequest() and not touched
    // afterwards. It may therefore exist even when sending fails, and the caller has to free it in
    // that case too.
    if (sent)
        osip_message_clone(copy, sent);
    pj_status_t status = PJ_SUCCESS;
    osip_transaction_t *tr = m_server.sendRequest(to, copy, &status);
    if (!tr && status == PJ_ETOOBIG)
        *answer = 513;
    return tr;
}

// A null server is normal: the sender's side was answered or ended before this response came, and
// there is nobody to pass it to.
void SipCallRouter::relay(osip_transaction_t *server, const osip_message_t *response)
{
    osip_message_t *copy = nullptr;
    if (!server || osip_message_clone(response, &copy) != 0)
        return;
    if (osip_list_size(&copy->vias) > 0) {
        auto *top = static_cast<osip_via_t *>(osip_list_get(&copy->vias, 0));
        // Removing the Via only unlinks it from the list, so it is freed on its own. What is left
        // on top is the Via of the sender's hop, as it must be for the answer to be accepted
        // there.
        osip_list_remove(&copy->vias, 0);
        osip_via_free(top);
    }
    osip_message_force_update(copy);
    m_server.respond(server, copy);
}

// The order of the tests decides the route: the rooms get first say, CANCEL is spared the hop
// check, and MESSAGE is taken out before the To tag is looked at. An INVITE with a To tag is a
// re-INVITE and goes the in-dialog way.
void SipCallRouter::handle(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request)
{
    // An ACK must never be answered, so it may not fall through to the 501 at the end.
    if (MSG_IS_ACK(request))
        return;
    if (m_rooms && m_rooms->handleRequest(connection, tr, request))
        return;
    // Everything but CANCEL (answered on this hop) goes on to another hop.
    if (!isRouterMethod(request, "CANCEL") && !hopsLeft(tr, request))
        return;
    if (isRouterMethod(request, "CANCEL"))
        routeCancel(tr, request);
    else if (isRouterMethod(request, "MESSAGE"))
        routeMessage(connection, tr, request);
    else if (MSG_IS_INVITE(request) && !hasToTag(request))
        routeInitialInvite(connection, tr, request);
    else if (hasToTag(request))
        routeInDialog(connection, tr, request);
    else
        m_server.respond(tr, 501);
}

// Each refusal is answered before anything is stored, so a refused INVITE leaves no trace in
// m_calls. Only once forward() has worked do the Forward, the posted 100 and the Call come into
// being.
void SipCallRouter::routeInitialInvite(
    ConnectionId connection, osip_transaction_t *tr, osip_message_t *request)
{
    std::string caller;
    if (!senderIsBound(connection, request, &caller)) {
        m_server.respond(tr, 403, "Not registered on this connection");
        return;
    }
    const std::string callId = SipInvSession::callIdOf(request);
    const std::string callee = userOf(request->req_uri);
    const auto binding = m_registrar.binding(callee);
    if (!binding) {
        pj_log(4, kSipCallRouterSender, "INVITE %s -> %s: callee not registered", caller.c_str(), callee.c_str());
        m_server.respond(tr, 404);
        return;
    }
    if (callId.empty() || m_calls.count(callId)) {
        // The Call-ID is the key of m_calls, so one in use cannot start a second call; it gets
        // 482, and an empty one 400.
        m_server.respond(tr, callId.empty() ? 400 : 482);
        return;
    }
    // Full when the calls held so far leave no room for one more of this one's size (its INVITE and
    // an answer of about the same).
    const std::size_t estimate = 4 * SipMessageText::toText(request).size();
    if (m_callBytes + estimate > m_callMemoryLimit || callsOf(caller) >= kMaxCallsPerUser) {
        m_server.respond(tr, 503, "Too Many Calls");
        return;
    }
    // A callee at the limit is treated as busy, and the call counts as missed; the caller at the
    // limit gets 503 above and nothing is reported.
    if (callsOf(callee) >= kMaxCallsPerUser) {
        m_server.respond(tr, 486);
        if (m_missedCall)
            m_missedCall(caller, callee, callId);
        return;
    }
    Call call;
    call.caller = connection;
    call.callee = binding->connection;
    call.callerUser = caller;
    call.calleeUser = callee;
    call.lastActivityMs = m_server.endpoint().clock().nowMs();
    call.callerCSeq = cseqNumber(request);
    // As long as this is set the caller's INVITE has no final answer. routeCancel(), onNoAnswer()
    // and releaseCall() go by it.
    call.serverInvite = tr;
    osip_message_t *named = nullptr;
    const std::string number = m_callerNumber ? m_callerNumber(caller) : std::string();
    // The callee sees the caller's number as display name, in the quotes the header needs. The
    // change is made in a clone, as the transaction keeps the original request; without a number
    // the request is forwarded as it came.
    if (!number.empty() && osip_message_clone(request, &named) == 0 && named->from) {
        osip_free(named->from->displayname);
        named->from->displayname = osip_strdup(("\"" + number + "\"").c_str());
        osip_message_force_update(named);
    }
    int failed = 0;
    osip_transaction_t *client
        = forward(call.callee, named ? named : request, 500, &failed, &call.forwardedInvite);
    osip_message_free(named);
    if (!client) {
        // This call is not in m_calls yet, so endCall() will not free the kept INVITE.
        osip_message_free(call.forwardedInvite);
        m_server.respond(tr, failed);
        return;
    }
    // The third field marks the call's first INVITE; only its responses change the state of a
    // Call.
    m_forwards[client] = Forward { tr, callId, true, {} };
    call.calleeLeg = client;
    // The caller learns that the INVITE arrived once it is on its way: the callee's copy goes out in
    // this round, the 100 in the next, so that the caller woken by the 100 never holds up the hop. A
    // transaction answered or gone meanwhile is no longer the call's, and gets none (a caller whose
    // connection broke meanwhile fails the 100, and its call ends there). The callee's own 100 stays
    // on its hop.
    m_server.endpoint().post([this, tr, callId] {
        auto it = m_calls.find(callId);
        if (it != m_calls.end() && it->second.serverInvite == tr)
            m_server.respond(tr, 100);
    });
    pj_log(4, kSipCallRouterSender, "INVITE %s -> %s routed (connection %ld -> %ld)", caller.c_str(), callee.c_str(),
        long(connection), long(call.callee));
    // The entry must be in place before this round ends, because the 100 posted above looks it up.
    addCall(callId, std::move(call));
}

// Goes by the connection, not by the request's URI: what comes from one party's connection is sent
// to the other's.
void SipCallRouter::routeInDialog(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request)
{
    const std::string callId = SipInvSession::callIdOf(request);
    auto it = m_calls.find(callId);
    if (it == m_calls.end()) {
        routeUnknownDialog(connection, tr, request);
        return;
    }
    if (connection != it->second.caller && connection != it->second.callee) {
        m_server.respond(tr, 481);
        return;
    }
    Call &call = it->second;
    const bool fromCaller = connection == call.caller;
    const ConnectionId to = fromCaller ? call.callee : call.caller;
    // The highest CSeq each side has used is kept, since a BYE the service sends in that side's
    // name must be numbered above it. After an INVITE with 1 and a re-INVITE with 2, such a BYE
    // gets 3.
    unsigned long &seen = fromCaller ? call.callerCSeq : call.calleeCSeq;
    seen = std::max(seen, cseqNumber(request));
    call.lastActivityMs = m_server.endpoint().clock().nowMs();
    int failed = 0;
    osip_transaction_t *client = forward(to, request, 480, &failed);
    if (!client) {
        m_server.respond(tr, failed);
        return;
    }
    // The response is only relayed: as this is no initial INVITE, a refused re-INVITE leaves the
    // call as it is.
    m_forwards[client] = Forward { tr, callId, false, {} };
    // The call is over as soon as the BYE is on its way. The Forward stays behind, so the answer
    // to the BYE still gets back to its sender.
    if (isRouterMethod(request, "BYE"))
        endCall(callId);
}

// Serves dialogs that have no entry in m_calls, such as those from before a restart. The URI's
// user decides where the request goes, and the sender has to be registered on this connection.
void SipCallRouter::routeUnknownDialog(
    ConnectionId connection, osip_transaction_t *tr, osip_message_t *request)
{
    std::string sender;
    if (!senderIsBound(connection, request, &sender)) {
        m_server.respond(tr, 481);
        return;
    }
    const std::string target = userOf(request->req_uri);
    if (const auto binding = m_registrar.binding(target)) {
        int failed = 0;
        osip_transaction_t *client = forward(binding->connection, request, 480, &failed);
        if (!client) {
            m_server.respond(tr, failed);
            return;
        }
        m_forwards[client] = Forward { tr, {}, false, {} };
        return;
    }
    // A hang-up is the one request that must not be lost: the other party would stay in the call.
    const auto fromSender = std::count_if(m_heldByes.begin(), m_heldByes.end(),
        [&](const HeldBye &held) { return held.sender == sender; });
    // A BYE beyond the limits gets 480, the target being away; other requests get 481, as the
    // dialog is unknown here.
    if (!isRouterMethod(request, "BYE") || target.empty() || m_heldByes.size() >= kMaxHeldByes
        || std::size_t(fromSender) >= kMaxHeldByesPerSender) {
        m_server.respond(tr, isRouterMethod(request, "BYE") ? 480 : 481);
        return;
    }
    pj_log(4, kSipCallRouterSender, "BYE %s -> %s held until %s registers again", sender.c_str(),
        target.c_str(), target.c_str());
    HeldBye held { tr, target, 0, sender };
    // The entry is looked up again by its transaction, because the list may have changed by the
    // time this runs. The target has not come back by then, so the sender gets 480.
    held.timer = m_server.endpoint().timers().schedule(kHeldByeMs, [this, tr] {
        for (auto it = m_heldByes.begin(); it != m_heldByes.end(); ++it) {
            if (it->server == tr) {
                it->timer = 0;
                m_server.respond(tr, 480);
                m_heldByes.erase(it);
                return;
            }
        }
    });
    m_heldByes.push_back(std::move(held));
}

void SipCallRouter::releaseHeldByes()
{
    std::vector<HeldBye> ready;
    // Entries with a binding leave the list before anything is sent, since onKill() edits the same
    // list and must not do so under the loop below.
    std::erase_if(m_heldByes, [&](const HeldBye &held) {
        if (!m_registrar.binding(held.target))
            return false;
        ready.push_back(held);
        return true;
    });
    for (const HeldBye &held : ready) {
        m_server.endpoint().timers().cancel(held.timer);
        const auto binding = m_registrar.binding(held.target);
        int failed = 0;
        osip_transaction_t *client = binding && held.server->orig_request
            ? forward(binding->connection, held.server->orig_request, 480, &failed)
            : nullptr;
        if (!client) {
            // failed is still 0 when forward() was not tried at all, and the sender then gets 480
            // as well.
            m_server.respond(held.server, failed ? failed : 480);
            continue;
        }
        pj_log(4, kSipCallRouterSender, "Held BYE forwarded to %s", held.target.c_str());
        m_forwards[client] = Forward { held.server, {}, false, {} };
    }
}

// The 200 answers only the CANCEL. The INVITE gets its final answer when the callee's comes in
// through onResponse(), and the call stays in m_calls until then. With the INVITE already answered
// there is nothing to cancel, hence 481.
void SipCallRouter::routeCancel(osip_transaction_t *tr, osip_message_t *request)
{
    auto it = m_calls.find(SipInvSession::callIdOf(request));
    if (it == m_calls.end() || !it->second.serverInvite) {
        m_server.respond(tr, 481);
        return;
    }
    m_server.respond(tr, 200);
    cancelLeg(it->second.calleeLeg);
}

// SIP allows a CANCEL only after a provisional response. Before that just the wish is noted, and
// onResponse() calls this again when the first one arrives; cancelSent keeps it to one CANCEL. The
// CANCEL is not entered in m_forwards, so its own answer is not relayed.
void SipCallRouter::cancelLeg(osip_transaction_t *client)
{
    auto it = m_forwards.find(client);
    if (it == m_forwards.end() || it->second.cancelSent)
        return;
    Forward &f = it->second;
    f.cancelWanted = true;
    if (!f.provisional)
        return;
    f.cancelSent = true;
    // The transaction holds the INVITE as sent since it went out, which a provisional answer implies.
    if (osip_message_t *cancel = client->orig_request ? SipMessageText::makeCancel(client->orig_request) : nullptr)
        m_server.sendRequest(SipEndpoint::routeOf(client), cancel);
}

// The callee's 2xx crossed with the end of the caller's side. It still needs an ACK, and no caller
// is left to send one, so the service sends the ACK and then a BYE in the caller's name.
void SipCallRouter::endAnsweredLeg(osip_transaction_t *client, const osip_message_t *answer)
{
    const osip_message_t *invite = client->orig_request;
    if (!invite || !answer)
        return;
    pj_log(4, kSipCallRouterSender, "Call %s answered after its caller's side ended: the callee is hung up",
        SipInvSession::callIdOf(invite).c_str());
    osip_contact_t *contact = nullptr;
    osip_message_get_contact(answer, 0, &contact);
    // Requests in a dialog go to the Contact of the answer; the INVITE's own URI serves when there
    // is none.
    const osip_uri_t *target = contact && contact->url ? contact->url : invite->req_uri;
    const ConnectionId to = SipEndpoint::routeOf(client);
    const unsigned long cseq = cseqNumber(invite);
    if (osip_message_t *ack
        = SipMessageText::makeInDialogRequest("ACK", target, invite->from, answer->to, invite->call_id, cseq, newVia())) {
        // An ACK carries the INVITE's number and gets no response, so it goes out as plain text
        // without a transaction. The BYE is the next request: for an INVITE with 1 the ACK has 1
        // and the BYE 2.
        m_server.sendText(to, SipMessageText::toText(ack));
        osip_message_free(ack);
    }
    sendBye(to, invite->from, answer->to, target, invite->call_id, cseq + 1);
}

// Needs no call: both parties just have to be registered. The empty Call-ID in the Forward keeps
// its answer away from m_calls.
void SipCallRouter::routeMessage(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request)
{
    std::string sender;
    if (!senderIsBound(connection, request, &sender)) {
        m_server.respond(tr, 403, "Not registered on this connection");
        return;
    }
    const std::string to = userOf(request->req_uri);
    const auto binding = m_registrar.binding(to);
    if (!binding) {
        m_server.respond(tr, 480);
        return;
    }
    int failed = 0;
    osip_transaction_t *client = forward(binding->connection, request, 500, &failed);
    if (!client) {
        m_server.respond(tr, failed);
        return;
    }
    m_forwards[client] = Forward { tr, {}, false, {} };
}

// Called for provisional and for final results; status may also come without a response, which the
// sender sees as 408. A transaction unknown here is offered to the rooms.
void SipCallRouter::onResponse(osip_transaction_t *tr, int status, osip_message_t *response)
{
    auto it = m_forwards.find(tr);
    if (it == m_forwards.end()) {
        if (m_rooms)
            m_rooms->handleResponse(tr, status, response);
        return;
    }
    Forward &f = it->second;
    auto call = f.initialInvite ? m_calls.find(f.callId) : m_calls.end();
    if (call != m_calls.end() && call->second.calleeLeg != tr)
        call = m_calls.end(); // a later call that took the same Call-ID
    if (status > 0 && status < 200) {
        // A 100 counts here too, as it is enough to allow a CANCEL, but it is not relayed: it
        // concerns this hop alone.
        f.provisional = true;
        if (f.server && response && status > 100)
            relay(f.server, response);
        if (f.cancelWanted) {
            cancelLeg(tr);
            return;
        }
        // The time to answer starts with the first response above 100, such as 180, so a slow
        // delivery does not count as ringing. Later ones do not start it anew.
        if (call != m_calls.end() && status > 100 && !call->second.noAnswerTimer) {
            const std::string callId = f.callId;
            call->second.noAnswerTimer
                = m_server.endpoint().timers().schedule(m_noAnswerMs, [this, callId] { onNoAnswer(callId); });
        }
        return;
    }
    if (f.server) {
        if (response)
            relay(f.server, response);
        else
            m_server.respond(f.server, 408);
    }
    if (f.done)
        f.done(status);
    const bool answered = response && status >= 200 && status < 300;
    // The sender's side is gone although the callee said yes; the callee must be hung up, or it
    // would sit in a call with nobody.
    if (f.initialInvite && answered && !f.server) {
        endAnsweredLeg(tr, response);
        if (call != m_calls.end())
            endCall(f.callId);
        call = m_calls.end();
    }
    if (call != m_calls.end()) {
        call->second.serverInvite = nullptr;
        call->second.calleeLeg = nullptr;
        call->second.lastActivityMs = m_server.endpoint().clock().nowMs();
        // The first 2xx is kept because its To tag and Contact are needed for a BYE from the
        // service; its presence also marks the call as answered. The memory count grows with it.
        if (answered && !call->second.answer
            && osip_message_clone(response, &call->second.answer) == 0)
            recount(call->second);
        if (call->second.noAnswerTimer) {
            m_server.endpoint().timers().cancel(call->second.noAnswerTimer);
            call->second.noAnswerTimer = 0;
        }
        // Has to come before endCall(), which deletes the names. A failure without a response has
        // no status of 300 or more and is not reported, though it ends the call.
        if (status >= 300 && f.initialInvite && m_missedCall)
            m_missedCall(call->second.callerUser, call->second.calleeUser, f.callId);
        if (status < 200 || status >= 300)
            endCall(f.callId);
    }
    m_forwards.erase(it);
    // The entry just erased made room under m_forwardLimit, so a waiting BYE may go now.
    sendWaitingByes();
}

// The caller gets the 480 at once while the callee is still being cancelled. The call stays until
// the callee's final answer reaches onResponse(), which reports the missed call and ends it.
void SipCallRouter::onNoAnswer(const std::string &callId)
{
    auto it = m_calls.find(callId);
    if (it == m_calls.end() || !it->second.serverInvite)
        return;
    Call &call = it->second;
    call.noAnswerTimer = 0;
    pj_log(4, kSipCallRouterSender, "Call %s not answered in time", callId.c_str());
    m_server.respond(call.serverInvite, 480, "No Answer");
    for (auto &[client, f] : m_forwards) {
        // The caller's INVITE is answered, so the callee's later answer must not be relayed to it.
        // Should that be a 200, the empty server leads to endAnsweredLeg().
        if (f.server == call.serverInvite)
            f.server = nullptr;
    }
    call.serverInvite = nullptr;
    cancelLeg(call.calleeLeg);
}

// The ACK of a 2xx belongs to no transaction, which is why it arrives here and not in handle().
// Other strays are dropped.
void SipCallRouter::onStray(ConnectionId connection, osip_message_t *msg)
{
    if (!MSG_IS_ACK(msg))
        return;
    auto it = m_calls.find(SipInvSession::callIdOf(msg));
    ConnectionId to = 0;
    if (it != m_calls.end()) {
        if (connection != it->second.caller && connection != it->second.callee)
            return;
        to = connection == it->second.caller ? it->second.callee : it->second.caller;
        // The ACK counts as activity and pushes the idle bound of sweep() back.
        it->second.lastActivityMs = m_server.endpoint().clock().nowMs();
    } else {
        // The ACK of a re-INVITE in a dialog from before a restart goes where that re-INVITE went.
        std::string sender;
        const auto binding = m_registrar.binding(userOf(msg->req_uri));
        if (!senderIsBound(connection, msg, &sender) || !binding)
            return;
        to = binding->connection;
    }
    const auto hops = hopsOf(msg);
    if (hops && *hops == 0)
        return; // an ACK is never answered, not even with 483
    osip_message_t *copy = withOwnVia(msg);
    if (!copy)
        return;
    m_server.sendText(to, SipMessageText::toText(copy));
    osip_message_free(copy);
}

// tr may have played several parts: request sent on, request waiting for an answer, a caller's
// INVITE, a held BYE. Each mention of it has to go, because the pointer must not be used after
// this.
void SipCallRouter::onKill(osip_transaction_t *tr)
{
    if (m_rooms)
        m_rooms->transactionKilled(tr);
    // A client transaction that ended without a final response (its connection went away).
    auto it = m_forwards.find(tr);
    if (it != m_forwards.end()) {
        // Copied and erased before the callbacks run, since respond() and done() may lead to
        // changes in m_forwards.
        Forward f = it->second;
        m_forwards.erase(it);
        if (f.server)
            m_server.respond(f.server, 408);
        // Status 0 tells the sender of a message that no final answer will come.
        if (f.done)
            f.done(0);
        if (f.initialInvite) {
            auto call = m_calls.find(f.callId);
            if (call != m_calls.end() && call->second.calleeLeg == tr)
                endCall(f.callId);
        }
        sendWaitingByes();
    }
    for (auto &[client, f] : m_forwards) {
        if (f.server == tr)
            f.server = nullptr;
    }
    // The caller's INVITE ended before the router answered it finally: an answer to the caller failed
    // on its way, so the caller's connection broke, perhaps before its close is reported. Its call is
    // over, and the callee's leg with it.
    std::vector<std::string> abandoned;
    for (auto &[id, call] : m_calls) {
        if (call.serverInvite == tr) {
            // Cleared so that releaseCall() does not answer a transaction that has ended. The ids
            // are collected first because releaseCall() erases from m_calls, which this loop is
            // still walking.
            call.serverInvite = nullptr;
            abandoned.push_back(id);
        }
    }
    for (const std::string &id : abandoned)
        releaseCall(id, "an answer to the caller failed");
    std::erase_if(m_heldByes, [&](const HeldBye &held) {
        if (held.server != tr)
            return false;
        m_server.endpoint().timers().cancel(held.timer);
        return true;
    });
}

// Only forgets the call: its timer, kept messages, counts and entry. It tells neither party;
// releaseCall() does that before it calls this. An unknown Call-ID is ignored.
void SipCallRouter::endCall(const std::string &callId)
{
    auto it = m_calls.find(callId);
    if (it == m_calls.end())
        return;
    if (it->second.noAnswerTimer)
        m_server.endpoint().timers().cancel(it->second.noAnswerTimer);
    osip_message_free(it->second.forwardedInvite);
    osip_message_free(it->second.answer);
    for (const std::string *user : { &it->second.callerUser, &it->second.calleeUser }) {
        // For a user who called himself the first round takes the count from 2 to 1 and the second
        // erases it, so no zero entries pile up.
        auto count = m_userCalls.find(*user);
        if (count != m_userCalls.end() && --count->second == 0)
            m_userCalls.erase(count);
    }
    m_callBytes -= it->second.bytes;
    // The erase comes last: the destructor passes the entry's own key as callId, which is gone
    // after this.
    m_calls.erase(it);
}

// The ids are gathered first, as releaseCall() changes m_calls. It also checks which connections
// are open, so only the party still there is told.
void SipCallRouter::onConnectionClosed(ConnectionId connection)
{
    if (m_rooms)
        m_rooms->connectionClosed(connection);
    std::vector<std::string> ended;
    for (const auto &[id, call] : m_calls) {
        if (call.caller == connection || call.callee == connection)
            ended.push_back(id);
    }
    for (const std::string &id : ended)
        releaseCall(id, "a party's connection closed");
}

SipCallRouter::~SipCallRouter()
{
    // Keeps handlers and timers of the endpoint from running while the state is taken apart.
    std::lock_guard guard(m_server.endpoint().lock());
    if (m_sweepTimer)
        m_server.endpoint().timers().cancel(m_sweepTimer);
    // The server may outlive the router: nothing of it may call back here, and the calls still held
    // (answered ones have no transaction that would end them) give back their messages.
    m_server.setCloseHandler({});
    m_server.setResponseHandler({});
    m_server.endpoint().setStrayHandler({});
    m_server.endpoint().setKillHandler({});
    m_registrar.setFallbackHandler({});
    m_registrar.setBindingsChangedHandler({});
    while (!m_calls.empty())
        endCall(m_calls.begin()->first);
    m_forwards.clear();
    // BYEs still waiting were never handed to a transaction and belong to this list.
    for (const auto &[to, bye] : m_waitingByes)
        osip_message_free(bye);
    m_waitingByes.clear();
    for (const HeldBye &held : m_heldByes)
        m_server.endpoint().timers().cancel(held.timer);
    m_heldByes.clear();
}

// The timer fires once and is armed again after each sweep. It is set to 0 first, as a timer that
// has fired is nothing to cancel.
void SipCallRouter::armSweep()
{
    m_sweepTimer = m_server.endpoint().timers().schedule(kSweepMs, [this] {
        m_sweepTimer = 0;
        sweep();
        armSweep();
    });
}

// Catches calls that no closed connection or BYE has ended. A party's registration must still be
// there and on the same connection, ringing or not; the idle and silence bounds apply only to
// answered calls, since ringing has its own timer.
void SipCallRouter::sweep()
{
    if (m_rooms)
        m_rooms->sweep();
    const std::int64_t now = m_server.endpoint().clock().nowMs();
    std::vector<std::pair<std::string, const char *>> ended;
    for (const auto &[id, call] : m_calls) {
        const auto callerBinding = m_registrar.binding(call.callerUser);
        const auto calleeBinding = m_registrar.binding(call.calleeUser);
        if (!callerBinding || callerBinding->connection != call.caller || !calleeBinding
            || calleeBinding->connection != call.callee)
            ended.emplace_back(id, "a party's registration ended");
        else if (call.answer && now - call.lastActivityMs >= m_dialogIdleMs)
            ended.emplace_back(id, "the dialog sat idle past its bound");
        else if (call.answer && partiesSilent(call, now))
            ended.emplace_back(id, "both parties fell silent");
    }
    for (const auto &[id, why] : ended)
        releaseCall(id, why);
}

// One party heard from within the bound is enough to keep the call. A connection with no known
// time counts as silent.
bool SipCallRouter::partiesSilent(const Call &call, std::int64_t now)
{
    for (ConnectionId party : { call.caller, call.callee }) {
        const auto heard = m_server.lastHeardMs(party);
        if (heard && now - *heard < m_partySilenceMs)
            return false;
    }
    return true;
}

// Ends a call from the service's side: a ringing one with 480 to the caller and CANCEL to the
// callee, an answered one with a BYE to each party still connected. endCall() then drops the
// entry, so the messages used here must not be touched after it.
void SipCallRouter::releaseCall(const std::string &callId, const char *why)
{
    auto it = m_calls.find(callId);
    if (it == m_calls.end())
        return;
    Call &call = it->second;
    pj_log(4, kSipCallRouterSender, "Call %s ended by the service: %s", callId.c_str(), why);
    const auto open = m_server.connections();
    const auto isOpen = [&](ConnectionId c) { return std::find(open.begin(), open.end(), c) != open.end(); };
    if (!call.answer) {
        // Still ringing. A caller gone away still gets its answer: the failed send ends the transaction.
        if (call.serverInvite) {
            m_server.respond(call.serverInvite, 480);
            for (auto &[client, f] : m_forwards) {
                // Breaks the tie to the answered INVITE. If the callee accepts before the CANCEL
                // reaches it, onResponse() finds no server and hangs it up.
                if (f.server == call.serverInvite)
                    f.server = nullptr;
            }
            call.serverInvite = nullptr;
        }
        if (isOpen(call.callee))
            cancelLeg(call.calleeLeg);
    } else if (call.answer && call.forwardedInvite) {
        const osip_message_t *invite = call.forwardedInvite;
        const osip_message_t *answer = call.answer;
        if (isOpen(call.callee)) {
            osip_contact_t *contact = nullptr;
            osip_message_get_contact(answer, 0, &contact);
            // To the callee the BYE looks like the caller's: From as in the INVITE, To with the
            // tag from the answer, and a number above the caller's last one.
            sendBye(call.callee, invite->from, answer->to,
                contact && contact->url ? contact->url : invite->req_uri, invite->call_id,
                call.callerCSeq + 1);
        }
        if (isOpen(call.caller)) {
            osip_contact_t *contact = nullptr;
            osip_message_get_contact(invite, 0, &contact);
            // The other way round for the caller: the answer's To becomes the From, and the target
            // is the Contact the caller gave in its INVITE.
            sendBye(call.caller, answer->to, invite->from,
                contact && contact->url ? contact->url : invite->from->url, invite->call_id,
                call.calleeCSeq + 1);
        }
    }
    endCall(callId);
}

// Each BYE passes through the queue, even when there is room at once, so that none overtakes an
// earlier one still waiting.
void SipCallRouter::sendBye(ConnectionId to, const osip_from_t *from, const osip_to_t *toHeader,
    const osip_uri_t *target, const osip_call_id_t *callId, unsigned long cseq)
{
    osip_message_t *bye
        = SipMessageText::makeInDialogRequest("BYE", target, from, toHeader, callId, cseq, newVia());
    if (!bye)
        return;
    m_waitingByes.emplace_back(to, bye);
    sendWaitingByes();
}

// Sends from the front while m_forwards has room. The rest waits for the next call, which comes
// when onResponse() or onKill() has freed an entry.
void SipCallRouter::sendWaitingByes()
{
    std::vector<ConnectionId> open;
    while (!m_waitingByes.empty() && m_forwards.size() < m_forwardLimit) {
        const auto [to, bye] = m_waitingByes.front();
        m_waitingByes.pop_front();
        if (open.empty())
            open = m_server.connections();
        // A party whose connection went meanwhile has nobody left to tell.
        if (std::find(open.begin(), open.end(), to) == open.end()) {
            osip_message_free(bye);
            continue;
        }
        // The Forward has no server because nobody waits for the answer; it only holds the place
        // under the limit until the transaction ends.
        if (osip_transaction_t *client = m_server.sendRequest(to, bye))
            m_forwards[client] = Forward { nullptr, {}, false, {} };
    }
    if (!m_waitingByes.empty())
        pj_log(4, kSipCallRouterSender, "%d BYE(s) wait for a free transaction", int(m_waitingByes.size()));
}

void SipCallRouter::setForwardLimit(std::size_t count)
{
    std::lock_guard guard(m_server.endpoint().lock());
    // At least 1, because with 0 no request could be forwarded and waiting BYEs would never leave.
    m_forwardLimit = std::max<std::size_t>(count, 1);
}

// True means that the message went out to a transaction, not that it arrived; done gets the final
// status, or 0 if none came. On false done is not called. The result is read right after
// runOnWorker(), which therefore has to return only when the function has run.
bool SipCallRouter::sendMessage(const std::string &user, const std::string &body,
    const std::string &contentType, const Headers &headers, SendDone done, const std::string &fromUser)
{
    bool sent = false;
    m_server.endpoint().runOnWorker([&] {
        const auto binding = m_registrar.binding(user);
        if (binding && !binding->contact.empty())
            sent = sendMessageTo(binding->connection, user, binding->contact, body, contentType, headers,
                std::move(done), fromUser);
    });
    return sent;
}

// Uses the connection and contact it is given without asking the registrar, and reports no
// delivery result.
bool SipCallRouter::sendMessageOn(ConnectionId connection, const std::string &user, const std::string &contact,
    const std::string &body, const std::string &contentType)
{
    bool sent = false;
    m_server.endpoint().runOnWorker(
        [&] { sent = sendMessageTo(connection, user, contact, body, contentType, {}, {}, {}); });
    return sent;
}

// Asked for each initial INVITE that is to be routed; an empty result leaves the caller's From
// header as it is.
void SipCallRouter::setCallerNumberLookup(std::function<std::string(const std::string &user)> lookup)
{
    m_callerNumber = std::move(lookup);
}

// Called with caller, callee and Call-ID, both for a callee at its call limit and for an INVITE
// that ended with a status of 300 or more.
void SipCallRouter::setMissedCallHandler(
    std::function<void(const std::string &, const std::string &, const std::string &)> handler)
{
    m_missedCall = std::move(handler);
}

// Builds a MESSAGE outside any dialog. It reads and writes m_forwards without a lock, so it has to
// run on the worker, as both callers see to.
bool SipCallRouter::sendMessageTo(ConnectionId connection, const std::string &user, const std::string &contact,
    const std::string &body, const std::string &contentType, const Headers &headers, SendDone done,
    const std::string &fromUser)
{
    if (body.size() > kMaxBody) {
        pj_log(2, kSipCallRouterSender, "A %d-byte MESSAGE body for %s is over the %d-byte limit, not sent",
            int(body.size()), user.c_str(), int(kMaxBody));
        return false;
    }
    // The type becomes a header line, where a line break would begin another header. A full
    // m_forwards refuses the message at once; unlike a BYE it is not queued.
    if (contentType.find_first_of("\r\n") != std::string::npos || contact.empty()
        || m_forwards.size() >= m_forwardLimit)
        return false;
    osip_message_t *msg = nullptr;
    osip_uri_t *uri = nullptr;
    if (osip_message_init(&msg) != 0)
        return false;
    osip_message_set_method(msg, osip_strdup("MESSAGE"));
    osip_message_set_version(msg, osip_strdup("SIP/2.0"));
    if (osip_uri_init(&uri) != 0 || osip_uri_parse(uri, contact.c_str()) != 0) {
        osip_uri_free(uri);
        osip_message_free(msg);
        return false;
    }
    // From here the URI belongs to msg, so freeing msg on a later failure is enough.
    osip_message_set_uri(msg, uri);
    const std::string host = "127.0.0.1:" + std::to_string(m_server.port());
    const std::string via = newVia();
    // The tag and the Call-ID are new for each message, so no two of them look like parts of one
    // dialog. Without fromUser the service's own user is the sender.
    const std::string from = "<sip:" + (fromUser.empty() ? m_serviceUser : fromUser) + "@" + host
        + ">;tag=" + SipDigest::randomHex(6);
    const std::string to = "<sip:" + user + "@" + host + ">";
    bool ok = osip_message_set_via(msg, via.c_str()) == 0 && osip_message_set_from(msg, from.c_str()) == 0
        && osip_message_set_to(msg, to.c_str()) == 0
        && osip_message_set_call_id(msg, SipDigest::randomHex(12).c_str()) == 0
        && osip_message_set_cseq(msg, "1 MESSAGE") == 0 && osip_message_set_max_forwards(msg, "70") == 0
        && osip_message_set_content_type(msg, contentType.c_str()) == 0;
    // After a first failure nothing more is added, and an extra header that fails the check makes
    // the whole message fail instead of being left out.
    for (const auto &[name, value] : headers)
        ok = ok && pjsip_hdr_is_safe(name, value) && osip_message_set_header(msg, name.c_str(), value.c_str()) == 0;
    if (ok && !body.empty())
        ok = osip_message_set_body(msg, body.data(), body.size()) == 0;
    if (!ok) {
        osip_message_free(msg);
        return false;
    }
    osip_transaction_t *tr = m_server.sendRequest(connection, msg);
    if (!tr)
        return false;
    // With no server to relay to, the response only reaches done, through onResponse() or
    // onKill().
    m_forwards[tr] = Forward { nullptr, {}, false, std::move(done) };
    return true;
}
