#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

namespace platform {

// Stands in for the chat apps' sharing services, which a desktop does not reach: a share is recorded
// (one JSON line in Caches/shares.jsonl, the last ones in memory) and reported as not delivered, and no
// chat client counts as installed. Tests install a fake that plays an installed client.
class ShareService
{
public:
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

    virtual ~ShareService() = default;
    virtual bool isClientInstalled() const;
    // True when the client took the message.
    virtual bool sendWebPage(const WebPage &page);

    // "<scene> <title> <url>" of each share asked for, newest last.
    QStringList recorded() const;

    static ShareService *instance();
    // Installs a service for the process (tests); nullptr restores the desktop one.
    static void setInstance(ShareService *service);

protected:
    void record(const WebPage &page);

private:
    mutable QMutex m_mutex;
    QStringList m_recent;
};

} // namespace platform
