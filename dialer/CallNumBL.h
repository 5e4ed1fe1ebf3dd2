// The small facade screens ask for home locations; every answer comes from the current lookup, and is
// empty (or -1) while there is none.
#pragma once

#include <QString>

class CallNumBL
{
public:
    QString phoneNumberAttributionTo(const QString &number) const;
    int checkPhoneNumber(const QString &number) const;
    QString getCityByChinaMobileNumber(const QString &number) const;
    QString GetFixedNumHome(const QString &number) const;
    // The home location cut to the city: the text after the province's "-" up to the carrier word;
    // the whole home location when it names no carrier.
    QString numHomeToCity(const QString &number) const;
};
