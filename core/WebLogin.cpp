// The web login: obtains the user id and token that every later web request carries.
#include <QStringList>

#include <mutex>

#include "core/CommonHelpers.h"
#include "core/DeploymentConfig.h"
#include "core/MyLog.h"
#include "core/SessionHooks.h"
#include "core/StringAdditions.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiHooks.h"
#include "platform/DeviceIdentity.h"

namespace {

constexpr int kLoginSeconds = 15;

// A contacts flag of the login reply; missing or empty gives the default.
int contactsFlag(const QVariantMap &contacts, const QString &name, int fallback)
{
    const QVariant v = contacts.value(name);
    if (!v.isValid() || v.isNull() || v.toString().isEmpty())
        return fallback;
    return v.toInt();
}

QString loginUrl()
{
    const auto *store = UserInfoManager::sharedInstance();
    const QString userName = store->getUserName();
    const QString password = store->getPassword();
    const QString country = store->getCountryCode();
    const QString pushToken = store->getPushToken();
    const QString udid = platform::DeviceIdentity::identifier();
    const QString mac = mac_address_string();

    // The store keeps only the login digest, which is exactly what travels as "passwd".
    const QString passwd = password.isNull()
                               ? StringAdditions::md5StringWithKey(password, DeploymentConfig::cipherKey())
                               : login_password_digest(password);
    const QString pwd = StringAdditions::md5WithItemArray({userName, country, passwd, udid, mac, mac, mac, pushToken},
                                                          DeploymentConfig::loginSignKey());
    const QString query =
        QStringLiteral("mobile=%1&country=%2&passwd=%3&pwd=%4&udid=%5&imei=%6&imsi=%7&token=%8&mac=%9")
            .arg(percent_encode_value(userName), percent_encode_value(country), percent_encode_value(passwd),
                 percent_encode_value(pwd), percent_encode_value(udid), percent_encode_value(mac),
                 percent_encode_value(mac), percent_encode_value(pushToken), percent_encode_value(mac));
    return QStringLiteral("%1/user/login.php?%2").arg(webBaseUrl(), query);
}

void storeSignIn(const QVariantMap &reply)
{
    auto *store = UserInfoManager::sharedInstance();
    const QVariantMap contacts = reply.value(QStringLiteral("contacts")).toMap();
    WebApiHooks::instance().takeSipServerList(reply);
    store->setLoginUserId(reply.value(QStringLiteral("userid")).toString());
    store->setLoginToken(reply.value(QStringLiteral("token")).toString());
    store->setUploadAddressBookStatus(contactsFlag(contacts, QStringLiteral("allowed"), 1));
    store->setAllUploadStatus(contactsFlag(contacts, QStringLiteral("allupload"), 0));
}

} // namespace

bool webLogin(QVariantMap *outReply)
{
    const QString text = apiGetWithFallbackHost(loginUrl(), kLoginSeconds);
    if (!isApiResponseValid(text)) {
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("webLogin: no valid reply"));
        return false;
    }
    const QVariantMap reply = parseApiReply(text).value_or(QVariantMap());
    const int code = reply.value(QStringLiteral("errno"), 500).toInt();
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("webLogin: errno %1").arg(code));

    if (code == 0 && !reply.isEmpty()) {
        storeSignIn(reply);
        if (outReply)
            *outReply = reply;
        return true;
    }
    if (code == 403 && !outReply) {
        // The stored password no longer works: sign out and send the user to the login screen.
        SessionHooks::instance().sipLogout();
        WebApiHooks::instance().presentLoginController(UserInfoManager::sharedInstance()->getUserName());
        return false;
    }
    if (outReply)
        *outReply = reply;
    return false;
}

bool renewExpiredToken(const QString &refusedToken)
{
    // Each sign-in issues a new token and retires the one before. Requests refused together would each
    // sign in and retire the tokens the others were just given, over and over on a slow machine: they
    // take turns, and the later ones use the token the first one brought.
    static std::mutex renewing;
    std::lock_guard lock(renewing);
    const QString stored = UserInfoManager::sharedInstance()->getLoginToken();
    if (!stored.isEmpty() && stored != refusedToken)
        return true;
    return webLogin(nullptr);
}
