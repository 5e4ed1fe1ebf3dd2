#include "platform/ShareService.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

#include "platform/Paths.h"

namespace platform {

namespace {
constexpr int kRecentLimit = 50;
std::atomic<ShareService *> g_installed { nullptr };
} // namespace

ShareService *ShareService::instance()
{
    static ShareService desktop;
    ShareService *installed = g_installed.load();
    return installed ? installed : &desktop;
}

void ShareService::setInstance(ShareService *service)
{
    g_installed.store(service);
}

bool ShareService::isClientInstalled() const
{
    return false;
}

bool ShareService::sendWebPage(const WebPage &page)
{
    record(page);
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
    QMutexLocker lock(&m_mutex);
    m_recent.append(QStringLiteral("%1 %2 %3").arg(scene, page.title, page.url));
    if (m_recent.size() > kRecentLimit)
        m_recent.removeFirst();
    QFile file(cachesDir() + QStringLiteral("/shares.jsonl"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QJsonObject line { { "time", QDateTime::currentDateTime().toString(Qt::ISODate) },
        { "app", page.appId }, { "scene", scene }, { "title", page.title },
        { "description", page.description }, { "thumbnail", page.thumbnail }, { "url", page.url } };
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace platform
