/*
 * Checks how DeviceHardwareInfo maps machine identifiers to model names, and the fixed answers it
 * gives about version and device state.
 */
#include <gtest/gtest.h>

#include "core/DeviceHardwareInfo.h"

TEST(DeviceHardwareInfo, ModelNames)
{
    // Identifiers without a known name, such as iPhone9,9 and aarch64, come back unchanged.
    const struct
    {
        const char *machine, *model;
    } cases[] = {
        {"iPhone5,2", "iPhone 5 (GSM+CDMA)"}, {"iPad2,4", "iPad 2 (WiFi)"}, {"x86_64", "Simulator"},
        {"i386", "Simulator"},                {"iPhone9,9", "iPhone9,9"},   {"aarch64", "aarch64"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeviceHardwareInfo::deviceStringForMachine(c.machine), QString::fromLatin1(c.model));
}

TEST(DeviceHardwareInfo, VersionAndDeviceState)
{
    EXPECT_TRUE(DeviceHardwareInfo::isVersionPBFor("2.3.5"));
    EXPECT_FALSE(DeviceHardwareInfo::isVersionPBFor("2.3.4"));
    // A version with no third part is not accepted either.
    EXPECT_FALSE(DeviceHardwareInfo::isVersionPBFor("2.3"));
    EXPECT_EQ(DeviceHardwareInfo::isJailBroken(), QStringLiteral("UNPB"));
    EXPECT_FALSE(DeviceHardwareInfo::isGetSystemCallLog());
}
