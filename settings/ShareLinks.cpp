/*
 * String rules behind the share web pages: mending and classifying link texts, building addresses
 * that carry the login, and deciding how far a back step goes. The functions keep no account or
 * page state of their own; account values are read from UserInfoManager at the time of the call
 * and the page stack belongs to the caller. A tapped link is sorted by linkKind, then unwrapped by
 * linkTarget or recorded by stackPhpPage, and the back counts later read that same stack, newest
 * entry first.
 */
#include "settings/ShareLinks.h"

#include <QUrl>

#include "core/CommonHelpers.h"
#include "core/DeploymentConfig.h"
#include "core/StringAdditions.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "platform/DeviceIdentity.h"

namespace ShareLinks {

QString replaceUrlHttp(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("");
    QString out = text;
    if (out.startsWith(u"http//"))
        out.replace(QStringLiteral("http//"), QStringLiteral("http://"));
    if (out.startsWith(u"https//"))
        out.replace(QStringLiteral("https//"), QStringLiteral("https://"));
    return out;
}

QString webLoginAddress()
{
    return webBaseUrl() + QStringLiteral("/general/weblogin.php");
}

bool isWebLoginAddress(const QString &address)
{
    const QString login = webLoginAddress();
    if (!address.startsWith(login, Qt::CaseInsensitive))
        return false;
    // The page itself, not a longer path that merely begins with its name.
    const QString rest = address.mid(login.size());
    return rest.isEmpty() || rest.startsWith(u'?') || rest.startsWith(u'#');
}

QString signedWebLoginUrl(const QString &intercepted, bool withUserId)
{
    if (!isWebLoginAddress(intercepted))
        return QString();
    const auto *store = UserInfoManager::sharedInstance();
    const QString udid = platform::DeviceIdentity::identifier();
    const QString mac = mac_address_string();
    const QString token = store->getPushToken();
    const QString mobile = store->getUserName();
    const QString country = store->getCountryCode();
    // The store keeps only the login digest, which is what the web login takes as "passwd".
    const QString passwd = login_password_digest(store->getPassword());
    // The signature covers the raw values in this fixed order, with the mac three times;
    // percent-encoding applies only to the copies put in the query.
    const QString pwd = StringAdditions::md5WithItemArray(
        { mobile, country, passwd, udid, mac, mac, mac, token }, DeploymentConfig::loginSignKey());
    const auto e = [](const QString &v) { return percent_encode_value(v); };
    // One arg call fills all nine places in a single pass, so a "%20" inside an encoded value is
    // not taken for a place marker, as chained calls could do.
    QString query = QStringLiteral("?udid=%1&imei=%2&imsi=%3&token=%4&mac=%5&platform=iphone&version=%6"
                                   "&mobile=%7&passwd=%8&country=%9")
                        .arg(e(udid), e(mac), e(mac), e(token), e(mac),
                            e(platform::DeviceIdentity::bundleVersion()), e(mobile), e(passwd), e(country));
    query += QStringLiteral("&pwd=") + e(pwd) + u'&';
    if (withUserId)
        query += QStringLiteral("userid=") + e(store->getLoginUserId()) + u'&';
    // The intercepted "?" is dropped because the signed query already ends in "&": without a user
    // id, "?next=a" ends up as "&pwd=...&next=a".
    const int mark = intercepted.indexOf(u'?');
    const QString interceptedQuery = mark < 0 ? QString() : intercepted.mid(mark + 1);
    return webLoginAddress() + query + interceptedQuery;
}

QString tokenUrl(const QString &page)
{
    const auto *store = UserInfoManager::sharedInstance();
    const QUrl url(page);
    const auto sameHost = [&url](const QString &base) {
        const QUrl b(base);
        return !base.isEmpty() && url.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
            && url.host().compare(b.host(), Qt::CaseInsensitive) == 0 && url.port() == b.port();
    };
    const bool own = sameHost(webBaseUrl()) || sameHost(configBaseUrl()) || sameHost(fallbackBaseUrl());
    const QString userId = own ? percent_encode_value(store->getLoginUserId()) : QString();
    const QString token = own ? percent_encode_value(store->getLoginToken()) : QString();
    return page
        + QStringLiteral("?userid=%1&token=%2&version=%3&platform=iphone&linkid=")
              .arg(userId, token, percent_encode_value(platform::DeviceIdentity::bundleVersion()));
}

Link linkKind(const QString &address)
{
    static const std::pair<const char *, Link> kinds[] = {
        { "ui://share_weixin", Link::ShareWeixin },
        { "ui://share_sms", Link::ShareSms },
        { "ui://share_qq", Link::ShareQQ },
        { "webview://", Link::WebView },
        { "goto://", Link::GoTo },
        { "php?", Link::PhpPage },
    };
    for (const auto &[text, kind] : kinds)
        if (address.contains(QLatin1String(text), Qt::CaseInsensitive))
            return kind;
    return Link::Other;
}

QString linkTarget(const QString &address, const QString &prefix)
{
    const int at = address.indexOf(prefix, 0, Qt::CaseInsensitive);
    return replaceUrlHttp(at < 0 ? QString() : address.mid(at + prefix.size()));
}

void stackPhpPage(QStringList &stack, const QString &address)
{
    if (stack.isEmpty())
        return;
    const int at = address.indexOf(QStringLiteral("php?"), 0, Qt::CaseInsensitive);
    if (at >= 0 && stack.first().left(at) == address.left(at))
        return;
    stack.prepend(address);
}

int backDropCount(const QStringList &stack)
{
    const int n = int(stack.size());
    if (n < 2)
        return 0;
    if (n < 3 || !stack.first().contains(QStringLiteral("qq"), Qt::CaseInsensitive))
        return 1;
    // Half of the n - 1 entries above the first page, rounded up, plus one: 3 entries give 1 + 1 =
    // 2, 6 give 3 + 1 = 4, 10 give 5 + 1 = 6.
    int dropped = 1;
    while (2 * dropped < n - 1)
        ++dropped;
    ++dropped;
    return std::min(dropped, n - 1);
}

int popBackDropCount(const QStringList &stack)
{
    const int n = int(stack.size());
    if (n < 2)
        return 0;
    const QString host = QUrl(stack.first()).host().toLower();
    const bool tencentWeibo = host == u"t.qq.com" || host.endsWith(QStringLiteral(".t.qq.com"));
    // On the Weibo site 2 entries drop 1, 3 drop 2, and 4 or more drop 3.
    return tencentWeibo ? std::min(3, n - 1) : 1;
}

QString headTitle(const QString &address)
{
    // Every piece naming a title is taken in turn: the last one stands.
    static const QString kKey = QStringLiteral("head_title");
    QString title;
    for (const QString &piece : address.split(u'&')) {
        const int at = piece.indexOf(kKey);
        if (at < 0)
            continue;
        const QString value = piece.mid(at + kKey.size() + 1);
        if (!value.isEmpty())
            title = QUrl::fromPercentEncoding(value.toUtf8());
    }
    return title;
}

} // namespace ShareLinks
