/*
 * Stores three user choices as single keys of the user's config file: theme pack, keypad
 * background and key tone. The getters load the config again on each call, so nothing is kept here
 * between calls.
 */
#include "core/UserInfoManager.h"

namespace {
QString configString(const std::optional<QVariantMap> &config, const QString &key)
{
    if (!config || !config->contains(key))
        return QString();
    return config->value(key).toString();
}
} // namespace

void UserInfoManager::saveThemePackID(const QString &packId)
{
    // A null string leaves the stored choice untouched, while an empty, non-null one overwrites
    // it.
    if (!packId.isNull())
        saveUserConfigFileByKey(QStringLiteral("themePackID123"), packId);
}

QString UserInfoManager::getThemePackID() const
{
    return configString(loadUserConfigFile(), QStringLiteral("themePackID123"));
}

void UserInfoManager::saveKeypadBgID(int bgId)
{
    saveUserConfigFileByKey(QStringLiteral("keypadBgID123"), bgId);
}

int UserInfoManager::getKeypadBgID() const
{
    const auto config = loadUserConfigFile();
    // No config, a missing key and a non-numeric value all read as 0.
    return config ? config->value(QStringLiteral("keypadBgID123")).toInt() : 0;
}

void UserInfoManager::saveKeytoneID(const QString &keytoneId)
{
    if (!keytoneId.isNull())
        saveUserConfigFileByKey(QStringLiteral("keytoneIDs"), keytoneId);
}

QString UserInfoManager::getKeytoneID() const
{
    return configString(loadUserConfigFile(), QStringLiteral("keytoneIDs"));
}
