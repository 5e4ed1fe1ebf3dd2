// The IP-dial prefixes the dialler recognises. Only the class operations live here; the prefix
// settings screen of this name builds on them.
#pragma once

#include <QString>
#include <QStringList>

class IpDialNumController
{
public:
    // The carriers' prefixes, known without any setting.
    static const QStringList &innerIpNumbers();
    static bool numberISInnerIpNumber(const QString &text);
    // `text` (the first five characters of a number) is a known prefix, or with includeCustom begins
    // with the configured "IPNUM_Custom_IP_DIAL"; `ipNumber` receives the prefix and is left alone
    // when the answer is false.
    static bool numberIsIpNumber(const QString &text, QString *ipNumber, bool includeCustom);
};
