#include "contacts/ContactHooks.h"

#include <atomic>

#include "core/MyLog.h"

QString contact_home_location(const QString &number)
{
    const auto &lookup = ContactHooks::instance().phoneNumberAttributionTo;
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

QString contact_name_by_phone_number(const QString &number)
{
    const auto &lookup = ContactHooks::instance().nameByPhoneNumber;
    const QString name = lookup ? lookup(number) : QString();
    return name.isNull() ? QString(QLatin1String("")) : name;
}

QPixmap contact_big_image_by_number(const QString &number)
{
    const auto &lookup = ContactHooks::instance().bigImageByNumber;
    return lookup ? lookup(number) : QPixmap();
}
