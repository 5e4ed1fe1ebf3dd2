/*
 * Builds and checks the MD5 digest answers that SIP requests carry. On the client side a 401 or
 * 407 goes through parseChallenge, and the result is handed to authorizationValue to form the
 * header. On the server side parseCredentials reads that header and verify computes the hash
 * again. Both sides meet in response(), so a change to the hash input there affects them equally.
 * The only state kept between calls is the random engine of each thread.
 */
#include "sip/stack/pjsip/SipDigest.h"

#include <QCryptographicHash>

#include <osipparser2/osip_port.h>

#include <cstdio>
#include <random>
#include <strings.h>

namespace SipDigest {

namespace {

// A parameter as it came, without its quotes.
std::string unquote(const char *value)
{
    // A missing parameter reads as empty text, which spares the callers a null check for each
    // header field.
    if (!value)
        return {};
    std::string text(value);
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one. Backslash escapes inside the quotes stay as they are.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

bool quotable(const std::string &text)
{
    // Values are placed between quotes without escaping, so one that would need escaping, or would
    // break the header line, is refused instead.
    return text.find_first_of("\"\\\r\n") == std::string::npos;
}

bool isDigestMd5(const char *scheme, const char *algorithm)
{
    if (!scheme || strcasecmp(scheme, "Digest") != 0)
        return false;
    const std::string alg = unquote(algorithm);
    // No algorithm means MD5, the default of the digest scheme; others such as MD5-sess or SHA-256
    // are turned down.
    return alg.empty() || strcasecmp(alg.c_str(), "MD5") == 0;
}

bool offersQopAuth(const std::string &options)
{
    std::size_t start = 0;
    // For "auth-int, auth" the first item is "auth-int", then start becomes 9 and " auth" is
    // trimmed to a match. After the last item start is size + 1, which ends the loop.
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string::npos)
            end = options.size();
        std::string item = options.substr(start, end - start);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (strcasecmp(item.c_str(), "auth") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool parseChallenge(const osip_message_t *response, Challenge *out)
{
    if (!response || !out)
        return false;
    const bool proxy = osip_message_get_status_code(response) == 407;
    const osip_list_t *list = proxy ? &response->proxy_authenticates : &response->www_authenticates;
    for (int i = 0; i < osip_list_size(list); ++i) {
        auto *wa = static_cast<osip_www_authenticate_t *>(osip_list_get(list, i));
        // Challenges of another scheme or algorithm are passed over, so a server may list SHA-256
        // before MD5.
        if (!wa || !isDigestMd5(wa->auth_type, wa->algorithm) || !wa->nonce)
            continue;
        out->proxy = proxy;
        out->realm = unquote(wa->realm);
        out->nonce = unquote(wa->nonce);
        out->opaque = unquote(wa->opaque);
        out->qopAuth = offersQopAuth(unquote(wa->qop_options));
        out->stale = strcasecmp(unquote(wa->stale).c_str(), "true") == 0;
        // The first suitable challenge decides: with an empty nonce the result is false, though
        // out has been filled.
        return !out->nonce.empty();
    }
    return false;
}

bool parseCredentials(const osip_message_t *request, Credentials *out)
{
    if (!request || !out)
        return false;
    // Authorization is searched first, so it wins over Proxy-Authorization when a request carries
    // both.
    for (const osip_list_t *list : { &request->authorizations, &request->proxy_authorizations }) {
        for (int i = 0; i < osip_list_size(list); ++i) {
            auto *a = static_cast<osip_authorization_t *>(osip_list_get(list, i));
            if (!a || !isDigestMd5(a->auth_type, a->algorithm))
                continue;
            out->username = unquote(a->username);
            out->realm = unquote(a->realm);
            out->nonce = unquote(a->nonce);
            out->uri = unquote(a->uri);
            out->response = unquote(a->response);
            out->cnonce = unquote(a->cnonce);
            out->qop = unquote(a->message_qop);
            out->nc = unquote(a->nonce_count);
            out->opaque = unquote(a->opaque);
            return true;
        }
    }
    return false;
}

std::string md5Hex(const std::string &text)
{
    // fromRawData does not copy, which is fine because text outlives the hash call. The result is
    // 32 lowercase hex digits.
    return QCryptographicHash::hash(
        QByteArray::fromRawData(text.data(), qsizetype(text.size())), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

std::string response(const std::string &user, const std::string &realm, const std::string &password,
    const std::string &method, const std::string &uri, const std::string &nonce, const std::string &nc,
    const std::string &cnonce, const std::string &qop)
{
    const std::string ha1 = md5Hex(user + ":" + realm + ":" + password);
    const std::string ha2 = md5Hex(method + ":" + uri);
    if (qop.empty())
        return md5Hex(ha1 + ":" + nonce + ":" + ha2);
    return md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2);
}

std::string authorizationValue(const Challenge &challenge, const std::string &user,
    const std::string &password, const std::string &method, const std::string &uri, unsigned nc,
    const std::string &cnonce)
{
    // The password is not checked here, since it enters only the hash and never the header text.
    for (const std::string *value :
        { &user, &challenge.realm, &challenge.nonce, &challenge.opaque, &uri, &cnonce }) {
        if (!quotable(*value))
            return {};
    }
    // Eight hex digits and the terminating null: nc 26 becomes "0000001a". The same text goes into
    // the hash and the header, and the two must agree.
    char ncText[9];
    std::snprintf(ncText, sizeof ncText, "%08x", nc);
    const std::string qop = challenge.qopAuth ? "auth" : "";
    std::string value = "Digest username=\"" + user + "\", realm=\"" + challenge.realm + "\", nonce=\""
        + challenge.nonce + "\", uri=\"" + uri + "\", response=\""
        + response(user, challenge.realm, password, method, uri, challenge.nonce, ncText, cnonce, qop)
        + "\", algorithm=MD5";
    if (challenge.qopAuth)
        value += ", cnonce=\"" + cnonce + "\", qop=auth, nc=" + ncText;
    if (!challenge.opaque.empty())
        value += ", opaque=\"" + challenge.opaque + "\"";
    return value;
}

bool verify(const Credentials &credentials, const std::string &password, const std::string &method)
{
    // The expected hash has 32 characters, so this check keeps the index below in range. It also
    // rejects credentials without a response.
    if (credentials.response.size() != 32)
        return false;
    // Realm, uri and nonce are taken as the request states them; whether they are the expected
    // ones is for the caller to decide.
    const std::string expected = response(credentials.username, credentials.realm, password, method,
        credentials.uri, credentials.nonce, credentials.nc, credentials.cnonce, credentials.qop);
    // Compared in full every time, so the time taken says nothing about how much matched.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ credentials.response[i]);
    return diff == 0;
}

std::string randomHex(int bytes)
{
    // Each thread seeds its own engine on first use, so no lock is needed.
    static thread_local std::mt19937_64 engine { std::random_device {}() };
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        const unsigned value = unsigned(engine() & 0xff);
        text += digits[value >> 4];
        text += digits[value & 0xf];
    }
    return text;
}

} // namespace SipDigest
