/*
 * Builds small HTML pages and redirects for web sessions kept in memory. share and setWeibo look
 * the cookie up through sessionUser and, finding no user, answer with the redirect of toWebLogin.
 * webLogin then checks the signed query, stores a random session id under the lock and redirects
 * to the address backTo picks. The goto and t values carry the wanted page through that round
 * trip. The sessions go with the object, after which browsers have to log in again.
 */
#include "service/SharePages.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>

#include "core/DeploymentConfig.h"
#include "core/StringAdditions.h"

namespace {

const QByteArray kHtml = QByteArrayLiteral("text/html; charset=utf-8");
constexpr int kMaxSessions = 1000;

ApiReply page(int status, const QString &title, const QString &body)
{
    // The two-argument arg fills its markers in one pass, so percent signs in body, such as the
    // "%85" of an encoded link, are not taken for markers. Only the title is escaped here: body
    // must arrive as finished HTML.
    const QString html
        = QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                         "<title>%1</title><style>"
                         "body{font-family:sans-serif;font-size:15px;margin:0;background:#f4f3ef;color:#333}"
                         "h1{font-size:17px;margin:14px 12px}"
                         "a.row{display:block;background:#fff;border-bottom:1px solid #ddd;"
                         "padding:12px;color:#2b6cb0;text-decoration:none}"
                         "p{margin:10px 12px}</style></head><body><h1>%1</h1>%2</body></html>")
              .arg(title.toHtmlEscaped(), body);
    return { status, html.toUtf8(), kHtml };
}

QString enc(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString row(const QString &href, const QString &text)
{
    return QStringLiteral("<a class=\"row\" href=\"%1\">%2</a>")
        .arg(href.toHtmlEscaped(), text.toHtmlEscaped());
}

QString newSessionId()
{
    QString id;
    // Four 64-bit draws from the system generator make 256 random bits. The hex is not
    // zero-padded, so the length varies, up to 64 characters.
    for (int i = 0; i < 4; ++i)
        id += QString::number(QRandomGenerator::system()->generate64(), 16);
    return id;
}

// What the web login may send the browser back to: the share pages only, never an address of the query.
QString backTo(const ApiRequest &r)
{
    if (r.params.value(QStringLiteral("goto")) == u"setweibo")
        return QStringLiteral("/share_2/setweibo.php");
    // Any value other than "5", a missing one included, becomes "4", so no text of the query is
    // copied into the Location header.
    const QString t = r.params.value(QStringLiteral("t")) == u"5" ? QStringLiteral("5") : QStringLiteral("4");
    return QStringLiteral("/share_2/share.php?t=") + t;
}

} // namespace

ApiReply SharePages::help(const ApiRequest &) const
{
    QFile file(QStringLiteral(":/pages/help.html"));
    if (!file.open(QIODevice::ReadOnly))
        return { 500, QByteArray(), kHtml };
    return { 200, file.readAll(), kHtml };
}

QString SharePages::sessionUser(const ApiRequest &r) const
{
    // The "=" belongs to the prefix, so a cookie whose name merely starts with kCookie does not
    // match. The first match decides, and an unknown session id gives an empty text, the same as
    // no cookie.
    const QString prefix = QLatin1String(kCookie) + u'=';
    for (const QString &part : r.cookie.split(u';')) {
        const QString item = part.trimmed();
        if (item.startsWith(prefix)) {
            QMutexLocker lock(&m_mutex);
            return m_sessions.value(item.mid(prefix.size()));
        }
    }
    return QString();
}

ApiReply SharePages::toWebLogin(const QString &query)
{
    ApiReply reply = page(302, QStringLiteral("登录"), QStringLiteral("<p>正在登录…</p>"));
    reply.headers.append({ QByteArrayLiteral("Location"), ("/general/weblogin.php?" + query).toUtf8() });
    return reply;
}

