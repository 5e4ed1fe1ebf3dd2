/*
 * Forwards home-location questions to the current CallNumHome, fetched anew on each call because
 * it may come or go between calls.
 */
#include "dialer/CallNumBL.h"

#include "contacts/ContactRules.h"
#include "dialer/CallNumHome.h"

QString CallNumBL::phoneNumberAttributionTo(const QString &number) const
{
    const CallNumHome *home = CallNumHome::current();
    return home ? home->phoneNumberAttributionTo(number) : QString(QLatin1String(""));
}

int CallNumBL::checkPhoneNumber(const QString &number) const
{
    // A static rule on the digits alone, so it needs no current lookup.
    return CallNumHome::checkPhoneNumber(number);
}

QString CallNumBL::getCityByChinaMobileNumber(const QString &number) const
{
    const CallNumHome *home = CallNumHome::current();
    return home ? home->getCityByChinaMobileNumber(number) : QString(QLatin1String(""));
}

QString CallNumBL::GetFixedNumHome(const QString &number) const
{
    const CallNumHome *home = CallNumHome::current();
    return home ? home->GetFixedNumHome(number) : QString(QLatin1String(""));
}

QString CallNumBL::numHomeToCity(const QString &number) const
{
    const QString home = phoneNumberAttributionTo(number);
    // The "::" picks the free function; without it the name would mean this method, which would
    // then call itself.
    const QString city = ::numHomeToCity(home);
    return city.isEmpty() ? home : city;
}
