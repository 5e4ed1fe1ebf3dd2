/*
 * Builds the URLs and form bodies of the service's endpoints, hands them to the transport and
 * turns each reply into a true or false. The signed URL builders take an MD5 over the plain values
 * and only then let query() encode them. Most endpoints go through getEndpoint() or
 * postEndpoint(), which want "errno" 0; the friend calls and checkMobile() settle for a valid
 * reply. The transport is synchronous, so a caller waits for the whole exchange. fetchGkConfig()
 * also stores parts of its reply in UserInfoManager.
 */
#include "core/WebApiEndpoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "core/CommonHelpers.h"
#include "core/DeploymentConfig.h"
#include "core/StringAdditions.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiHooks.h"
#include "platform/DeviceIdentity.h"

namespace {

// In seconds, for the two functions that call apiGetRequest() directly; the other transport calls
// here take no time-out.
constexpr int kPlainGetSeconds = 15;

QString enc(const QString &value)
{
    return percent_encode_value(value);
}

// name=value pairs joined with "&", every value encoded.
QString query(std::initializer_list<std::pair<const char *, QString>> pairs)
{
    QStringList parts;
    // Pairs keep the order given. Names go in as written and only values are encoded, so content
    // "a&b" becomes "content=a%26b" and cannot split into two fields.
    for (const auto &[name, value] : pairs)
        parts.append(QLatin1String(name) + u'=' + enc(value));
    return parts.join(u'&');
}

// The path must start with "/", because the base URL ends without one.
QString webUrl(const QString &pathAndQuery)
{
    return webBaseUrl() + pathAndQuery;
}

// The transport's own result is dropped: isApiReplySuccess() needs a JSON object with "errno" 0,
// and the failed-transport reply carries another number, so the text alone decides. The reply is
// collected locally first, which lets a caller pass a null `out` and still get the verdict.
bool getEndpoint(const QString &url, QString *out)
{
    QString reply;
    apiGetWithRetryAndFallback(url, &reply);
    if (out)
        *out = reply;
    return isApiReplySuccess(reply);
}

// The POST twin of getEndpoint(). `out` is written only after the request is done, which
// matchFriends() relies on, as its body and reply share one string.
bool postEndpoint(const QString &url, const QString &body, QString *out)
{
    QString reply;
    apiPostWithRetryAndFallback(url, body, &reply);
    if (out)
        *out = reply;
    return isApiReplySuccess(reply);
}

// True when the request went through and the reply is a web API reply, whatever its "errno".
bool getAnswered(const QString &url, QString *out)
{
    QString reply;
    const bool wentThrough = apiGetWithRetryAndFallback(url, &reply);
    if (out)
        *out = reply;
    return wentThrough && isApiResponseValid(reply);
}

// The friend list's online-only choice, a feature setting kept under this key; "0" when unset.
QString onlineFlagText()
{
    const QVariant online = UserInfoManager::getOnlineFlag();
    return online.isValid() && !online.toString().isEmpty() ? online.toString() : QStringLiteral("0");
}

// A snapshot of the device's values, read when the object is built. A builder uses one object for
// both signature and query, so the two cannot differ if the push token changes in between.
struct DeviceValues
{
    QString udid = platform::DeviceIdentity::identifier();
    QString mac = mac_address_string();
    QString pushToken = UserInfoManager::sharedInstance()->getPushToken();
};

} // namespace

// --- signed URLs --------------------------------------------------------------------------------

QString regSendCodeUrl(const QString &mobile, const QString &country, const QString &type)
{
    const DeviceValues d;
    // The order of the items is part of the signature and follows the query below: the MAC address
    // stands three times, for "imei", "mac" and "imsi". Change one list and the other must follow.
    const QString pwd = StringAdditions::md5WithItemArray(
        {mobile, country, d.udid, d.mac, d.mac, d.mac, d.pushToken, type}, DeploymentConfig::regSendCodeKey());
    return webUrl(QStringLiteral("/user/reg_send_code.php?")
                  + query({{"mobile", mobile}, {"country", country}, {"udid", d.udid}, {"imei", d.mac},
                           {"mac", d.mac}, {"imsi", d.mac}, {"token", d.pushToken}, {"type", type}, {"pwd", pwd}}));
}

QString verifyCodeUrl(const QString &mobile, const QString &code)
{
    const DeviceValues d;
    const QString pwd = StringAdditions::md5WithItemArray({mobile, d.udid, code}, DeploymentConfig::verifyCodeKey());
    return webUrl(QStringLiteral("/user/verify.php?")
                  + query({{"mobile", mobile}, {"udid", d.udid}, {"code", code}, {"pwd", pwd}}));
}