ApiReply SharePages::share(const ApiRequest &r)
{
    const QString t = r.params.value(QStringLiteral("t")) == u"5" ? QStringLiteral("5") : QStringLiteral("4");
    if (sessionUser(r).isEmpty())
        return toWebLogin(QStringLiteral("goto=share&t=") + t);
    const QString name = t == u"5" ? QStringLiteral("腾讯微博") : QStringLiteral("新浪微博");
    const QString site = QStringLiteral("http://m.voxlin.example/");
    // The texts are percent-encoded first and then set in with one arg call. Chained calls could
    // take pieces such as "%85" of an earlier value for markers.
    const QString weixin
        = QStringLiteral("ui://share_weixin?title=%1&sns_body=%2&body=%3&url=%4")
              .arg(enc(QStringLiteral("免费电话，就用Voxlin")), enc(QStringLiteral("我在用Voxlin打免费电话")),
                  enc(QStringLiteral("Voxlin：好友之间免费通话")), enc(site));
    const QString qq = QStringLiteral("ui://share_qq?title=%1&body=%2&url=%3")
                           .arg(enc(QStringLiteral("Voxlin免费电话")),
                               enc(QStringLiteral("一起用Voxlin打免费电话吧")), enc(site));
    const QString sms = QStringLiteral("ui://share_sms?smsmsg=%1&shorturl=%2")
                            .arg(enc(QStringLiteral("我在用Voxlin打免费电话，你也来试试")), enc(site));
    const QString other = t == u"5" ? QStringLiteral("4") : QStringLiteral("5");
    QString body = QStringLiteral("<p>把Voxlin分享到%1，或者用下面的方式告诉朋友。</p>").arg(name);
    body += row(weixin, QStringLiteral("分享到微信"));
    body += row(qq, QStringLiteral("分享到QQ"));
    body += row(sms, QStringLiteral("短信邀请好友"));
    // With t "5" the link carries "t=4&from=qq", with "4" it carries "t=5&from=sina": it leads to
    // the other page and names the one it came from.
    body += row(QStringLiteral("/share_2/share.php?t=%1&from=%2").arg(other, t == u"5" ? u"qq" : u"sina"),
        QStringLiteral("换一个微博分享"));
    body += row(QStringLiteral("webview://http//") + r.host + QStringLiteral("/help/index.html"),
        QStringLiteral("帮助"));
    body += row(QStringLiteral("goto://") + site, QStringLiteral("访问Voxlin手机网站"));
    return page(200, name + QStringLiteral("分享"), body);
}

ApiReply SharePages::setWeibo(const ApiRequest &r)
{
    QString user = sessionUser(r);
    if (user.isEmpty()) {
        const auto byToken = m_db.userById(r.params.value(QStringLiteral("userid")));
        // An account without a token must not pass here: a missing token parameter would equal its
        // empty token.
        if (byToken && !byToken->token.isEmpty() && byToken->token == r.params.value(QStringLiteral("token")))
            user = byToken->userId;
    }
    if (user.isEmpty())
        return toWebLogin(QStringLiteral("goto=setweibo"));
    QString body = QStringLiteral("<p>已绑定的微博账号会在分享时使用。</p>");
    body += row(QStringLiteral("ui://close"), QStringLiteral("完成"));
    return page(200, QStringLiteral("分享设置"), body);
}

ApiReply SharePages::webLogin(const ApiRequest &r)
{
    QStringList items;
    // The order of the names is part of the signature: here imsi comes before mac, in
    // WebApiRoutes::login it comes after.
    for (const char *name : { "mobile", "country", "passwd", "udid", "imei", "imsi", "mac", "token" })
        items.append(r.params.value(QLatin1String(name)));
    const bool signedOk = StringAdditions::md5WithItemArray(items, DeploymentConfig::loginSignKey())
        == r.params.value(QStringLiteral("pwd"));
    // A bad signature skips the lookup, and each refusal gives the same page, so the answer does
    // not tell an unknown number from a wrong digest.
    const auto user = signedOk ? m_db.userByMobile(r.params.value(QStringLiteral("mobile"))) : std::nullopt;
    if (!user || user->loginDigest != r.params.value(QStringLiteral("passwd")))
        return page(403, QStringLiteral("登录失败"), QStringLiteral("<p>签名错误</p>"));
    const QString claimed = r.params.value(QStringLiteral("userid"));
    if (!claimed.isEmpty() && claimed != user->userId)
        return page(403, QStringLiteral("登录失败"), QStringLiteral("<p>签名错误</p>"));
    const QString sid = newSessionId();
    {
        QMutexLocker lock(&m_mutex);
        // The bound is kept by dropping all sessions: the login that finds 1000 of them clears the
        // table and is stored alone, and the other browsers must log in again.
        if (m_sessions.size() >= kMaxSessions)
            m_sessions.clear();
        m_sessions.insert(sid, user->userId);
    }
    ApiReply reply = page(302, QStringLiteral("登录"), QStringLiteral("<p>登录成功</p>"));
    reply.headers.append({ QByteArrayLiteral("Set-Cookie"),
        (QLatin1String(kCookie) + u'=' + sid + QStringLiteral("; Path=/; HttpOnly")).toUtf8() });
    reply.headers.append({ QByteArrayLiteral("Location"), backTo(r).toUtf8() });
    return reply;
}
