/*
 * Keeps one list of observers under a mutex and delivers a post in two steps: matching entries are
 * copied under the lock, then their handlers run without it. The copies share each Registration
 * with the list, so eraseObservers, reached from removeObserver and from a context's destroyed
 * signal, can still stop a call that was copied but not yet made.
 */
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
    // An empty handler would throw when a post called it, and a null context leaves nothing to end
    // the observer's life.
    if (!context || !handler)
        return;
    {
        QMutexLocker lock(&m_mutex);
        auto registration = std::make_shared<Registration>();
        registration->handler = std::move(handler);
        m_observers.push_back({context, context, name, std::move(registration)});
    }
    // The QPointer is already null when destroyed is emitted, so entries are matched by plain
    // address; the direct connection erases them before that address can be reused.
    QObject::connect(context, &QObject::destroyed, context, [this, key = static_cast<const QObject *>(context)] {
        eraseObservers([key](const Observer &o) { return o.key == key; });
    }, Qt::DirectConnection);
}

void NotificationCenter::removeObserver(QObject *context, const QString &name)
{
    // An empty name matches every observer of the context.
    eraseObservers([&](const Observer &o) { return o.key == context && (name.isEmpty() || o.name == name); });
}

void NotificationCenter::eraseObservers(const std::function<bool(const Observer &)> &matches)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_observers, [&](const Observer &o) {
        if (!matches(o))
            return false;
        o.registration->removed = true;
        return true;
    });
}

void NotificationCenter::postNotification(const QString &name, const QVariant &object,
                                          const QVariantMap &userInfo)
{
    struct Call
    {
        QPointer<QObject> context;
        std::shared_ptr<Registration> registration;
    };
    std::vector<Call> calls;
    {
        QMutexLocker lock(&m_mutex);
        for (const Observer &o : m_observers) {
            if (o.name == name && o.context)
                calls.push_back({o.context, o.registration});
        }
    }
    const Notification notification{name, object, userInfo};
    // Called outside the lock so that a handler may add or remove observers or post again; whether an
    // observer is still there is asked at its turn, since an earlier handler may have deleted it.
    for (const Call &call : calls) {
        if (call.context && !call.registration->removed)
            call.registration->handler(notification);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    // Leaves out entries whose context is gone but not yet erased, as a post does.
    return int(std::count_if(m_observers.begin(), m_observers.end(),
                             [&](const Observer &o) { return o.name == name && o.context; }));
}

} // namespace platform