// The device id comes from the caller, not from DeviceValues. "allowed" is sent as 1 or 0 but is
// not among the signed items, so "pwd" is the same for both settings.
QString registerUrl(const QString &mobile, const QString &passwd, const QString &country, const QString &deviceId,
                    bool allowed)
{
    const QString pwd =
        StringAdditions::md5WithItemArray({mobile, country, passwd, deviceId}, DeploymentConfig::registerKey());
    return webUrl(QStringLiteral("/user/register.php?")
                  + query({{"mobile", mobile}, {"country", country}, {"passwd", passwd}, {"device_id", deviceId},
                           {"allowed", QString::number(allowed ? 1 : 0)}, {"pwd", pwd}}));
}

QString loginSendCodeUrl(const QString &mobile, const QString &country, const QString &type)
{
    const QString pwd =
        StringAdditions::md5WithItemArray({mobile, country, type}, DeploymentConfig::loginSendCodeKey());
    return webUrl(QStringLiteral("/user/login_send_code.php?")
                  + query({{"mobile", mobile}, {"country", country}, {"type", type}, {"pwd", pwd}}));
}

QString setPasswordUrl(const QString &mobile, const QString &country, const QString &passwd, const QString &code)
{
    const QString pwd =
        StringAdditions::md5WithItemArray({mobile, country, passwd, code}, DeploymentConfig::setPasswordKey());
    return webUrl(QStringLiteral("/user/set_password.php?")
                  + query({{"mobile", mobile}, {"country", country}, {"passwd", passwd}, {"code", code},
                           {"pwd", pwd}}));
}

// --- endpoints ----------------------------------------------------------------------------------

bool fetchSipServerList(QString *out)
{
    QString reply = apiGetRequest(configBaseUrl() + QStringLiteral("/system/sipserv.php"), kPlainGetSeconds);
    // The second host is asked only when the first reply is not valid. A valid reply with an
    // "errno" other than 0 is kept, and the function then answers false.
    if (!isApiResponseValid(reply))
        reply = apiGetRequest(fallbackBaseUrl() + QStringLiteral("/system/sipserv.php"), kPlainGetSeconds);
    if (out)
        *out = reply;
    return isApiReplySuccess(reply);
}

bool fetchUpgradeInfo(QString *out)
{
    return getEndpoint(configBaseUrl() + QStringLiteral("/system/upgrate.php"), out);
}

// Asks for page 1 with a limit of 100, so type 2 gives "?type=2&page=1&limit=100"; no further page
// is requested.
bool fetchResourceList(int type, QString *out)
{
    return getEndpoint(webUrl(QStringLiteral("/api/resource_list.php?type=%1&page=%2&limit=%3").arg(type).arg(1).arg(100)),
                       out);
}

bool fetchResourceById(int id, QString *out)
{
    return getEndpoint(webUrl(QStringLiteral("/api/resource_list.php?type=1&id=%1").arg(id)), out);
}

bool uploadGrowUpData(const QString &text, QString *out)
{
    return postEndpoint(webUrl(QStringLiteral("/growup/index.php")), query({{"v", text}}), out);
}

bool sendFeedback(const QString &contact, const QString &content, QString *out)
{
    return postEndpoint(webUrl(QStringLiteral("/system/feedback.php")),
                        query({{"type", QStringLiteral("1")}, {"content", content}, {"contact", contact}}), out);
}

bool fetchShareContent(QString *out)
{
    return postEndpoint(webUrl(QStringLiteral("/share_2/shareapi.php")), QString(QLatin1String("")), out);
}

bool requestRegSendCode(const QString &mobile, const QString &country, const QString &type, QString *out)
{
    return getEndpoint(regSendCodeUrl(mobile, country, type), out);
}

bool requestVerifyCode(const QString &mobile, const QString &code, QString *out)
{
    return getEndpoint(verifyCodeUrl(mobile, code), out);
}

bool requestRegister(const QString &mobile, const QString &passwd, const QString &country, const QString &deviceId,
                     bool allowed, QString *out)
{
    return getEndpoint(registerUrl(mobile, passwd, country, deviceId, allowed), out);
}

bool requestLoginSendCode(const QString &mobile, const QString &country, const QString &type, QString *out)
{
    // One attempt only: no token renewal, no resend, no fallback host.
    QString reply;
    const int result = apiGetCached(loginSendCodeUrl(mobile, country, type), &reply);
    if (out)
        *out = reply;
    // The result is compared with kWebApiSuccess and not just tested for non-zero, since
    // kWebApiTokenExpired is 2 and would pass as true.
    return result == kWebApiSuccess && isApiReplySuccess(reply);
}

bool requestSetPassword(const QString &mobile, const QString &country, const QString &passwd, const QString &code,
                        QString *out)
{
    return getEndpoint(setPasswordUrl(mobile, country, passwd, code), out);
}

bool matchFriends(QString *bodyInReplyOut)
{
    // The body is copied out before the request, because the same string receives the reply. After
    // the call the body is gone, so a caller that wants to send again must fill it in anew.
    const QString body = bodyInReplyOut ? *bodyInReplyOut : QString();
    return postEndpoint(webUrl(QStringLiteral("/contacts/matchfriends.php")), body, bodyInReplyOut);
}

