#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <map>

#include "service/ApiRequest.h"
#include "service/ServiceDatabase.h"
#include "service/ServiceFiles.h"
#include "service/SharePages.h"

// The web API of the service: one handler per endpoint, answering in the replies' JSON forms. Signed
// endpoints check their "pwd" signature; endpoints of a signed-in user check "X-API-USERID" and
// "X-API-TOKEN" and answer status 489 when the token is not the user's current one.
class WebApiRoutes
{
public:
    struct SipServer
    {
        QString host;
        int port = 0;
    };

    // What the web side asks of the SIP side; an empty member answers "able" and pushes nothing.
    struct SipSide
    {
        std::function<bool(const QString &user)> groupCapable;
        std::function<bool(const QString &user, const QJsonObject &command)> push;
        // Stops the conference room of a meet call from calling the user in.
        std::function<void(const QString &meetCallId, const QString &user)> stopRoomInvitation;
        // Whether the SIP side routes this two-party call (by its Call-ID) with the user as a party,
        // and whether this room holds the user (in it or still ringing him).
        std::function<bool(const QString &user, const QString &callId)> routesCall;
        std::function<bool(const QString &user, const QString &roomId)> roomHolds;
    };

    explicit WebApiRoutes(ServiceDatabase &db);
    void setSmsLog(std::function<void(const QString &line)> log) { m_smsLog = std::move(log); }
    void setSipSide(const SipSide &side) { m_sip = side; }
    const SipSide &sipSide() const { return m_sip; }
    // The upgrade the configuration document announces (0: none), for tests and scripts.
    void setUpgradeOffer(int upgrade, const QString &downloadUrl, const QString &content)
    {
        m_upgrade = upgrade;
        m_upgradeUrl = downloadUrl;
        m_upgradeContent = content;
    }
    // The newest keytone and theme ids the configuration announces (0: none), and the QQ group.
    void setNewResources(int newMusic, int newTheme)
    {
        m_newMusic = newMusic;
        m_newTheme = newTheme;
    }
    void setQQGroup(const QString &group) { m_qqGroup = group; }
    // Whether the resource lists also offer the packs made to be refused (an entry that climbs out of
    // its folder, a file that is no zip, a stated md5 that lies): tests of the refusals turn them on,
    // the catalogue a user sees holds none of them.
    void setHostilePacksListed(bool listed) { m_hostilePacks = listed; }

    // The fallback listener's base URL, announced as "secondip" by the configuration document.
    void setFallbackUrl(const QString &url) { m_fallbackUrl = url; }
    static constexpr int kDefaultHoldingTime = 60;
    // The longest Call-ID or room id a call check takes (the SIP side's own bound is larger; ids the
    // apps make are far shorter).
    static constexpr qsizetype kMaxCallIdChars = 512;
    void setHoldingTime(int seconds) { m_holdingTime = seconds; }
    void setSipServers(const QList<SipServer> &servers) { m_sipServers = servers; }
    // Where uploaded avatars are kept, and the base URL their addresses start with.
    void setFiles(const ServiceFiles *files, const QString &baseUrl)
    {
        m_files = files;
        m_baseUrl = baseUrl;
    }

    // Whether the user has a live SIP binding (the SIP side installs it; unset: nobody is online).
    void setOnlineLookup(std::function<bool(const QString &userId)> lookup) { m_online = std::move(lookup); }

    bool handles(const QString &path) const { return m_routes.count(path) != 0; }
    ApiReply handle(const ApiRequest &request);

    using Handler = std::function<ApiReply(const ApiRequest &)>;
    // Routes kept beside this class (the group endpoints) join the table here.
    void addRoute(const QString &path, Handler handler) { m_routes[path] = std::move(handler); }
    // Runs the body for the request's signed-in user; status 489 when the token is not current.
    ApiReply withUser(
        const ApiRequest &r, const std::function<ApiReply(const ServiceDatabase::User &)> &body);

private:
    // Issues a code for the number and tells it to the SMS log.
    void sendCode(const QString &mobile);
    ApiReply login(const ApiRequest &r);
    ApiReply sipServers(const ApiRequest &r);
    ApiReply gkConfig(const ApiRequest &r);
    ApiReply upgradeInfo(const ApiRequest &r);
    QJsonObject upgradeOffer() const;
    // A plain page of the service's site (the video guides, the mobile site).
    static ApiReply servicePage(const QString &heading);
    ApiReply resourceList(const ApiRequest &r);
    ApiReply regSendCode(const ApiRequest &r);
    ApiReply verify(const ApiRequest &r);
    ApiReply registerUser(const ApiRequest &r);
    ApiReply loginSendCode(const ApiRequest &r);
    ApiReply setPassword(const ApiRequest &r);
    ApiReply modPassword(const ApiRequest &r);
    ApiReply matchFriends(const ApiRequest &r);
    ApiReply getFriends(const ApiRequest &r);
    // One element of a friend list: the friend's profile as the user sees it.
    QJsonObject friendElement(const QString &userId, const ServiceDatabase::User &friendUser);
    ApiReply setAvatar(const ApiRequest &r);
    ApiReply getUserInfo(const ApiRequest &r);
    ApiReply modUserInfo(const ApiRequest &r);
    ApiReply delFriends(const ApiRequest &r);
    ApiReply checkMobile(const ApiRequest &r);
    ApiReply growUp(const ApiRequest &r);
    // The growth-level web page; the user is named in the query, as a browser page cannot send headers.
    ApiReply growUpgradePage(const ApiRequest &r);
    ApiReply userVersion(const ApiRequest &r);
    ApiReply callExists(const ApiRequest &r);

    QJsonArray serverArray() const;

    ServiceDatabase &m_db;
    std::function<void(const QString &line)> m_smsLog;
    SharePages m_sharePages { m_db };
    QString m_fallbackUrl;
    int m_holdingTime = kDefaultHoldingTime;
    const ServiceFiles *m_files = nullptr;
    QString m_baseUrl;
    QList<SipServer> m_sipServers;
    SipSide m_sip;
    int m_upgrade = 0;
    QString m_upgradeUrl;
    QString m_upgradeContent;
    int m_newMusic = 0;
    bool m_hostilePacks = false;
    int m_newTheme = 0;
    QString m_qqGroup = QStringLiteral("100000001");
    std::function<bool(const QString &)> m_online;
    std::map<QString, Handler> m_routes;
};

// {"errno": code, "content": content} plus the given members.
QByteArray api_reply_json(int code, const QString &content, const QJsonObject &members = {});
