// Instant messages: MESSAGE requests out of dialog, sent over the account's connection, and
// received ones handed to the application with their sender.
#include <algorithm>

#include "sip/stack/pjlib/sip_limits.h"
#include "sip/stack/pjsip/SipDigest.h"
#include "sip/stack/pjsip/SipMessageText.h"
#include "sip/stack/pjsua-lib/pjsua_internal.h"

namespace {

constexpr const char *kPjsuaImSender = "pjsua_im.c";
// The same limit applies both ways: pjsua_im_send refuses a longer body before building anything,
// and pjsua_im_on_request answers one with 413. A body of exactly this size passes.
constexpr std::size_t kMaxBody = siplimits::kMaxMessageBody;

// Serves From, To and Contact alike, since osip uses one struct for all three. The result is the
// whole header value, display name and parameters such as the tag included; a missing or
// unprintable header gives an empty string.
std::string headerText(const osip_from_t *addr)
{
    char *text = nullptr;
    if (!addr || osip_from_to_str(addr, &text) != 0 || !text)
        return {};
    std::string out(text);
    // osip allocated the text, so it goes back through osip's own free once copied.
    osip_free(text);
    return out;
}

// Returns a complete request the caller owns, or nullptr with everything already freed.
osip_message_t *buildMessage(const SipTcpTransport &tp, const SipInvSession::Local &local,
    const std::string &to, const std::string &mime, const std::string &content, const pjsip_hdr_list &headers)
{
    osip_message_t *msg = nullptr;
    osip_uri_t *uri = nullptr;
    if (osip_message_init(&msg) != 0)
        return nullptr;
    // osip keeps the pointers given for method and version and frees them with the message, hence
    // heap copies instead of literals.
    osip_message_set_method(msg, osip_strdup("MESSAGE"));
    osip_message_set_version(msg, osip_strdup("SIP/2.0"));
    if (osip_uri_init(&uri) != 0 || osip_uri_parse(uri, to.c_str()) != 0) {
        // Until osip_message_set_uri hands it over, the URI is not part of the message and needs
        // its own free.
        osip_uri_free(uri);
        osip_message_free(msg);
        return nullptr;
    }
    osip_message_set_uri(msg, uri);
    const std::string addr = tp.localAddress() + ":" + std::to_string(tp.localPort());
    // Branch, From tag and Call-ID are drawn afresh for each message, which is why the CSeq number
    // can stay at 1. The z9hG4bK prefix is the one RFC 3261 requires of a branch.
    const std::string via = "SIP/2.0/TCP " + addr + ";rport;branch=z9hG4bK" + SipDigest::randomHex(8);
    const std::string from = local.identity + ";tag=" + SipDigest::randomHex(6);
    const std::string toHdr = "<" + to + ">";
    bool ok = osip_message_set_via(msg, via.c_str()) == 0 && osip_message_set_max_forwards(msg, "70") == 0
        && osip_message_set_from(msg, from.c_str()) == 0 && osip_message_set_to(msg, toHdr.c_str()) == 0
        && osip_message_set_call_id(msg, SipDigest::randomHex(12).c_str()) == 0
        && osip_message_set_cseq(msg, "1 MESSAGE") == 0 && msg->from && msg->to;
    if (ok && !local.userAgent.empty())
        ok = osip_message_set_user_agent(msg, local.userAgent.c_str()) == 0;
    // An unsafe header costs only itself: it is logged, with its name cut to 64 characters, and
    // the message still goes out.
    for (const auto &[name, value] : headers) {
        if (pjsip_hdr_is_safe(name, value))
            osip_message_set_header(msg, name.c_str(), value.c_str());
        else
            pj_log(2, kPjsuaImSender, "Header %.64s left out: not a safe header", name.c_str());
    }
    ok = ok && osip_message_set_content_type(msg, mime.c_str()) == 0;
    if (ok && !content.empty())
        ok = osip_message_set_body(msg, content.data(), content.size()) == 0;
    else if (ok)
        osip_message_set_content_length(msg, "0");
    if (!ok) {
        osip_message_free(msg);
        return nullptr;
    }
    return msg;
}

} // namespace

