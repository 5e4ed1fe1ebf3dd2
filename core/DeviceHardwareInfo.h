#pragma once

#include <QString>

// Answers about the device the app runs on.
class DeviceHardwareInfo
{
public:
    static QString deviceString();
    static QString deviceStringForMachine(const QString &machine);
    // "PB" on an unrestricted device, else "UNPB". A desktop has no such state, so always "UNPB".
    static QString isJailBroken();
    static bool isJailBrokenBool();
    static bool isVersionPB();
    static bool isVersionPBFor(const QString &bundleVersion);
    static bool isGetSystemCallLog();
};
