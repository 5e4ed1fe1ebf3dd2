#pragma once

#include <QByteArray>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace platform {

// Stands in for the chat apps' sharing services (WeChat, QQ, Weibo), which a desktop does not reach: a
// share is recorded (one JSON line in Caches/shares.jsonl, the last ones in memory) and reported as not
// delivered, and no chat client counts as installed. StandInShareService plays installed clients, for
// tests and for trying the share screens by hand.
class ShareService
{
public:
    enum class Client { WeChat, QQ, Weibo };
    // Where a web page is shared: a chat or the moments feed.
    enum class Scene { Session = 0, Timeline = 1 };
    struct WebPage
    {
        QString appId;
        Scene scene = Scene::Timeline;
        QString title;
        QString description;
        QString thumbnail;
        QString url;
    };
    // A link message for QQ: the preview travels as image bytes.
    struct News
    {
        QString title;
        QString description;
        QString url;
        QByteArray preview;
    };
    // QQ's immediate answer to a send.
    enum QQResult {
        QQSent = 0,
        QQNotInstalled = 1,
        QQApiNotSupported = 2,
        QQMessageTypeInvalid = 3,
        QQMessageContentNull = 4,
        QQMessageContentInvalid = 5,
        QQAppNotRegistered = 6,
        QQSendFailed = -1,
    };

    virtual ~ShareService() = default;
    // The WeChat client (kept for the callers that only know that one).
    virtual bool isClientInstalled() const;
    virtual bool isInstalled(Client client) const;
    // Where the client can be installed from; opened by the system.
    static QString installUrl(Client client);
    // WeChat wants the app id registered before each send; the last one registered is kept.
    virtual void registerApp(const QString &appId);
    QString registeredAppId() const;

    // True when the client took the message.
    virtual bool sendWebPage(const WebPage &page);
    virtual int sendQQNews(const News &news);
    virtual bool sendWeiboMessage(const QString &text, const WebPage &page);

    // "<kind> <title> <url>" of each share asked for, newest last (kind: session, timeline, qq, weibo).
    QStringList recorded() const;

    // Where the clients' answers arrive, as the links they open the app with (the app delegate's
    // open-URL path). Answers run on the GUI thread, after the send has returned.
    using OpenUrlHandler = std::function<bool(const QUrl &url)>;
    static void setOpenUrlHandler(OpenUrlHandler handler);

    static ShareService *instance();
    // Installs a service for the process (tests); nullptr restores the desktop one.
    static void setInstance(ShareService *service);

protected:
    void record(const QString &kind, const QString &appId, const QString &title, const QString &description,
        const QString &url);
    void record(const WebPage &page);
    // Queues an answer link to the open-URL handler.
    static void answer(const QUrl &url);

private:
    mutable QMutex m_mutex;
    QStringList m_recent;
    QString m_appId;
};

// Installed clients that take every message and answer it as the real ones do: WeChat and Weibo through
// the open-URL path, QQ with an immediate code (and, when sent, an answer link too).
class StandInShareService : public ShareService
{
public:
    explicit StandInShareService(QSet<Client> installed = { Client::WeChat, Client::QQ, Client::Weibo })
        : m_installed(std::move(installed))
    {
    }

    bool isClientInstalled() const override { return isInstalled(Client::WeChat); }
    bool isInstalled(Client client) const override { return m_installed.contains(client); }
    void setInstalled(Client client, bool installed);
    // The code the next QQ sends answer with (QQSent unless told otherwise).
    void setQQResult(int code) { m_qqResult = code; }
    // The error code WeChat answers with (0: sent).
    void setWeChatErrorCode(int code) { m_wxErrorCode = code; }

    bool sendWebPage(const WebPage &page) override;
    int sendQQNews(const News &news) override;
    bool sendWeiboMessage(const QString &text, const WebPage &page) override;

private:
    QSet<Client> m_installed;
    int m_qqResult = QQSent;
    int m_wxErrorCode = 0;
};

} // namespace platform
