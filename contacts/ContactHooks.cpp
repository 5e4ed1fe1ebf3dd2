/*
 * Asks the installed hook for a number's home location and turns a missing hook or a null answer
 * into an empty, non-null text.
 */
#include "contacts/ContactHooks.h"

#include <atomic>

#include "core/MyLog.h"

QString contact_home_location(const QString &number)
{
    const auto &lookup = ContactHooks::instance().phoneNumberAttributionTo;
    if (!lookup) {
        static std::atomic<bool> logged { false };
        // exchange returns the old value, so one thread logs even when several arrive together.
        if (!logged.exchange(true))
            MyLog::sharedInstance()->printLogMsg(
                QStringLiteral("contacts: no home-location lookup installed; numbers show no home"));
        return QString(QLatin1String(""));
    }
    const QString home = lookup(number);
    return home.isNull() ? QString(QLatin1String("")) : home;
}
