#include "platform/ShareService.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

#include "platform/Dispatch.h"
#include "platform/Paths.h"

namespace platform {

namespace {
constexpr int kRecentShares = 50;
std::atomic<ShareService *> g_shareService { nullptr };

// Built on first use, so setting a handler does not depend on the order in which static objects
// are constructed.
ShareService::OpenUrlHandler &openUrlHandler()
{
    static ShareService::OpenUrlHandler handler;
    return handler;
}
} // namespace

ShareService *ShareService::instance()
{
    static ShareService desktop;
    ShareService *installed = g_shareService.load();
    return installed ? installed : &desktop;
}

void ShareService::setInstance(ShareService *service)
{
    // The pointer is only stored, not owned: whoever installs a service keeps it alive until
    // another one or nullptr takes its place.
    g_shareService.store(service);
}

void ShareService::setOpenUrlHandler(OpenUrlHandler handler)
{
    openUrlHandler() = std::move(handler);
}

void ShareService::answer(const QUrl &url)
{
    dispatch_main_async([url] {
        // The handler is looked up when the queued task runs, not when the link is queued; with
        // none set, the link is dropped.
        if (const auto &handler = openUrlHandler())
            handler(url);
    });
}

bool ShareService::isClientInstalled() const
{
    return false;
}

bool ShareService::isInstalled(Client client) const
{
    return client == Client::WeChat && isClientInstalled();
}

QString ShareService::installUrl(Client client)
{
    switch (client) {
    case Client::WeChat:
        return QStringLiteral("https://weixin.qq.com/");
    case Client::QQ:
        return QStringLiteral("https://im.qq.com/");
    case Client::Weibo:
        return QStringLiteral("https://weibo.com/");
    }
    return QString();
}

void ShareService::registerApp(const QString &appId)
{
    QMutexLocker lock(&m_mutex);
    m_appId = appId;
}

QString ShareService::registeredAppId() const
{
    QMutexLocker lock(&m_mutex);
    return m_appId;
}

bool ShareService::sendWebPage(const WebPage &page)
{
    record(page);
    return false;
}

int ShareService::sendQQNews(const News &news)
{
    record(QStringLiteral("qq"), QString(), news.title, news.description, news.url);
    return QQNotInstalled;
}

bool ShareService::sendWeiboMessage(const QString &text, const WebPage &page)
{
    record(QStringLiteral("weibo"), page.appId, page.title, text, page.url);
    return false;
}

QStringList ShareService::recorded() const
{
    QMutexLocker lock(&m_mutex);
    return m_recent;
}

void ShareService::record(const WebPage &page)
{
    const QString scene
        = page.scene == Scene::Timeline ? QStringLiteral("timeline") : QStringLiteral("session");
    record(scene, page.appId, page.title, page.description, page.url);
}

void ShareService::record(const QString &kind, const QString &appId, const QString &title,
    const QString &description, const QString &url)
{
    // Held through the file append too, so lines written by two threads do not mix and the file
    // keeps the order of the list. The mutex is not recursive: callers must not hold it.
    QMutexLocker lock(&m_mutex);
    // All three values go in at one pass, so a title that itself contains "%3" is kept as it is.
    m_recent.append(QStringLiteral("%1 %2 %3").arg(kind, title, url));
    // One share is added per call, so dropping one is enough: the 51st pushes out the first.
    if (m_recent.size() > kRecentShares)
        m_recent.removeFirst();
    QFile file(cachesDir() + QStringLiteral("/shares.jsonl"));
    // The list in memory already has the share, so a file that cannot be opened costs only the
    // line on disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QJsonObject line { { "time", QDateTime::currentDateTime().toString(Qt::ISODate) }, { "app", appId },
        { "scene", kind }, { "title", title }, { "description", description }, { "url", url } };
    // Line breaks inside a title or text are escaped by JSON, which keeps one share to one line.
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

void StandInShareService::setInstalled(Client client, bool installed)
{
    if (installed)
        m_installed.insert(client);
    else
        m_installed.remove(client);
}

bool StandInShareService::sendWebPage(const WebPage &page)
{
    if (!isInstalled(Client::WeChat))
        return ShareService::sendWebPage(page);
    record(page);
    // WeChat answers by opening the app with the app id the message was registered under.
    const QString appId = page.appId.isEmpty() ? registeredAppId() : page.appId;
    answer(QUrl(QStringLiteral("wx%1://sendresp?errcode=%2")
                    .arg(appId.isEmpty() ? QStringLiteral("app") : appId)
                    .arg(m_wxErrorCode)));
    return true;
}

int StandInShareService::sendQQNews(const News &news)
{
    if (!isInstalled(Client::QQ))
        return ShareService::sendQQNews(news);
    record(QStringLiteral("qq"), QString(), news.title, news.description, news.url);
    // Any other code is the whole answer: the share is recorded, but no link follows.
    if (m_qqResult == QQSent)
        answer(QUrl(QStringLiteral("QQ41DA5C1B://response_from_qq?result=0")));
    return m_qqResult;
}

bool StandInShareService::sendWeiboMessage(const QString &text, const WebPage &page)
{
    if (!isInstalled(Client::Weibo))
        return ShareService::sendWeiboMessage(text, page);
    record(QStringLiteral("weibo"), page.appId, page.title, text, page.url);
    answer(QUrl(QStringLiteral("wb0://response?statusCode=0")));
    return true;
}

} // namespace platform
