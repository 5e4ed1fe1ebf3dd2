#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace platform {

struct Notification
{
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Process-wide named notifications ("nf…"). Observers run synchronously on the posting thread, in the
// order they were added, and disappear with the QObject that owns them.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter *defaultCenter();

    void addObserver(QObject *context, const QString &name, Handler handler);
    void removeObserver(QObject *context, const QString &name = QString());
    void postNotification(const QString &name, const QVariant &object = QVariant(),
                          const QVariantMap &userInfo = QVariantMap());
    int observerCount(const QString &name) const;

private:
    NotificationCenter() = default;
    struct Observer
    {
        QPointer<QObject> context;
        const QObject *key;
        QString name;
        std::shared_ptr<Handler> handler;
    };
    mutable QMutex m_mutex;
    std::vector<Observer> m_observers;
};

} // namespace platform
