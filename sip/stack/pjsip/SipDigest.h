#pragma once

// HTTP digest authentication of SIP requests (MD5, with or without qop=auth), shared by the user
// agent's client side and the service's registrar so both compute the response the same way.
#include <osipparser2/osip_message.h>

#include <string>

namespace SipDigest {

struct Challenge
{
    bool proxy = false; // 407 / Proxy-Authenticate
    std::string realm;
    std::string nonce;
    std::string opaque;
    bool qopAuth = false; // the server offers qop "auth"
    bool stale = false;
};

// The credentials a request carries in Authorization or Proxy-Authorization.
struct Credentials
{
    std::string username;
    std::string realm;
    std::string nonce;
    std::string uri;
    std::string response;
    std::string cnonce;
    std::string qop;
    std::string nc;
    std::string opaque;
};

// The first usable Digest MD5 challenge of a 401 (WWW-Authenticate) or 407 (Proxy-Authenticate).
bool parseChallenge(const osip_message_t *response, Challenge *out);
// The first Digest credentials of a request; false when there are none.
bool parseCredentials(const osip_message_t *request, Credentials *out);

std::string md5Hex(const std::string &text);
// RFC 2617 request-digest; qop empty: the RFC 2069 form without nc and cnonce.
std::string response(const std::string &user, const std::string &realm, const std::string &password,
    const std::string &method, const std::string &uri, const std::string &nonce, const std::string &nc,
    const std::string &cnonce, const std::string &qop);
// The header value "Digest username=…" answering a challenge; empty when a value cannot be quoted
// safely (quotes, backslashes or line breaks).
std::string authorizationValue(const Challenge &challenge, const std::string &user,
    const std::string &password, const std::string &method, const std::string &uri, unsigned nc,
    const std::string &cnonce);
// True when the credentials answer the nonce with this password for this method.
bool verify(const Credentials &credentials, const std::string &password, const std::string &method);
// A fresh random hex text of 2 * bytes characters, for nonces and cnonces.
std::string randomHex(int bytes);

} // namespace SipDigest
