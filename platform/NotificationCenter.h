#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct Notification
{
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Process-wide named notifications ("nf…"). Observers run synchronously on the posting thread, in the
// order they were added, and disappear with the QObject that owns them. A post reaches the observers
// there were when it began, each only if it is still there when its turn comes: a handler that deletes
// or removes a later observer of the same post (a theme change rebuilding the cells that also observe
// it) keeps that observer from being called on an object that is gone.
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
    // An observer's handler and whether it was removed; a post holds it until the observer's turn.
    struct Registration
    {
        Handler handler;
        std::atomic<bool> removed { false };
    };
    struct Observer
    {
        QPointer<QObject> context;
        const QObject *key;
        QString name;
        std::shared_ptr<Registration> registration;
    };
    // Takes the matching observers out of the list and marks them removed, so that a post under way
    // passes them by.
    void eraseObservers(const std::function<bool(const Observer &)> &matches);
    mutable QMutex m_mutex;
    std::vector<Observer> m_observers;
};

} // namespace platform