QString matchFriendsBody(const QVariantMap &uploadMap)
{
    // Kept in bytes from the JSON text to the encoded field: a whole book's upload runs to megabytes, and
    // each trip through UTF-16 and back cost as much as writing the JSON.
    QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(uploadMap)).toJson(QJsonDocument::Compact);
    json.replace("\\\\u", "\\u");
    QString body = QStringLiteral("contacts=");
    // Base64 may contain "+", "/" and "=", which have meanings of their own in a form body; they
    // go out as "%2B", "%2F" and "%3D".
    body += QLatin1String(json.toBase64().toPercentEncoding());
    body += QLatin1String("&isonline=") + enc(onlineFlagText());
    return body;
}

// True says that the reply is valid, not that "errno" is 0; the caller still has to read "errno"
// from `out`.
bool fetchOnlineFriends(QString *out)
{
    QString reply;
    apiGetWithRetryAndFallback(webUrl(QStringLiteral("/contacts/getfriendsonline.php")), &reply);
    if (out)
        *out = reply;
    return isApiResponseValid(reply);
}

bool fetchFriends(QString *out)
{
    const int count = WebApiHooks::instance().friendCount();
    const QString isOnline = onlineFlagText();
    QString reply;
    // The encoded flag is filled in last: it may contain "%" followed by digits, which a later
    // arg() would take for a place marker. As in fetchOnlineFriends(), the result does not cover
    // "errno".
    apiGetWithRetryAndFallback(
        webUrl(QStringLiteral("/contacts/getfriends.php?count=%1&isonline=%2").arg(count).arg(enc(isOnline))),
        &reply);
    if (out)
        *out = reply;
    return isApiResponseValid(reply);
}

bool setMatchAllowed(bool allow, QString *out)
{
    return getEndpoint(webUrl(QStringLiteral("/contacts/matchallowed.php?&allow=%1").arg(allow ? 1 : 0)), out);
}

bool modifyPassword(const QString &oldPassword, const QString &newPassword, QString *out)
{
    return postEndpoint(webUrl(QStringLiteral("/user/mod_password.php")),
                        query({{"password", oldPassword}, {"newpwd", newPassword}}), out);
}

bool deleteFriend(const QString &userId, QString *out)
{
    return getAnswered(webUrl(QStringLiteral("/contacts/delfriends.php?") + query({{"userid", userId}})), out);
}

bool checkMobile(const QString &mobile, QString *out)
{
    return getAnswered(webUrl(QStringLiteral("/user/checkmobile.php?") + query({{"mobile", mobile}})), out);
}

// Tries only the host the caller picked; asking the other one takes a second call. User id and
// token are sent only to the fallback host.
bool fetchGkConfig(bool useFallbackHost, bool serverMode, QString *out)
{
    QString url;
    if (useFallbackHost) {
        const auto *store = UserInfoManager::sharedInstance();
        // A null id or token is replaced first, since the encoder would write it as the text
        // "(null)".
        const QString credentials =
            query({{"userid", store->getLoginUserId().isNull() ? QString(QLatin1String("")) : store->getLoginUserId()},
                   {"token", store->getLoginToken().isNull() ? QString(QLatin1String("")) : store->getLoginToken()}});
        // The fallback host spells the mode "sever".
        url = fallbackBaseUrl() + (serverMode ? QStringLiteral("/system/gkconfig.php?mode=sever&")
                                              : QStringLiteral("/system/gkconfig.php?"))
              + credentials;
    } else {
        url = configBaseUrl() + QStringLiteral("/system/gkconfig.php")
              + (serverMode ? QStringLiteral("?mode=server") : QString());
    }
    const QString reply = apiGetRequest(url, kPlainGetSeconds);
    if (out)
        *out = reply;
    if (!isApiReplySuccess(reply))
        return false;

    // The success check has already shown that the reply is an object. Each setting is stored only
    // if its member is present, so a missing one leaves the stored value alone; a number that
    // cannot be read is stored as 0.
    const QVariantMap config = parseApiReply(reply).value_or(QVariantMap());
    auto *store = UserInfoManager::sharedInstance();
    if (config.contains(QStringLiteral("showme")))
        store->setShowMeFlag(config.value(QStringLiteral("showme")).toInt());
    if (config.contains(QStringLiteral("smscounts")))
        store->setSmsVerificationCodeCount(config.value(QStringLiteral("smscounts")).toInt());
    if (config.contains(QStringLiteral("sd_url")))
        store->setSDVideoUrl(config.value(QStringLiteral("sd_url")).toString());
    if (config.contains(QStringLiteral("hd_url")))
        store->setHDVideoUrl(config.value(QStringLiteral("hd_url")).toString());
    if (config.contains(QStringLiteral("qqgroup")))
        store->setQQGroup(config.value(QStringLiteral("qqgroup")).toString());
    // Also reached when the reply held none of these members.
    return true;
}