// PJ_SUCCESS means only that the request was handed to the transport manager; the outcome arrives
// later through on_pager_status with the same user_data.
pj_status_t pjsua_im_send(pjsua_acc_id acc_id, const std::string &to, const std::string &mime_type,
    const std::string &content, const pjsua_msg_data *msg_data, std::intptr_t user_data)
{
    PjsuaLockGuard guard;
    PjsuaState *state = pjsua_state();
    if (!state || !pjsua_check_thread("pjsua_im_send"))
        return PJ_EINVALIDOP;
    // A line break in the MIME type would end the Content-Type header early and turn the rest into
    // further header lines.
    if (!pjsua_acc_is_valid(acc_id) || pjsua_verify_sip_url(to.c_str()) != PJ_SUCCESS
        || mime_type.find_first_of("\r\n") != std::string::npos)
        return PJ_EINVAL;
    if (content.size() > kMaxBody) {
        pj_log(2, kPjsuaImSender, "A %d-byte MESSAGE body is over the %d-byte limit, not sent", int(content.size()),
            int(kMaxBody));
        return PJ_ETOOBIG;
    }
    if (msg_data && pjsip_hdr_list_fits(msg_data->hdr_list, kPjsuaImSender) != PJ_SUCCESS)
        return PJ_ETOOBIG;
    // No connection is opened for a message: without a live registration connection the send fails
    // at once.
    auto tp = pjsua_acc_transport(acc_id);
    if (!tp)
        return PJ_STATUS_FROM_OS(ECONNREFUSED);
    osip_message_t *msg = buildMessage(*tp, pjsua_acc_local(acc_id), to, mime_type, content,
        msg_data ? msg_data->hdr_list : pjsip_hdr_list {});
    if (!msg)
        return PJ_EINVAL;
    SipTransportManager &tpmgr = *state->tpmgr;
    // Holds copies of its arguments because it can run after pjsua_im_send has returned, and looks
    // the state up again for the same reason.
    auto report = [to, content, user_data](int status, const std::string &reason) {
        if (PjsuaState *s = pjsua_state(); s && s->ua_cfg.cb.on_pager_status)
            s->ua_cfg.cb.on_pager_status(PJSUA_INVALID_ID, to, content, user_data, status, reason);
    };
    pj_status_t status = PJ_SUCCESS;
    osip_transaction_t *tr = tpmgr.sendRequest(
        msg, tp,
        [&tpmgr, report](int type, osip_transaction_t *t, osip_message_t *m) {
            // Neither case has a response to read, so a status is made up: 408 for a timeout, 503
            // for a transport error.
            if (type == SipTransportManager::kTransportError || type == OSIP_NICT_STATUS_TIMEOUT) {
                tpmgr.forget(t);
                report(type == OSIP_NICT_STATUS_TIMEOUT ? 408 : 503,
                    type == OSIP_NICT_STATUS_TIMEOUT ? "Request Timeout" : "Transport error");
                return;
            }
            // Only final answers pass. A 1xx is ignored and the transaction kept, while a 202 or a
            // 404 is reported with its own code and phrase.
            if (type < OSIP_NICT_STATUS_2XX_RECEIVED || type > OSIP_NICT_STATUS_6XX_RECEIVED || !m)
                return;
            tpmgr.forget(t);
            const char *phrase = osip_message_get_reason_phrase(m);
            report(osip_message_get_status_code(m), phrase ? phrase : "");
        },
        &status);
    if (!tr)
        return status != PJ_SUCCESS ? status : PJ_EUNKNOWN;
    pj_log(4, kPjsuaImSender, "Sending MESSAGE to %s (%d bytes)", to.c_str(), int(content.size()));
    return PJ_SUCCESS;
}

// Returns true once the MESSAGE is dealt with, refused ones included, and false for another
// method, leaving that request to the caller. It takes no lock itself, though pjsua_state needs
// the global one held.
bool pjsua_im_on_request(SipEndpoint::Route, osip_transaction_t *tr, osip_message_t *msg)
{
    if (!msg->sip_method || osip_strcasecmp(msg->sip_method, "MESSAGE") != 0)
        return false;
    PjsuaState *state = pjsua_state();
    std::string body;
    osip_body_t *b = nullptr;
    // Only the first body part is read. A MESSAGE without one is still delivered, with an empty
    // body.
    if (osip_message_get_body(msg, 0, &b) >= 0 && b && b->body) {
        if (b->length > kMaxBody) {
            // Refused whole, never handed on cut: the sender learns it did not arrive.
            pj_log(2, kPjsuaImSender, "A %d-byte MESSAGE body is over the %d-byte limit, refused", int(b->length),
                int(kMaxBody));
            if (osip_message_t *r = SipMessageText::makeResponse(msg, 413))
                state->endpoint->sendResponse(tr, r);
            return true;
        }
        body.assign(b->body, b->length);
    }
    std::string mime;
    // Without a Content-Type the application gets an empty string; parameters such as a charset
    // are not passed on.
    if (msg->content_type && msg->content_type->type)
        mime = std::string(msg->content_type->type) + "/"
            + (msg->content_type->subtype ? msg->content_type->subtype : "");
    std::string contact;
    osip_contact_t *c = nullptr;
    if (osip_message_get_contact(msg, 0, &c) >= 0 && c)
        contact = headerText(c);
    // Answered before the application is called, so the sender does not wait for on_pager to
    // return.
    if (osip_message_t *r = SipMessageText::makeResponse(msg, 200))
        state->endpoint->sendResponse(tr, r);
    pjsua_call_id callId = PJSUA_INVALID_ID;
    const std::string sipCallId = SipInvSession::callIdOf(msg);
    // A MESSAGE sharing its Call-ID with an active call is reported under that call; otherwise the
    // id stays PJSUA_INVALID_ID.
    for (pjsua_call_id id = 0; id < PJSUA_MAX_CALLS; ++id) {
        if (state->calls[id].active && state->calls[id].inv && state->calls[id].inv->callId() == sipCallId)
            callId = id;
    }
    if (state->ua_cfg.cb.on_pager)
        state->ua_cfg.cb.on_pager(callId, headerText(msg->from), headerText(msg->to), contact, mime, body);
    return true;
}
