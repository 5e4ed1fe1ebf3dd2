/*
 * Runs one SIP call as a dialog, from either the calling or the answering side. Requests are built
 * from the stored dialog data (tags, Call-ID, target, CSeq) and go out through the transport
 * manager, whose events come back to the response handlers; the peer's requests come in through
 * onRequest and onAck. Both directions end in setState, which records the status and tells the
 * owner, and a disconnected session never leaves that state. Session descriptions are exchanged by
 * offer and answer, and onMediaUpdate fires once a new pair is in force. One guard timer at a time
 * covers a missing ACK or a missing end to a cancelled call.
 */
#include "sip/stack/pjsip-ua/SipInvSession.h"

#include <osipparser2/osip_parser.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjlib/sip_limits.h"
#include "sip/stack/pjsip/SipDigest.h"
#include "sip/stack/pjsip/SipMessageText.h"

namespace {

constexpr const char *kSipInvSessionSender = "sip_inv.c";
constexpr const char *kAllow = "INVITE, ACK, BYE, CANCEL, OPTIONS, MESSAGE, INFO, NOTIFY";
// Reported to the owner when the INVITE fails on its connection, so no response from the peer
// stands behind it.
constexpr int kTransportErrorStatus = 503;

using SipMessageText::tagOf;
using SipMessageText::uriText;

std::string unquoted(const char *name)
{
    std::string s = name ? name : "";
    // The size test keeps a lone quote mark, which is both front and back, from being cut.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

// A display name that may stand unquoted: SIP tokens only.
bool isHeaderToken(const std::string &name)
{
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-.!%*_+`'~", c) != nullptr;
    });
}

// "Name" <uri> (quoted display name) or <uri>, without parameters such as the tag.
std::string nameAddr(const osip_from_t *addr, bool quoteName)
{
    if (!addr)
        return {};
    // Quotes are stripped first, so those added below are never doubled.
    const std::string name = unquoted(addr->displayname);
    const std::string uri = "<" + uriText(addr->url) + ">";
    if (name.empty())
        return uri;
    // A room's call names its inviter and group as "inviter|group", which only a quoted name may hold.
    return (quoteName || !isHeaderToken(name) ? "\"" + name + "\" " : name) + uri;
}

std::string contactUriOf(const osip_message_t *msg)
{
    osip_contact_t *contact = nullptr;
    if (osip_message_get_contact(msg, 0, &contact) >= 0 && contact)
        return uriText(contact->url);
    return {};
}

// 0 stands for a missing number. onAck cannot match it, because a zero m_ackCseq means that no ACK
// is awaited.
unsigned cseqNumber(const osip_message_t *msg)
{
    return msg && msg->cseq && msg->cseq->number ? unsigned(std::strtoul(msg->cseq->number, nullptr, 10)) : 0;
}

// True when the transaction has nothing more to deliver. The ranges lean on oSIP numbering its 2XX
// to 6XX events in a row; provisional answers are left out, so their transaction stays known.
bool isFinalClientEvent(int type)
{
    return type == SipTransportManager::kTransportError || type == OSIP_ICT_STATUS_TIMEOUT
        || type == OSIP_NICT_STATUS_TIMEOUT
        || (type >= OSIP_ICT_STATUS_2XX_RECEIVED && type <= OSIP_ICT_STATUS_6XX_RECEIVED)
        || (type >= OSIP_NICT_STATUS_2XX_RECEIVED && type <= OSIP_NICT_STATUS_6XX_RECEIVED);
}

} // namespace

const char *pjsip_inv_state_name(pjsip_inv_state state)
{
    // Indexed by the state's value, so the names must keep the order of the enum.
    static const char *const names[]
        = { "NULL", "CALLING", "INCOMING", "EARLY", "CONNECTING", "CONFIRMED", "DISCONNCTD" };
    return state >= 0 && state <= PJSIP_INV_STATE_DISCONNECTED ? names[state] : "?";
}

// The text between "sip:" and the next "@": "<sip:1001@host>" has start 1 and at 9, which gives
// the four characters "1001". Without either mark, as in a "sips:" address, the result is empty.
std::string pjsip_uri_user(const std::string &text)
{
    const auto start = text.find("sip:");
    if (start == std::string::npos)
        return {};
    const auto at = text.find('@', start + 4);
    if (at == std::string::npos)
        return {};
    return text.substr(start + 4, at - start - 4);
}

bool pjsip_hdr_is_safe(const std::string &name, const std::string &value)
{
    if (name.empty() || !siplimits::headerFits(name.size(), value.size()))
        return false;
    const bool tokenName = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.';
    });
    // A line break in the value would begin a new header line on the wire, and a NUL would cut the
    // value short when it is passed on as a C string.
    return tokenName && value.find_first_of("\r\n", 0) == std::string::npos
        && std::memchr(value.data(), '\0', value.size()) == nullptr;
}

// Refuses the whole list at the first header that is too long. sendInvite and reinvite call it
// before they build anything, so a request never goes out with such a header silently dropped by
// addHeaders.
pj_status_t pjsip_hdr_list_fits(const pjsip_hdr_list &headers, const char *sender)
{
    for (const auto &[name, value] : headers) {
        if (!siplimits::headerFits(name.size(), value.size())) {
            pj_log(2, sender, "Header %.64s of %d bytes is over the %d-byte limit, request not sent", name.c_str(),
                int(value.size()), int(siplimits::kMaxHeaderValue));
            return PJ_ETOOBIG;
        }
    }
    return PJ_SUCCESS;
}

// The local tag is drawn once and kept for the life of the session: it marks this side in the
// requests and is handed to each response, so the peer can match both to one dialog.
SipInvSession::SipInvSession(SipTransportManager &manager, Local local, Callbacks callbacks)
    : m_manager(manager)
    , m_local(std::move(local))
    , m_callbacks(std::move(callbacks))
    , m_localTag(SipDigest::randomHex(6))
{
}

// Timer and transactions are let go first, because their callbacks point back at this object. The
// copy of the INVITE belongs to the session and is freed here.
SipInvSession::~SipInvSession()
{
    *m_alive = false;
    cancelGuard();
    forgetTransactions();
    if (m_invite)
        osip_message_free(m_invite);
}

// Only prepares the calling side; nothing is sent before sendInvite. The remote header has no tag
// yet, and the target is the dialled address until a response brings a Contact.
std::unique_ptr<SipInvSession> SipInvSession::createUac(SipTransportManager &manager,
    std::shared_ptr<SipTcpTransport> tp, Local local, std::string targetUri, Callbacks callbacks)
{
    if (!tp)
        return nullptr;
    std::unique_ptr<SipInvSession> s(new SipInvSession(manager, std::move(local), std::move(callbacks)));
    s->m_role = PJSIP_ROLE_UAC;
    s->m_tp = std::move(tp);
    s->m_route = manager.routeOf(s->m_tp.get());
    s->m_callId = SipDigest::randomHex(12);
    s->m_localHdr = s->m_local.identity;
    s->m_remoteHdr = "<" + targetUri + ">";
    s->m_targetUri = targetUri;
    s->m_localInfo = s->m_local.identity;
    s->m_remoteInfo = s->m_remoteHdr;
    osip_from_t *from = nullptr;
    // The display form gets a quoted name; an identity that does not parse is shown as it was
    // given.
    if (osip_from_init(&from) == 0 && osip_from_parse(from, s->m_local.identity.c_str()) == 0)
        s->m_localInfo = nameAddr(from, true);
    osip_from_free(from);
    return s;
}

// Sets up the answering side from a received INVITE, so the roles of the headers turn round: To
// describes this side and From the peer. The transaction is kept in m_ist until a final response
// goes out, and its presence is what allows answer to work.
std::unique_ptr<SipInvSession> SipInvSession::createUas(SipTransportManager &manager,
    SipEndpoint::Route route, osip_transaction_t *tr, osip_message_t *invite, Local local,
    Callbacks callbacks)
{
    if (!invite || !invite->from || !invite->to || !invite->call_id || !invite->cseq)
        return nullptr;
    std::unique_ptr<SipInvSession> s(new SipInvSession(manager, std::move(local), std::move(callbacks)));
    s->m_role = PJSIP_ROLE_UAS;
    s->m_route = route;
    s->m_tp = manager.transportOf(route);
    if (s->m_tp) {
        s->m_localContact = "<sip:" + s->m_local.userId + "@" + s->m_tp->localAddress() + ":"
            + std::to_string(s->m_tp->localPort()) + ";transport=tcp>";
    }
    s->m_ist = tr;
    s->m_callId = callIdOf(invite);
    s->m_remoteTag = tagOf(invite->from);
    s->m_localHdr = nameAddr(invite->to, false);
    s->m_remoteHdr = nameAddr(invite->from, false);
    s->m_localInfo = nameAddr(invite->to, true);
    s->m_remoteInfo = nameAddr(invite->from, true);
    const std::string contact = contactUriOf(invite);
    // Later requests go to the peer's Contact; its From address serves only when no Contact was
    // sent.
    s->m_targetUri = contact.empty() ? uriText(invite->from->url) : contact;
    s->m_remoteContact = contact.empty() ? std::string() : "<" + contact + ">";
    s->m_inviteCseq = cseqNumber(invite);
    if (s->takeRemoteSdp(invite))
        s->m_initialOffer = s->m_remoteSdp;
    // Set directly and not through setState, so the owner gets no state callback while the session
    // is still being created.
    s->m_state = PJSIP_INV_STATE_INCOMING;
    return s;
}

std::string SipInvSession::callIdOf(const osip_message_t *msg)
{
    if (!msg || !msg->call_id || !msg->call_id->number)
        return {};
    // oSIP splits a Call-ID at the "@"; both halves are joined again so that the text equals the
    // one on the wire.
    std::string id = msg->call_id->number;
    if (msg->call_id->host)
        id += std::string("@") + msg->call_id->host;
    return id;
}

// Finds a connected transport in three steps: the one in use, the one the manager now has for the
// route, then the owner's current one. A find replaces m_tp, so the next request starts from it;
// nullptr means that nothing can be sent now.
std::shared_ptr<SipTcpTransport> SipInvSession::transport()
{
    auto usable = [](const std::shared_ptr<SipTcpTransport> &tp) {
        return tp && tp->state() == SipTcpTransport::State::Connected && tp->closeReason() == PJ_SUCCESS;
    };
    if (usable(m_tp))
        return m_tp;
    if (auto tp = m_manager.transportOf(m_route); usable(tp))
        return m_tp = tp;
    // The session's connection has gone (network change, keep-alive loss): its requests follow the
    // connection its owner uses now, so a hang-up still reaches the server.
    if (m_callbacks.currentTransport) {
        if (auto tp = m_callbacks.currentTransport(); usable(tp)) {
            m_tp = tp;
            m_route = m_manager.routeOf(tp.get());
            return m_tp;
        }
    }
    return nullptr;
}

// Builds a request from the dialog data; the caller owns the result. Returns nullptr without a
// connection, or when the target or a header does not parse. Via and Contact take the address of
// the connection found now, so they stay right after a reconnect.
osip_message_t *SipInvSession::newRequest(const char *method, unsigned cseq, const std::string &branch)
{
    auto tp = transport();
    if (!tp)
        return nullptr;
    osip_message_t *msg = nullptr;
    osip_uri_t *uri = nullptr;
    if (osip_message_init(&msg) != 0)
        return nullptr;
    osip_message_set_method(msg, osip_strdup(method));
    osip_message_set_version(msg, osip_strdup("SIP/2.0"));
    // Until osip_message_set_uri hands it over, the URI is not part of msg and has to be freed on
    // its own.
    if (osip_uri_init(&uri) != 0 || osip_uri_parse(uri, m_targetUri.c_str()) != 0) {
        osip_uri_free(uri);
        osip_message_free(msg);
        return nullptr;
    }
    osip_message_set_uri(msg, uri);
    const std::string local = tp->localAddress() + ":" + std::to_string(tp->localPort());
    m_localContact = "<sip:" + m_local.userId + "@" + local + ";transport=tcp>";
    const std::string via = "SIP/2.0/TCP " + local + ";rport;branch=" + branch;
    const std::string from = m_localHdr + ";tag=" + m_localTag;
    // The To header carries a tag only once the peer has sent one, so the first INVITE goes
    // without.
    const std::string to = m_remoteTag.empty() ? m_remoteHdr : m_remoteHdr + ";tag=" + m_remoteTag;
    const std::string cseqText = std::to_string(cseq) + " " + method;
    const bool ok = osip_message_set_via(msg, via.c_str()) == 0
        && osip_message_set_max_forwards(msg, "70") == 0 && osip_message_set_from(msg, from.c_str()) == 0
        && osip_message_set_to(msg, to.c_str()) == 0 && osip_message_set_call_id(msg, m_callId.c_str()) == 0
        && osip_message_set_cseq(msg, cseqText.c_str()) == 0 && msg->from && msg->to;
    if (!ok) {
        pj_log(2, kSipInvSessionSender, "Unable to build %s for call %s", method, m_callId.c_str());
        osip_message_free(msg);
        return nullptr;
    }
    if (std::strcmp(method, "INVITE") == 0) {
        osip_message_set_contact(msg, m_localContact.c_str());
        osip_message_set_allow(msg, kAllow);
    }
    if (!m_local.userAgent.empty())
        osip_message_set_user_agent(msg, m_local.userAgent.c_str());
    return msg;
}

osip_message_t *SipInvSession::newResponse(const osip_message_t *request, int code, const char *reason)
{
    osip_message_t *response = SipMessageText::makeResponse(request, code, reason, m_localTag.c_str());
    if (!response)
        return nullptr;
    // Responses from 101 to 299 tell the peer where to send its later requests. Without a
    // connection the last known contact is used, if there is one.
    if (code > 100 && code < 300) {
        if (auto tp = transport()) {
            m_localContact = "<sip:" + m_local.userId + "@" + tp->localAddress() + ":"
                + std::to_string(tp->localPort()) + ";transport=tcp>";
        }
        if (!m_localContact.empty())
            osip_message_set_contact(response, m_localContact.c_str());
        osip_message_set_allow(response, kAllow);
    }
    if (!m_local.userAgent.empty())
        osip_message_set_user_agent(response, m_local.userAgent.c_str());
    return response;
}

void SipInvSession::addBody(osip_message_t *msg, const pjmedia_sdp_session *sdp)
{
    if (!sdp) {
        osip_message_set_content_length(msg, "0");
        return;
    }
    const std::string text = pjmedia_sdp_print(*sdp);
    osip_message_set_content_type(msg, "application/sdp");
    osip_message_set_body(msg, text.data(), text.size());
}

// Leaves out a header that fails the check and goes on with the rest, so a bad extra header cannot
// stop an answer or a hang-up.
void SipInvSession::addHeaders(osip_message_t *msg, const pjsip_hdr_list &headers)
{
    for (const auto &[name, value] : headers) {
        if (pjsip_hdr_is_safe(name, value))
            osip_message_set_header(msg, name.c_str(), value.c_str());
        else
            pj_log(2, kSipInvSessionSender, "Header %.64s left out: not a safe header", name.c_str());
    }
}

// Takes over msg in every case: it is freed here without a connection and otherwise handed to the
// manager. Callers must not touch it afterwards.
pj_status_t SipInvSession::sendInDialog(osip_message_t *msg, bool invite)
{
    auto tp = transport();
    if (!tp) {
        osip_message_free(msg);
        return PJ_EINVALIDOP;
    }
    // Expires together with the session, so an event that arrives after its end is dropped before
    // this is used.
    std::weak_ptr<bool> alive = m_alive;
    pj_status_t status = PJ_SUCCESS;
    osip_transaction_t *tr = m_manager.sendRequest(
        msg, tp,
        [this, alive](int type, osip_transaction_t *t, osip_message_t *m) {
            if (!alive.expired())
                onClientEvent(type, t, m);
        },
        &status);
    if (!tr)
        return status != PJ_SUCCESS ? status : PJ_EUNKNOWN;
    // The state is still NULL only for the first INVITE, because sendInvite moves to CALLING after
    // this call has returned. Changing the state earlier would file that INVITE as a re-INVITE.
    if (invite && m_state == PJSIP_INV_STATE_NULL)
        m_inviteTr = tr;
    else if (invite)
        m_reinviteTr = tr;
    return PJ_SUCCESS;
}

pj_status_t SipInvSession::sendInvite(const pjmedia_sdp_session &offer, const pjsip_hdr_list &headers)
{
    if (m_role != PJSIP_ROLE_UAC || m_state != PJSIP_INV_STATE_NULL)
        return PJ_EINVALIDOP;
    if (const pj_status_t fits = pjsip_hdr_list_fits(headers, kSipInvSessionSender); fits != PJ_SUCCESS)
        return fits;
    // Kept apart from m_localCseq, since the ACK for a 2xx must repeat the number of its INVITE
    // even if other requests have gone out since.
    m_inviteCseq = ++m_localCseq;
    osip_message_t *msg = newRequest("INVITE", m_inviteCseq, "z9hG4bK" + SipDigest::randomHex(8));
    if (!msg)
        return PJ_EINVAL;
    addHeaders(msg, headers);
    addBody(msg, &offer);
    // sendCancel builds the CANCEL from this copy; msg itself is given away on the next line.
    osip_message_clone(msg, &m_invite);
    const pj_status_t status = sendInDialog(msg, true);
    if (status != PJ_SUCCESS)
        return status;
    m_localSdp = offer;
    setState(PJSIP_INV_STATE_CALLING);
    return PJ_SUCCESS;
}

// Answers the open INVITE and moves the state with it. Provisional codes may be sent repeatedly;
// the first final one clears m_ist, after which further calls return PJ_EINVALIDOP.
pj_status_t SipInvSession::answer(
    int code, const char *reason, const pjmedia_sdp_session *sdp, const pjsip_hdr_list &headers)
{
    if (m_role != PJSIP_ROLE_UAS || !m_ist || !m_ist->orig_request || code < 100 || code > 699)
        return PJ_EINVALIDOP;
    if (code >= 200 && code < 300 && !sdp)
        return PJ_EINVAL;
    osip_message_t *response = newResponse(m_ist->orig_request, code, reason);
    if (!response)
        return PJ_ENOMEM;
    addHeaders(response, headers);
    // A session description goes out only with a 2xx; one passed along with another code is left
    // out.
    addBody(response, code >= 200 && code < 300 ? sdp : nullptr);
    const char *phrase = reason ? reason : osip_message_get_reason(code);
    m_manager.endpoint().sendResponse(m_ist, response);
    // 100 just tells the peer that the INVITE arrived; the state stays as it is and the owner is
    // not called.
    if (code == 100)
        return PJ_SUCCESS;
    if (code < 200) {
        setState(PJSIP_INV_STATE_EARLY, code, phrase ? phrase : "");
        return PJ_SUCCESS;
    }
    m_ist = nullptr;
    if (code >= 300) {
        setState(PJSIP_INV_STATE_DISCONNECTED, code, phrase ? phrase : "");
        return PJ_SUCCESS;
    }
    // onAck waits for this number, and until it comes reinvite returns PJ_EPENDING.
    m_ackCseq = m_inviteCseq;
    m_localSdp = *sdp;
    // If the ACK stays away for kGuardMs the call is still CONNECTING, so hangup ends it with a
    // BYE.
    armGuard([this] {
        pj_log(3, kSipInvSessionSender, "No ACK for call %s, ending it", m_callId.c_str());
        hangup(0);
    });
    setState(PJSIP_INV_STATE_CONNECTING, code, phrase ? phrase : "");
    // The state callback may already have hung up, so the state is looked at again before media is
    // announced.
    if (m_state == PJSIP_INV_STATE_CONNECTING && m_callbacks.onMediaUpdate)
        m_callbacks.onMediaUpdate();
    return PJ_SUCCESS;
}

// Ends the call by the means its state allows: an unanswered incoming call is refused (603 unless
// code is 300 or more), an unanswered outgoing one is cancelled, and an answered one gets a BYE. A
// session not yet started or already over returns PJ_EINVALIDOP.
pj_status_t SipInvSession::hangup(int code, const pjsip_hdr_list &headers)
{
    switch (m_state) {
    case PJSIP_INV_STATE_NULL:
    case PJSIP_INV_STATE_DISCONNECTED:
        return PJ_EINVALIDOP;
    case PJSIP_INV_STATE_CALLING:
    case PJSIP_INV_STATE_EARLY:
    case PJSIP_INV_STATE_INCOMING:
        if (m_role == PJSIP_ROLE_UAS)
            return answer(code >= 300 ? code : 603, nullptr, nullptr, headers);
        // A second hang-up while the first CANCEL is under way sends nothing new.
        if (m_cancelled)
            return PJ_SUCCESS;
        // A CANCEL meets its INVITE only on the connection the INVITE went out on: once that one is
        // gone (a restarted service, a network change), no CANCEL can stop it and no 487 will come.
        if (auto tp = transport();
            !tp || (m_inviteTr && m_manager.routeOf(tp.get()) != SipEndpoint::routeOf(m_inviteTr))) {
            setState(PJSIP_INV_STATE_DISCONNECTED, 487, "Request Terminated");
            return PJ_SUCCESS;
        }
        sendCancel();
        // From here on a 2xx means that the answer crossed the CANCEL, and onInviteResponse takes
        // that call down again.
        m_cancelled = true;
        // The 487 ends the session; a peer that never sends it does not keep it alive.
        armGuard([this] { setState(PJSIP_INV_STATE_DISCONNECTED, 487, "Request Terminated"); });
        return PJ_SUCCESS;
    default:
        break;
    }
    // Reached in CONNECTING and CONFIRMED. The response to the BYE is not waited for.
    if (osip_message_t *bye = newRequest("BYE", ++m_localCseq, "z9hG4bK" + SipDigest::randomHex(8))) {
        addHeaders(bye, headers);
        osip_message_set_content_length(bye, "0");
        if (sendInDialog(bye, false) != PJ_SUCCESS)
            pj_log(3, kSipInvSessionSender, "BYE of call %s could not be sent; the call ends here", m_callId.c_str());
    } else {
        pj_log(3, kSipInvSessionSender, "No connection for the BYE of call %s; the call ends here", m_callId.c_str());
    }
    // The call is over for this side either way: a BYE that cannot go out must not keep the line.
    setState(PJSIP_INV_STATE_DISCONNECTED, m_lastStatus ? m_lastStatus : 200, "Normal call clearing");
    return PJ_SUCCESS;
}

// Offers a new session description within a running call. Only one exchange may be open at a time,
// so it returns PJ_EPENDING while an offer is pending or the peer's ACK is still due.
pj_status_t SipInvSession::reinvite(const pjmedia_sdp_session &offer, const pjsip_hdr_list &headers)
{
    if (m_state != PJSIP_INV_STATE_CONFIRMED)
        return PJ_EINVALIDOP;
    if (isOfferPending() || m_ackCseq)
        return PJ_EPENDING;
    if (const pj_status_t fits = pjsip_hdr_list_fits(headers, kSipInvSessionSender); fits != PJ_SUCCESS)
        return fits;
    osip_message_t *msg = newRequest("INVITE", ++m_localCseq, "z9hG4bK" + SipDigest::randomHex(8));
    if (!msg)
        return PJ_EINVAL;
    addHeaders(msg, headers);
    addBody(msg, &offer);
    const pj_status_t status = sendInDialog(msg, true);
    // Held apart from m_localSdp until the peer accepts, so a refusal leaves the description in
    // force untouched.
    if (status == PJ_SUCCESS)
        m_pendingOffer = offer;
    return status;
}

// Acknowledges a 2xx with the CSeq of its INVITE. Such an ACK gets no response and belongs to no
// transaction, so it goes straight to the transport and is freed here. For other final answers the
// oSIP transaction sends the ACK itself.
void SipInvSession::sendAck(unsigned cseq)
{
    osip_message_t *ack = newRequest("ACK", cseq, "z9hG4bK" + SipDigest::randomHex(8));
    if (!ack)
        return;
    osip_message_set_content_length(ack, "0");
    if (auto tp = transport())
        tp->sendMessage(ack);
    osip_message_free(ack);
}

void SipInvSession::sendCancel()
{
    if (osip_message_t *cancel = SipMessageText::makeCancel(m_invite))
        sendInDialog(cancel, false);
}

// Sorts events by transaction. Those of a BYE or a CANCEL match neither pointer and are only
// forgotten once final.
void SipInvSession::onClientEvent(int type, osip_transaction_t *tr, osip_message_t *msg)
{
    if (tr == m_inviteTr)
        onInviteResponse(type, msg);
    else if (tr == m_reinviteTr)
        onReinviteResponse(type, msg);
    // The handlers run first, then the manager lets go of the transaction. Clearing the pointers
    // keeps forgetTransactions from passing it on a second time.
    if (isFinalClientEvent(type)) {
        m_manager.forget(tr);
        if (tr == m_inviteTr)
            m_inviteTr = nullptr;
        if (tr == m_reinviteTr)
            m_reinviteTr = nullptr;
    }
}

void SipInvSession::onInviteResponse(int type, osip_message_t *msg)
{
    if (type == SipTransportManager::kTransportError || type == OSIP_ICT_STATUS_TIMEOUT) {
        m_inviteTr = nullptr;
        const bool timeout = type == OSIP_ICT_STATUS_TIMEOUT;
        setState(PJSIP_INV_STATE_DISCONNECTED, timeout ? 408 : kTransportErrorStatus,
            timeout ? "Request Timeout" : "Transport error");
        return;
    }
    if (!msg || !MSG_IS_RESPONSE(msg) || m_state == PJSIP_INV_STATE_DISCONNECTED)
        return;
    const int code = osip_message_get_status_code(msg);
    const char *phrase = osip_message_get_reason_phrase(msg);
    const std::string reason = phrase ? phrase : "";
    if (type == OSIP_ICT_STATUS_1XX_RECEIVED) {
        // A 100, or a response without a To tag, sets up no dialog with the peer, so the call
        // stays CALLING.
        if (code == 100 || tagOf(msg->to).empty())
            return;
        learnRemote(msg);
        m_gotProvisional = true;
        setState(PJSIP_INV_STATE_EARLY, code, reason);
        return;
    }
    if (type == OSIP_ICT_STATUS_2XX_RECEIVED) {
        m_inviteTr = nullptr;
        // Must come before sendAck: the ACK goes to the Contact and carries the tag that this
        // response brings.
        learnRemote(msg);
        const bool answered = takeRemoteSdp(msg);
        sendAck(m_inviteCseq);
        if (m_cancelled) {
            // The answer crossed our CANCEL: the call is taken down right away.
            m_state = PJSIP_INV_STATE_CONFIRMED;
            m_lastStatus = code;
            hangup(0);
            return;
        }
        setState(PJSIP_INV_STATE_CONNECTING, code, reason);
        // The owner may have hung up from within the callback; a call that is over must not be
        // confirmed.
        if (m_state != PJSIP_INV_STATE_CONNECTING)
            return;
        // Confirmed as soon as the ACK is out; the audio follows, it does not hold the news back.
        setState(PJSIP_INV_STATE_CONFIRMED, code, reason);
        // Without a usable description in the 2xx there is nothing new to set up, so media is not
        // announced.
        if (m_state == PJSIP_INV_STATE_CONFIRMED && answered && m_callbacks.onMediaUpdate)
            m_callbacks.onMediaUpdate();
        return;
    }
    // Also ends a cancelled call, when the 487 for the INVITE comes in.
    if (type >= OSIP_ICT_STATUS_3XX_RECEIVED && type <= OSIP_ICT_STATUS_6XX_RECEIVED) {
        m_inviteTr = nullptr;
        setState(PJSIP_INV_STATE_DISCONNECTED, code, reason);
    }
}

void SipInvSession::onReinviteResponse(int type, osip_message_t *msg)
{
    const bool failed = type == SipTransportManager::kTransportError || type == OSIP_ICT_STATUS_TIMEOUT;
    const int code = msg && MSG_IS_RESPONSE(msg) ? osip_message_get_status_code(msg) : 0;
    if (type == OSIP_ICT_STATUS_2XX_RECEIVED) {
        m_reinviteTr = nullptr;
        // Each 2xx must be acknowledged, with or without a description. The number is read from
        // the response, as CSeq repeats that of the request.
        sendAck(cseqNumber(msg));
        // Local and remote descriptions change together: only an answer from the peer makes the
        // pending offer the current one.
        if (takeRemoteSdp(msg)) {
            m_localSdp = m_pendingOffer;
            if (m_callbacks.onMediaUpdate)
                m_callbacks.onMediaUpdate();
        }
        return;
    }
    if (failed || code == 408 || code == 481) {
        // The peer has lost the dialog: the call is over.
        m_reinviteTr = nullptr;
        pj_log(3, kSipInvSessionSender, "re-INVITE of call %s failed (%d), ending the call", m_callId.c_str(), code);
        hangup(0);
        return;
    }
    if (code >= 300) {
        m_reinviteTr = nullptr;
        pj_log(3, kSipInvSessionSender, "re-INVITE of call %s refused with %d; the session goes on unchanged",
            m_callId.c_str(), code);
    }
}

// Handles the peer's requests within the call. BYE and CANCEL are answered before the state
// changes, so the response is on its way when the owner is told; an INVITE goes to onReinvite and
// anything else gets a 501.
void SipInvSession::onRequest(int type, osip_transaction_t *tr, osip_message_t *request)
{
    auto respond = [&](int code) {
        if (osip_message_t *r = newResponse(request, code, nullptr))
            m_manager.endpoint().sendResponse(tr, r);
    };
    if (type == OSIP_NIST_BYE_RECEIVED) {
        respond(m_state == PJSIP_INV_STATE_DISCONNECTED ? 481 : 200);
        if (m_state == PJSIP_INV_STATE_DISCONNECTED)
            return;
        // A BYE may arrive while the INVITE is still unanswered; that transaction needs a final
        // response of its own.
        if (m_ist) {
            if (osip_message_t *r = newResponse(m_ist->orig_request, 487, nullptr))
                m_manager.endpoint().sendResponse(m_ist, r);
            m_ist = nullptr;
        }
        setState(PJSIP_INV_STATE_DISCONNECTED, 200, "Normal call clearing");
        return;
    }
    if (type == OSIP_NIST_CANCEL_RECEIVED) {
        // With no INVITE left open the final answer has already gone out, and there is nothing to
        // cancel.
        if (!m_ist) {
            respond(481);
            return;
        }
        // Two responses are due: 200 for the CANCEL itself, then 487 for the INVITE it stops.
        respond(200);
        if (osip_message_t *r = newResponse(m_ist->orig_request, 487, nullptr))
            m_manager.endpoint().sendResponse(m_ist, r);
        m_ist = nullptr;
        setState(PJSIP_INV_STATE_DISCONNECTED, 487, "Request Terminated");
        return;
    }
    if (type == OSIP_IST_INVITE_RECEIVED) {
        onReinvite(tr, request);
        return;
    }
    respond(501);
}

void SipInvSession::onReinvite(osip_transaction_t *tr, osip_message_t *request)
{
    auto refuse = [&](int code) {
        if (osip_message_t *r = newResponse(request, code, nullptr))
            m_manager.endpoint().sendResponse(tr, r);
    };
    // A call that is over answers 481, one whose first INVITE is still open 500.
    if (m_state != PJSIP_INV_STATE_CONFIRMED && m_state != PJSIP_INV_STATE_CONNECTING) {
        refuse(m_state == PJSIP_INV_STATE_DISCONNECTED ? 481 : 500);
        return;
    }
    if (m_reinviteTr) {
        refuse(491); // both sides offered at once
        return;
    }
    // A re-INVITE without a description is answered with the current local one; with an offer, the
    // owner's callback decides, and no callback or an empty result leads to 488.
    std::optional<pjmedia_sdp_session> answer = m_localSdp;
    pjmedia_sdp_session offer;
    if (takeRemoteSdp(request)) {
        offer = *m_remoteSdp;
        answer = m_callbacks.onRxOffer ? m_callbacks.onRxOffer(offer) : std::nullopt;
    }
    if (!answer) {
        refuse(488);
        return;
    }
    osip_message_t *response = newResponse(request, 200, nullptr);
    if (!response)
        return;
    addBody(response, &*answer);
    m_manager.endpoint().sendResponse(tr, response);
    m_localSdp = answer;
    // Holds back reinvite until onAck has seen the ACK for this 200.
    m_ackCseq = cseqNumber(request);
    const std::string contact = contactUriOf(request);
    // The peer may have moved; later requests go to its new Contact. Without one the old target
    // stays.
    if (!contact.empty()) {
        m_targetUri = contact;
        m_remoteContact = "<" + contact + ">";
    }
    if (m_callbacks.onMediaUpdate)
        m_callbacks.onMediaUpdate();
}

// Accepts just the awaited ACK: after a 200 to CSeq 7, an ACK with 7 clears the mark, and a
// repeated one then finds 0 and is ignored.
void SipInvSession::onAck(osip_message_t *ack)
{
    if (!m_ackCseq || cseqNumber(ack) != m_ackCseq)
        return;
    m_ackCseq = 0;
    cancelGuard();
    // The ACK of a re-INVITE finds the call already confirmed and changes no state.
    if (m_state == PJSIP_INV_STATE_CONNECTING)
        setState(PJSIP_INV_STATE_CONFIRMED, m_lastStatus, m_lastReason);
}

// Takes the peer's side of the dialog from a response. The first tag seen is kept, while the shown
// name and the Contact follow each later response that carries them.
void SipInvSession::learnRemote(const osip_message_t *response)
{
    if (m_remoteTag.empty())
        m_remoteTag = tagOf(response->to);
    if (response->to)
        m_remoteInfo = nameAddr(response->to, true);
    const std::string contact = contactUriOf(response);
    if (!contact.empty()) {
        m_targetUri = contact;
        m_remoteContact = "<" + contact + ">";
    }
}

// Reads the first body if it is application/sdp and reports whether it gave a description. On
// false m_remoteSdp is unchanged, which is why parsing goes into a local first.
bool SipInvSession::takeRemoteSdp(const osip_message_t *msg)
{
    osip_body_t *body = nullptr;
    if (osip_message_get_body(msg, 0, &body) < 0 || !body || !body->body)
        return false;
    const osip_content_type_t *type = msg->content_type;
    if (!type || !type->type || !type->subtype || osip_strcasecmp(type->type, "application") != 0
        || osip_strcasecmp(type->subtype, "sdp") != 0)
        return false;
    pjmedia_sdp_session sdp;
    if (!pjmedia_sdp_parse(std::string(body->body, body->length), &sdp)) {
        pj_log(2, kSipInvSessionSender, "Call %s: a session description that does not parse, ignored", m_callId.c_str());
        return false;
    }
    m_remoteSdp = std::move(sdp);
    return true;
}

// The one place that notifies the owner of a state. Disconnected is final, so of several endings
// (a BYE crossing a timeout, say) only the first is reported. A zero code keeps the previous
// status and reason.
void SipInvSession::setState(pjsip_inv_state state, int code, const std::string &reason)
{
    if (m_state == PJSIP_INV_STATE_DISCONNECTED)
        return;
    if (code) {
        m_lastStatus = code;
        m_lastReason = reason;
    }
    // Nothing may still fire or be answered once the call is over.
    if (state == PJSIP_INV_STATE_DISCONNECTED) {
        cancelGuard();
        m_ist = nullptr;
    }
    m_state = state;
    pj_log(4, kSipInvSessionSender, "Call %s: state %s (%d)", m_callId.c_str(), pjsip_inv_state_name(state), m_lastStatus);
    // Comes last, so the owner finds state, status and reason already updated when it asks from
    // within the callback.
    if (m_callbacks.onStateChanged)
        m_callbacks.onStateChanged();
}

// Runs fn once after kGuardMs. A new guard replaces the old one, so callers need not cancel first.
void SipInvSession::armGuard(std::function<void()> fn)
{
    cancelGuard();
    std::weak_ptr<bool> alive = m_alive;
    m_guard = m_manager.endpoint().timers().schedule(kGuardMs, [this, alive, fn = std::move(fn)] {
        if (alive.expired())
            return;
        // The timer has fired, so its id is cleared before fn, which may itself reach cancelGuard
        // or arm a new guard.
        m_guard = 0;
        fn();
    });
}

void SipInvSession::cancelGuard()
{
    if (m_guard) {
        m_manager.endpoint().timers().cancel(m_guard);
        m_guard = 0;
    }
}

// Tells the manager to let go of the INVITE transactions still open. The pointers are cleared, so
// a repeated call does nothing.
void SipInvSession::forgetTransactions()
{
    for (osip_transaction_t **tr : { &m_inviteTr, &m_reinviteTr }) {
        if (*tr)
            m_manager.forget(*tr);
        *tr = nullptr;
    }
}
