#include "platform/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter *NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return &center;
}

void NotificationCenter::addObserver(QObject *context, const QString &name, Handler handler)
{
    if (!context || !handler)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_observers.push_back({context, context, name, std::make_shared<Handler>(std::move(handler))});
    }
    QObject::connect(context, &QObject::destroyed, context, [this, key = static_cast<const QObject *>(context)] {
        QMutexLocker lock(&m_mutex);
        std::erase_if(m_observers, [key](const Observer &o) { return o.key == key; });
    }, Qt::DirectConnection);
}

void NotificationCenter::removeObserver(QObject *context, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_observers, [&](const Observer &o) {
        return o.key == context && (name.isEmpty() || o.name == name);
    });
}

void NotificationCenter::postNotification(const QString &name, const QVariant &object,
                                          const QVariantMap &userInfo)
{
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        QMutexLocker lock(&m_mutex);
        for (const Observer &o : m_observers) {
            if (o.name == name && o.context)
                handlers.push_back(o.handler);
        }
    }
    const Notification notification{name, object, userInfo};
    // Called outside the lock so that a handler may add or remove observers or post again.
    for (const auto &handler : handlers)
        (*handler)(notification);
}

int NotificationCenter::observerCount(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    return int(std::count_if(m_observers.begin(), m_observers.end(),
                             [&](const Observer &o) { return o.name == name && o.context; }));
}

} // namespace platform
