#include "dialer/IpDialNumController.h"

#include <QVariantMap>

#include "core/UserInfoManager.h"

const QStringList &IpDialNumController::innerIpNumbers()
{
    static const QStringList prefixes { QStringLiteral("17951"), QStringLiteral("12593"),
        QStringLiteral("17911"), QStringLiteral("10193"), QStringLiteral("17900") };
    return prefixes;
}

bool IpDialNumController::numberISInnerIpNumber(const QString &text)
{
    return innerIpNumbers().contains(text);
}

bool IpDialNumController::numberIsIpNumber(const QString &text, QString *ipNumber, bool includeCustom)
{
    if (numberISInnerIpNumber(text)) {
        if (ipNumber)
            *ipNumber = text;
        return true;
    }
    if (!includeCustom)
        return false;
    const auto config = UserInfoManager::sharedInstance()->getIpConfig();
    const QString custom
        = config ? config->value(QStringLiteral("IPNUM_Custom_IP_DIAL")).toString() : QString();
    if (custom.isEmpty() || !text.startsWith(custom))
        return false;
    if (ipNumber)
        *ipNumber = custom;
    return true;
}
