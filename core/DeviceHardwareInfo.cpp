/*
 * Turns the platform's machine name and bundle version into the answers the app asks about its
 * device. The argument-free methods fetch the platform value and pass it to a "For" variant, which
 * works on its argument alone and can be tried with any text. No state is kept beyond the constant
 * model table.
 */
#include "core/DeviceHardwareInfo.h"

#include <QHash>
#include <QStringList>

#include "platform/DeviceIdentity.h"

QString DeviceHardwareInfo::deviceString()
{
    return deviceStringForMachine(platform::DeviceIdentity::machineName());
}

QString DeviceHardwareInfo::deviceStringForMachine(const QString &machine)
{
    static const QHash<QString, QString> models{
        {"iPhone1,1", "iPhone 1G"},           {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},          {"iPhone3,1", "iPhone 4"},
        {"iPhone3,3", "Verizon iPhone 4"},    {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5 (GSM)"},      {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
        {"iPhone5,3", "iPhone 5c (GSM)"},     {"iPhone5,4", "iPhone 5c (GSM+CDMA)"},
        {"iPhone6,1", "iPhone 5s (GSM)"},     {"iPhone6,2", "iPhone 5s (GSM+CDMA)"},
        {"iPod1,1", "iPod Touch 1G"},         {"iPod2,1", "iPod Touch 2G"},
        {"iPod3,1", "iPod Touch 3G"},         {"iPod4,1", "iPod Touch 4G"},
        {"iPod5,1", "iPod Touch 5G"},         {"iPad1,1", "iPad"},
        {"iPad2,1", "iPad 2 (WiFi)"},         {"iPad2,2", "iPad 2 (GSM)"},
        {"iPad2,3", "iPad 2 (CDMA)"},         {"iPad2,4", "iPad 2 (WiFi)"},
        {"iPad2,5", "iPad Mini (WiFi)"},      {"iPad2,6", "iPad Mini (GSM)"},
        {"iPad2,7", "iPad Mini (GSM+CDMA)"},  {"iPad3,1", "iPad 3 (WiFi)"},
        {"iPad3,2", "iPad 3 (GSM+CDMA)"},     {"iPad3,3", "iPad 3 (GSM)"},
        {"iPad3,4", "iPad 4 (WiFi)"},         {"iPad3,5", "iPad 4 (GSM)"},
        {"iPad3,6", "iPad 4 (GSM+CDMA)"},     {"i386", "Simulator"},
        {"x86_64", "Simulator"},
    };
    // The machine name is also the default, so an unlisted one comes back unchanged: "iPhone5,1"
    // gives "iPhone 5 (GSM)", but "iPhone7,2" gives "iPhone7,2".
    return models.value(machine, machine);
}

QString DeviceHardwareInfo::isJailBroken()
{
    return QStringLiteral("UNPB");
}

bool DeviceHardwareInfo::isJailBrokenBool()
{
    return isJailBroken() == QLatin1String("PB");
}

bool DeviceHardwareInfo::isVersionPB()
{
    return isVersionPBFor(platform::DeviceIdentity::bundleVersion());
}

// Looks at the third dot-separated part and answers true when it is odd: "2.1.3" is true, "2.1.4"
// is false. Fewer than three parts, or a third part that is no number (toInt() gives 0), answers
// false.
bool DeviceHardwareInfo::isVersionPBFor(const QString &bundleVersion)
{
    const QStringList parts = bundleVersion.split(u'.');
    return parts.size() >= 3 && parts.at(2).toInt() % 2 != 0;
}

bool DeviceHardwareInfo::isGetSystemCallLog()
{
    // Both conditions must hold, and isJailBroken() answers "UNPB" here, so the result is false
    // for every bundle version.
    return isVersionPB() && isJailBrokenBool();
}
