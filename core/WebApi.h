#pragma once

#include <QString>
#include <QVariantMap>

// The transport of the service's web API: synchronous requests with the three request headers, token
// renewal on status 489, one retry on the fallback host, the reply judgement and the reply cache
// ("<path and query>_lastString" in the user defaults).

// Result numbers of the single-request layer.
enum WebApiResult { kWebApiFailure = 0, kWebApiSuccess = 1, kWebApiTokenExpired = 2 };

// The reply text handed out for a failed transport. Its "errno" is not 0, so a caller that only looks at
// the reply never mistakes a failure for success.
extern const QString kNetworkErrorReply;

// Base URLs, scheme and host without a trailing "/".
QString webBaseUrl();
QString configBaseUrl();
QString fallbackBaseUrl();
// The URL with every occurrence of the web base URL replaced by the fallback base URL.
QString fallbackUrlFor(const QString &url);
// The user-defaults key under which the last good reply of this URL is kept.
QString replyCacheKey(const QString &url);
// False for a request whose query or form carries a password, a code or a token: its reply is never
// kept, since the key (path and query) would put the secret into the settings file.
bool replyMayBeCached(const QString &url, const QString &body);
// Removes kept replies whose keys carry such secrets (left by earlier versions); run at start-up.
void purgeSecretReplyCache();

// A query or form value, percent-encoded (everything but letters, digits and "-._~"); a null value is
// written "(null)". The server decodes every value.
QString percent_encode_value(const QString &value);

// Per-attempt time-outs in milliseconds for a request of the given seconds. Tests shorten them.
int webApiTimeoutMs(int seconds);
void setWebApiTimeoutForTesting(int ms);

// GET family.
QString apiGetRequest(const QString &url, int seconds);
QString apiGetWithFallbackHost(const QString &url, int seconds);
int apiGetCached(const QString &url, QString *out);
int apiGetWithRelogin(const QString &url, QString *out);
int apiGetWithRetry(const QString &url, QString *out);
bool apiGetWithRetryAndFallback(const QString &url, QString *out);

// POST family (form posts).
int apiPostCached(const QString &url, const QString &body, QString *out);
int apiPostWithRelogin(const QString &url, const QString &body, QString *out);
int apiPostWithRetry(const QString &url, const QString &body, QString *out);
bool apiPostWithRetryAndFallback(const QString &url, const QString &body, QString *out);

bool isApiResponseValid(const QString &text);
// The parsed reply object, or nothing when the text is not a JSON object.
std::optional<QVariantMap> parseApiReply(const QString &text);
// Valid, a JSON object, and "errno" 0.
bool isApiReplySuccess(const QString &text);

// Signs in to the web API with the stored account; stores the user id, token and contact flags.
bool webLogin(QVariantMap *outReply = nullptr);
// Renews the token a request was refused with ("token expired"): one sign-in at a time, and none when
// the stored token is no longer the one refused (another request renewed it meanwhile). True when the
// stored token may be used again.
bool renewExpiredToken(const QString &refusedToken);
