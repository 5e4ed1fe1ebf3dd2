#include "core/WebApi.h"

#include <QAtomicInt>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#include "core/CommonHelpers.h"
#include "core/DeploymentConfig.h"
#include "core/HttpClient.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "platform/SessionScope.h"
#include "platform/UserDefaults.h"

const QString kNetworkErrorReply = QStringLiteral("{\"content\":\"网络错误,请重试\",\"errno\":-1}");

namespace {

constexpr int kGetSeconds = 15;
constexpr int kPostSeconds = 60;
QAtomicInt g_timeoutOverrideMs;

// Whom a request speaks for: the session that made it and that session's identity, taken when the
// request is made and kept by every attempt of it (a renewed token, a time-out's resend, the fallback
// host). While signed out the store holds no identity, so nothing sent then speaks for an account.
struct Sender
{
    quint64 session = 0;
    QString userId;
    QString token;
};

Sender senderNow()
{
    const auto *store = UserInfoManager::sharedInstance();
    return { platform::SessionScope::requestToken(), store->getLoginUserId(), store->getLoginToken() };
}

HttpHeaders headersOf(const Sender &sender)
{
    HttpHeaders headers{{"User-Agent", user_agent_string().toUtf8()}};
    if (!sender.token.isEmpty())
        headers.append({"X-API-TOKEN", sender.token.toUtf8()});
    if (!sender.userId.isEmpty())
        headers.append({"X-API-USERID", sender.userId.toUtf8()});
    return headers;
}

QString bodyText(const HttpReply &reply)
{
    if (reply.body.isEmpty())
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(reply.body);
    return decoder.hasError() ? QString() : text;
}

// Names of query and form fields whose values are secrets: passwords (clear or digested), codes sent
// by text message or voice, and tokens.
bool isSecretFieldName(const QString &name)
{
    static const QStringList names { QStringLiteral("passwd"), QStringLiteral("password"), QStringLiteral("pwd"),
        QStringLiteral("newpwd"), QStringLiteral("oldpwd"), QStringLiteral("code"), QStringLiteral("token") };
    return names.contains(name, Qt::CaseInsensitive);
}

bool queryCarriesSecret(const QString &query)
{
    const auto items = QUrlQuery(query).queryItems();
    return std::any_of(items.cbegin(), items.cend(), [](const auto &item) { return isSecretFieldName(item.first); });
}

// What the log may keep of a request's address: a query carrying a password, code or token is left
// out whole (the services expect some secrets in GET queries; masking values would still log them in
// part and their names beside them).
QString loggableUrl(const QString &url)
{
    const qsizetype mark = url.indexOf(u'?');
    if (mark < 0 || !queryCarriesSecret(url.mid(mark + 1)))
        return url;
    return url.left(mark);
}

// False, with the failure handed out and a log line, once the session the request speaks for has
// ended: it is neither sent (again) nor is its answer taken, since the account it was made for is gone.
bool senderStillOpen(const Sender &sender, const QString &url, QString *out)
{
    // A request made between a sign-in and its session's opening belongs to no session yet, but it
    // speaks for the account signed in then: it goes on only while that account is the one signed in.
    const bool sameAccount
        = sender.userId.isEmpty() || UserInfoManager::sharedInstance()->getLoginUserId() == sender.userId;
    if (sameAccount && platform::SessionScope::stillOpen(sender.session))
        return true;
    MyLog::sharedInstance()->printLogMsg(
        QStringLiteral("web request of an ended session dropped: %1").arg(loggableUrl(url)));
    if (out)
        *out = kNetworkErrorReply;
    return false;
}

using Send = std::function<HttpReply(const QString &url, const HttpHeaders &headers)>;

Send getSend(int seconds)
{
    return [ms = webApiTimeoutMs(seconds)](const QString &url, const HttpHeaders &headers) {
        return HttpClient::get(url, ms, headers);
    };
}

Send postSend(const QString &body)
{
    return [bytes = body.toUtf8(), ms = webApiTimeoutMs(kPostSeconds)](const QString &url, const HttpHeaders &headers) {
        return HttpClient::post(url, bytes, ms, headers);
    };
}

// One plain attempt as its sender; an empty reply when it failed or its session ended.
QString plainAttempt(const Sender &sender, const QString &url, int seconds)
{
    if (!senderStillOpen(sender, url, nullptr))
        return QString();
    const HttpReply reply = getSend(seconds)(url, headersOf(sender));
    if (!senderStillOpen(sender, url, nullptr) || !reply.transportOk || reply.status != 200)
        return QString();
    return bodyText(reply);
}

// The status handling shared by the cached GET and POST.
int takeCachedReply(const QString &url, const QString &body, const HttpReply &reply, QString *out)
{
    if (reply.transportOk && reply.status == 200) {
        const QString text = bodyText(reply);
        if (text.isEmpty())
            return kWebApiFailure;
        if (out)
            *out = text;
        if (replyMayBeCached(url, body))
            UserInfoManager::sharedInstance()->setDefaultsValue(replyCacheKey(url), text);
        return kWebApiSuccess;
    }
    if (reply.transportOk && reply.status == 489)
        return kWebApiTokenExpired;
    MyLog::sharedInstance()->printLogMsg(
        QStringLiteral("web request failed (%1): %2")
            .arg(reply.transportOk ? QString::number(reply.status) : QStringLiteral("no answer"), loggableUrl(url)));
    if (out) {
        // A body the service refused as too large is answered with its own "errno": the caller reads it
        // (and may send less), where any other failure is network trouble.
        const QString text = reply.transportOk && reply.status == 413 ? bodyText(reply) : QString();
        *out = isApiResponseValid(text) ? text : kNetworkErrorReply;
    }
    return kWebApiFailure;
}

// One attempt with the reply cache, as its sender.
int cachedAttempt(const Sender &sender, const Send &send, const QString &url, const QString &body, QString *out)
{
    if (!senderStillOpen(sender, url, out))
        return kWebApiFailure;
    const HttpReply reply = send(url, headersOf(sender));
    if (!senderStillOpen(sender, url, out))
        return kWebApiFailure;
    return takeCachedReply(url, body, reply, out);
}

// A refused token is renewed, and the sender speaks with the renewed one from then on: the renewal is
// the same session's own sign-in.
int reloginAttempt(Sender &sender, const Send &send, const QString &url, const QString &body, QString *out)
{
    const int result = cachedAttempt(sender, send, url, body, out);
    if (result != kWebApiTokenExpired)
        return result;
    if (!renewExpiredToken(sender.token) || !senderStillOpen(sender, url, out))
        return kWebApiFailure;
    sender.token = UserInfoManager::sharedInstance()->getLoginToken();
    return kWebApiTokenExpired;
}

int retryAttempt(Sender &sender, const Send &send, const QString &url, const QString &body, QString *out)
{
    const int first = reloginAttempt(sender, send, url, body, out);
    if (first == kWebApiSuccess)
        return kWebApiSuccess;
    if (first == kWebApiTokenExpired)
        return reloginAttempt(sender, send, url, body, out) == kWebApiSuccess ? kWebApiSuccess : kWebApiFailure;
    return kWebApiFailure;
}

bool fallbackAttempt(Sender &sender, const Send &send, const QString &url, const QString &body, QString *out)
{
    if (retryAttempt(sender, send, url, body, out) == kWebApiSuccess)
        return true;
    return retryAttempt(sender, send, fallbackUrlFor(url), body, out) == kWebApiSuccess;
}

} // namespace

