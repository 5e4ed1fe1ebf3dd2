/*
 * Answers colours from the JSON object in the current theme pack's colour file. The first lookup
 * reads the file into a table that later lookups share; applying a theme or a change of user name
 * reads it again. A lookup passes the pack check, the user check, the "theme" object and the key
 * in turn. A miss on the way gives no colour, while a malformed colour text gives black.
 */
#include "ui/ThemeConfigManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include "core/UserInfoManager.h"
#include "platform/GuiThread.h"
#include "ui/Image.h"

ThemeConfigManager *ThemeConfigManager::sharedInstance()
{
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    static ThemeConfigManager *instance = new ThemeConfigManager;
    return instance;
}

QString ThemeConfigManager::themeCfgWorkDir()
{
    return Image::themePackWorkDir();
}

void ThemeConfigManager::loadThemeRoot()
{
    // Dropped first, so a missing, oversized or non-object file leaves no table rather than the
    // old one. With no table, the next lookup under a chosen pack tries the file again.
    m_themeRoot.reset();
    m_themeRootUser = UserInfoManager::sharedInstance()->getUserName();
    const QString folder = themeCfgWorkDir();
    if (folder.isEmpty())
        return;
    QFile file(folder + QStringLiteral("/themecfg.txt"));
    // A colour file is a few kilobytes; anything far larger is not one.
    if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (doc.isObject())
        m_themeRoot = doc.object().toVariantMap();
}

void ThemeConfigManager::setThemeCfgColor()
{
    VOXLIN_ASSERT_GUI_THREAD();
    loadThemeRoot();
}

std::optional<QColor> ThemeConfigManager::getThemeCfgColor(const QString &key)
{
    const QString packId = UserInfoManager::sharedInstance()->getThemePackID();
    if (packId.isEmpty() || packId == QLatin1String("0"))
        return std::nullopt;
    // Each user has a pack folder of their own: colours kept for the user before are not this user's.
    if (!m_themeRoot || m_themeRootUser != UserInfoManager::sharedInstance()->getUserName())
        loadThemeRoot();
    if (!m_themeRoot)
        return std::nullopt;
    const QVariant theme = m_themeRoot->value(QStringLiteral("theme"));
    if (theme.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant value = theme.toMap().value(key);
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return hexStringToColor(value.toString());
}

QColor ThemeConfigManager::hexStringToColor(const QString &text)
{
    QString t = text.trimmed().toUpper();
    // Measured before the prefix goes: "#FFF" has 4 characters and gives black, as there is no
    // short form.
    if (t.size() <= 5)
        return Qt::black;
    if (t.startsWith(QLatin1String("0X")))
        t.remove(0, 2);
    if (t.startsWith(u'#'))
        t.remove(0, 1);
    if (t.size() != 6)
        return Qt::black;
    bool okR = false, okG = false, okB = false;
    const int r = t.mid(0, 2).toInt(&okR, 16);
    const int g = t.mid(2, 2).toInt(&okG, 16);
    const int b = t.mid(4, 2).toInt(&okB, 16);
    // Pairs that are not hexadecimal read as black, like every other malformed colour text.
    if (!okR || !okG || !okB)
        return Qt::black;
    // "#1E90FF" loses its "#" and becomes (30, 144, 255).
    return QColor(r, g, b);
}
