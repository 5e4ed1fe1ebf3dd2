/*
 * Builds and prints SIP messages on top of oSIP2. The functions that make a message fill a fresh
 * one with clones and duplicated strings, so it shares no storage with its sources and the caller
 * releases it with osip_message_free. Those that return text copy it into a std::string, so no
 * library allocation reaches the caller. Nothing is kept between calls.
 */
#include "sip/stack/pjsip/SipMessageText.h"

#include <osipparser2/osip_parser.h>

namespace SipMessageText {

osip_message_t *makeResponse(const osip_message_t *request, int code, const char *reason, const char *toTag)
{
    // These four are checked before anything is allocated, since each is cloned below. A request
    // without Via headers is accepted and gives a response without them.
    if (!request || !request->from || !request->to || !request->call_id || !request->cseq)
        return nullptr;
    osip_message_t *response = nullptr;
    if (osip_message_init(&response) != 0)
        return nullptr;
    // oSIP keeps the pointer it is given here and frees it with the message, so a literal has to
    // be duplicated first.
    osip_message_set_version(response, osip_strdup("SIP/2.0"));
    osip_message_set_status_code(response, code);
    const char *phrase = reason ? reason : osip_message_get_reason(code);
    osip_message_set_reason_phrase(response, osip_strdup(phrase ? phrase : "Unknown"));
    // Appending at -1 keeps the request's Via order, which a response needs to find its way back
    // hop by hop.
    for (int i = 0; i < osip_list_size(&request->vias); ++i) {
        auto *via = static_cast<osip_via_t *>(osip_list_get(&request->vias, i));
        osip_via_t *copy = nullptr;
        if (osip_via_clone(via, &copy) == 0)
            osip_list_add(&response->vias, copy, -1);
    }
    osip_from_clone(request->from, &response->from);
    osip_to_clone(request->to, &response->to);
    osip_generic_param_t *tag = nullptr;
    // A nonzero result means the To header has no tag yet. An existing tag stays, or the response
    // would fall outside its dialog.
    if (response->to && toTag && osip_to_get_tag(response->to, &tag) != 0)
        osip_to_set_tag(response->to, osip_strdup(toTag));
    osip_call_id_clone(request->call_id, &response->call_id);
    osip_cseq_clone(request->cseq, &response->cseq);
    osip_message_set_content_length(response, "0");
    return response;
}

std::string toText(const osip_message_t *message)
{
    char *text = nullptr;
    std::size_t len = 0;
    if (!message || osip_message_to_str(const_cast<osip_message_t *>(message), &text, &len) != 0 || !text)
        return {};
    // Taking the length from the library keeps a body that contains a zero byte whole.
    std::string out(text, len);
    osip_free(text);
    return out;
}

osip_message_t *makeCancel(const osip_message_t *invite)
{
    osip_message_t *cancel = nullptr;
    if (!invite || osip_message_init(&cancel) != 0)
        return nullptr;
    osip_message_set_method(cancel, osip_strdup("CANCEL"));
    osip_message_set_version(cancel, osip_strdup("SIP/2.0"));
    osip_uri_t *uri = nullptr;
    osip_uri_clone(invite->req_uri, &uri);
    osip_message_set_uri(cancel, uri);
    osip_via_t *via = nullptr;
    // CANCEL goes one hop only, so it carries just the top Via, whose branch ties it to the INVITE
    // transaction.
    if (osip_list_size(&invite->vias) > 0
        && osip_via_clone(static_cast<osip_via_t *>(osip_list_get(&invite->vias, 0)), &via) == 0)
        osip_list_add(&cancel->vias, via, -1);
    osip_from_clone(invite->from, &cancel->from);
    osip_to_clone(invite->to, &cancel->to);
    osip_call_id_clone(invite->call_id, &cancel->call_id);
    // An INVITE with CSeq "7 INVITE" gives "7 CANCEL"; without a number, 1 is used.
    const std::string cseq
        = std::string(invite->cseq && invite->cseq->number ? invite->cseq->number : "1") + " CANCEL";
    osip_message_set_cseq(cancel, cseq.c_str());
    osip_message_set_max_forwards(cancel, "70");
    osip_message_set_content_length(cancel, "0");
    return cancel;
}

osip_message_t *makeInDialogRequest(const char *method, const osip_uri_t *target, const osip_from_t *from,
                                    const osip_to_t *to, const osip_call_id_t *callId, unsigned long cseq,
                                    const std::string &via)
{
    osip_message_t *request = nullptr;
    if (!method || !target || !from || !to || !callId || osip_message_init(&request) != 0)
        return nullptr;
    osip_message_set_method(request, osip_strdup(method));
    osip_message_set_version(request, osip_strdup("SIP/2.0"));
    osip_uri_t *uri = nullptr;
    osip_uri_clone(target, &uri);
    osip_message_set_uri(request, uri);
    osip_from_clone(from, &request->from);
    osip_to_clone(to, &request->to);
    osip_call_id_clone(callId, &request->call_id);
    // The clone results are judged here by their pointers. A cseq of 3 with method BYE is written
    // as "3 BYE".
    const bool ok = osip_message_set_via(request, via.c_str()) == 0
        && osip_message_set_cseq(request, (std::to_string(cseq) + " " + method).c_str()) == 0
        && osip_message_set_max_forwards(request, "70") == 0 && osip_message_set_content_length(request, "0") == 0
        && request->from && request->to && request->call_id && uri;
    if (!ok) {
        // The request already owns the cloned URI, so this one call releases it too.
        osip_message_free(request);
        return nullptr;
    }
    return request;
}

std::string uriText(const osip_uri_t *uri)
{
    char *text = nullptr;
    if (!uri || osip_uri_to_str(uri, &text) != 0 || !text)
        return {};
    std::string out(text);
    osip_free(text);
    return out;
}

std::string tagOf(const osip_from_t *addr)
{
    osip_generic_param_t *tag = nullptr;
    // A tag parameter without a value has a null gvalue and counts as no tag.
    if (addr && osip_from_get_tag(const_cast<osip_from_t *>(addr), &tag) == 0 && tag && tag->gvalue)
        return tag->gvalue;
    return {};
}

} // namespace SipMessageText
