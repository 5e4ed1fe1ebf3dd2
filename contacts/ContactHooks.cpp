#include "contacts/ContactHooks.h"

#include <QMutex>

#include <atomic>

#include "core/MyLog.h"

namespace {

QMutex g_mutex;

ContactHooks &installed()
{
    static ContactHooks hooks;
    return hooks;
}

} // namespace

ContactHooks ContactHooks::current()
{
    QMutexLocker lock(&g_mutex);
    return installed();
}

void ContactHooks::install(const ContactHooks &hooks)
{
    QMutexLocker lock(&g_mutex);
    installed() = hooks;
}

void ContactHooks::update(const std::function<void(ContactHooks &)> &change)
{
    QMutexLocker lock(&g_mutex);
    change(installed());
}

QString contact_home_location(const QString &number)
{
    const auto lookup = ContactHooks::current().phoneNumberAttributionTo;
    if (!lookup) {
        static std::atomic<bool> logged { false };
        if (!logged.exchange(true))
            MyLog::sharedInstance()->printLogMsg(
                QStringLiteral("contacts: no home-location lookup installed; numbers show no home"));
        return QString(QLatin1String(""));
    }
    const QString home = lookup(number);
    return home.isNull() ? QString(QLatin1String("")) : home;
}