QString webBaseUrl() { return DeploymentConfig::webBaseUrl(); }
QString configBaseUrl() { return DeploymentConfig::configBaseUrl(); }
QString fallbackBaseUrl() { return UserInfoManager::sharedInstance()->getIpWebUrl(); }

QString fallbackUrlFor(const QString &url)
{
    QString rebuilt = url;
    return rebuilt.replace(webBaseUrl(), fallbackBaseUrl());
}

QString replyCacheKey(const QString &url)
{
    QString key = url;
    return key.remove(webBaseUrl()) + QStringLiteral("_lastString");
}

bool replyMayBeCached(const QString &url, const QString &body)
{
    return !queryCarriesSecret(QUrl(url).query()) && !queryCarriesSecret(body);
}

void purgeSecretReplyCache()
{
    auto *defaults = platform::UserDefaults::standard();
    bool removed = false;
    for (const QString &key : defaults->keys()) {
        if (!key.endsWith(QLatin1String("_lastString")))
            continue;
        const QString pathAndQuery = key.chopped(int(qstrlen("_lastString")));
        const qsizetype mark = pathAndQuery.indexOf(u'?');
        if (mark >= 0 && queryCarriesSecret(pathAndQuery.mid(mark + 1))) {
            defaults->remove(key);
            removed = true;
        }
    }
    if (removed)
        defaults->synchronize();
}

