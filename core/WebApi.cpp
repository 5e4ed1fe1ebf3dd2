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
#include "platform/UserDefaults.h"

const QString kNetworkErrorReply = QStringLiteral("{\"content\":\"网络错误,请重试\",\"errno\":-1}");

namespace {

constexpr int kGetSeconds = 15;
constexpr int kPostSeconds = 60;
QAtomicInt g_timeoutOverrideMs;

HttpHeaders requestHeaders()
{
    const auto *store = UserInfoManager::sharedInstance();
    HttpHeaders headers{{"User-Agent", user_agent_string().toUtf8()}};
    const QString token = store->getLoginToken();
    const QString userId = store->getLoginUserId();
    if (!token.isEmpty())
        headers.append({"X-API-TOKEN", token.toUtf8()});
    if (!userId.isEmpty())
        headers.append({"X-API-USERID", userId.toUtf8()});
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

using Attempt = std::function<int(const QString &url, QString *out)>;

int withRelogin(const Attempt &attempt, const QString &url, QString *out)
{
    const QString sentToken = UserInfoManager::sharedInstance()->getLoginToken();
    const int result = attempt(url, out);
    if (result != kWebApiTokenExpired)
        return result;
    return renewExpiredToken(sentToken) ? kWebApiTokenExpired : kWebApiFailure;
}

int withRetry(const Attempt &relogin, const QString &url, QString *out)
{
    const int first = relogin(url, out);
    if (first == kWebApiSuccess)
        return kWebApiSuccess;
    if (first == kWebApiTokenExpired)
        return relogin(url, out) == kWebApiSuccess ? kWebApiSuccess : kWebApiFailure;
    return kWebApiFailure;
}

bool withFallback(const Attempt &retry, const QString &url, QString *out)
{
    if (retry(url, out) == kWebApiSuccess)
        return true;
    return retry(fallbackUrlFor(url), out) == kWebApiSuccess;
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

// --- GET ----------------------------------------------------------------------------------------

QString apiGetRequest(const QString &url, int seconds)
{
    const HttpReply reply = HttpClient::get(url, webApiTimeoutMs(seconds), requestHeaders());
    if (!reply.transportOk || reply.status != 200)
        return QString();
    return bodyText(reply);
}

QString apiGetWithFallbackHost(const QString &url, int seconds)
{
    const QString first = apiGetRequest(url, seconds);
    if (isApiResponseValid(first))
        return first;
    return apiGetRequest(fallbackUrlFor(url), seconds);
}

int apiGetCached(const QString &url, QString *out)
{
    return takeCachedReply(url, QString(), HttpClient::get(url, webApiTimeoutMs(kGetSeconds), requestHeaders()), out);
}

int apiGetWithRelogin(const QString &url, QString *out)
{
    return withRelogin(apiGetCached, url, out);
}

int apiGetWithRetry(const QString &url, QString *out)
{
    return withRetry(apiGetWithRelogin, url, out);
}

bool apiGetWithRetryAndFallback(const QString &url, QString *out)
{
    return withFallback(apiGetWithRetry, url, out);
}

// --- POST ---------------------------------------------------------------------------------------

int apiPostCached(const QString &url, const QString &body, QString *out)
{
    const HttpReply reply = HttpClient::post(url, body.toUtf8(), webApiTimeoutMs(kPostSeconds), requestHeaders());
    return takeCachedReply(url, body, reply, out);
}

int apiPostWithRelogin(const QString &url, const QString &body, QString *out)
{
    return withRelogin([&body](const QString &u, QString *o) { return apiPostCached(u, body, o); }, url, out);
}

int apiPostWithRetry(const QString &url, const QString &body, QString *out)
{
    return withRetry([&body](const QString &u, QString *o) { return apiPostWithRelogin(u, body, o); }, url, out);
}

bool apiPostWithRetryAndFallback(const QString &url, const QString &body, QString *out)
{
    return withFallback([&body](const QString &u, QString *o) { return apiPostWithRetry(u, body, o); }, url, out);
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
