#pragma once

// Small oSIP2 helpers shared by the user agent and the service: building a response from a request
// and printing a message.
#include <osipparser2/osip_message.h>

#include <string>

namespace SipMessageText {

// A response to request with the request's Via headers, From, To (with toTag when the request's To
// has none), Call-ID and CSeq; Content-Length 0. reason nullptr: the standard phrase. nullptr on
// failure.
osip_message_t *makeResponse(const osip_message_t *request, int code, const char *reason = nullptr,
                             const char *toTag = "vx");
// The message as text; empty when it cannot be printed.
std::string toText(const osip_message_t *message);
// The CANCEL of an INVITE: its Request-URI, top Via, From, To, Call-ID and CSeq number; Content-Length 0.
// nullptr on failure.
osip_message_t *makeCancel(const osip_message_t *invite);
// A request inside a dialog (BYE, or the ACK of a 2xx): the Request-URI target, From, To and Call-ID as
// given, CSeq "cseq method", the one Via value given (with its fresh branch), Max-Forwards 70,
// Content-Length 0. nullptr when a part is missing or the message cannot be built.
osip_message_t *makeInDialogRequest(const char *method, const osip_uri_t *target, const osip_from_t *from,
                                    const osip_to_t *to, const osip_call_id_t *callId, unsigned long cseq,
                                    const std::string &via);
// The URI as text; empty when it is missing or cannot be printed.
std::string uriText(const osip_uri_t *uri);
// The "tag" parameter of a From or To header (no other parameter counts); empty when it has none.
std::string tagOf(const osip_from_t *addr);

} // namespace SipMessageText