QString percent_encode_value(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value.isNull() ? QStringLiteral("(null)") : value));
}

int webApiTimeoutMs(int seconds)
{
    const int overrideMs = g_timeoutOverrideMs.loadRelaxed();
    return overrideMs > 0 ? overrideMs : seconds * 1000;
}

void setWebApiTimeoutForTesting(int ms) { g_timeoutOverrideMs.storeRelaxed(ms); }

// --- GET ---------------------------------------------------------------------------------------

QString apiGetRequest(const QString &url, int seconds)
{
    return plainAttempt(senderNow(), url, seconds);
}

QString apiGetWithFallbackHost(const QString &url, int seconds)
{
    const Sender sender = senderNow();
    const QString first = plainAttempt(sender, url, seconds);
    if (isApiResponseValid(first))
        return first;
    return plainAttempt(sender, fallbackUrlFor(url), seconds);
}

int apiGetCached(const QString &url, QString *out)
{
    return cachedAttempt(senderNow(), getSend(kGetSeconds), url, QString(), out);
}

int apiGetWithRelogin(const QString &url, QString *out)
{
    Sender sender = senderNow();
    return reloginAttempt(sender, getSend(kGetSeconds), url, QString(), out);
}

int apiGetWithRetry(const QString &url, QString *out)
{
    Sender sender = senderNow();
    return retryAttempt(sender, getSend(kGetSeconds), url, QString(), out);
}

bool apiGetWithRetryAndFallback(const QString &url, QString *out)
{
    Sender sender = senderNow();
    return fallbackAttempt(sender, getSend(kGetSeconds), url, QString(), out);
}

// --- POST ---------------------------------------------------------------------------------------

int apiPostCached(const QString &url, const QString &body, QString *out)
{
    return cachedAttempt(senderNow(), postSend(body), url, body, out);
}

int apiPostWithRelogin(const QString &url, const QString &body, QString *out)
{
    Sender sender = senderNow();
    return reloginAttempt(sender, postSend(body), url, body, out);
}

int apiPostWithRetry(const QString &url, const QString &body, QString *out)
{
    Sender sender = senderNow();
    return retryAttempt(sender, postSend(body), url, body, out);
}

bool apiPostWithRetryAndFallback(const QString &url, const QString &body, QString *out)
{
    Sender sender = senderNow();
    return fallbackAttempt(sender, postSend(body), url, body, out);
}

// --- replies ------------------------------------------------------------------------------------

bool isApiResponseValid(const QString &text)
{
    if (text.isEmpty())
        return false;
    QJsonParseError error;
    QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    return text.contains(QLatin1String("errno")) && text.contains(QLatin1String("content"));
}

std::optional<QVariantMap> parseApiReply(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}

bool isApiReplySuccess(const QString &text)
{
    if (!isApiResponseValid(text))
        return false;
    const auto reply = parseApiReply(text);
    if (!reply)
        return false;
    const QVariant errnoValue = reply->value(QStringLiteral("errno"));
    bool ok = false;
    const int code = errnoValue.toInt(&ok);
    return errnoValue.isValid() && ok && code == 0;
}
