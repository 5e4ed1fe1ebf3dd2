#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include "service/ApiRequest.h"
#include "service/ServiceDatabase.h"

// The service's help and share web pages. The share pages are for a signed-in web session: without
// one they send the browser to the web login, which checks the app's signature and the account's login
// digest, opens a session (a cookie) and sends the browser back to the page it came from.
class SharePages
{
public:
    explicit SharePages(ServiceDatabase &db)
        : m_db(db)
    {
    }

    ApiReply help(const ApiRequest &r) const;
    // "?t=4" (Sina Weibo) or "?t=5" (Tencent Weibo): the share links of the app.
    ApiReply share(const ApiRequest &r);
    // The share settings; its "ui://close" link ends it. The user id and token of the query open it too.
    ApiReply setWeibo(const ApiRequest &r);
    ApiReply webLogin(const ApiRequest &r);

    static constexpr const char *kCookie = "vxweb";

private:
    // The user of the request's web session; empty when it has none.
    QString sessionUser(const ApiRequest &r) const;
    static ApiReply toWebLogin(const QString &query);

    ServiceDatabase &m_db;
    mutable QMutex m_mutex;
    QHash<QString, QString> m_sessions; // session id -> user id
};
