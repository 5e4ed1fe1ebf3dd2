#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <optional>

// Themed colours by key from the pack's "themecfg.txt". The built-in theme answers no colour, so each
// caller keeps its own default. GUI-only: the colours are read as screens paint, and the table is
// replaced when the user applies a theme; only sharedInstance may be called from any thread.
class ThemeConfigManager
{
public:
    static ThemeConfigManager *sharedInstance();

    std::optional<QColor> getThemeCfgColor(const QString &key);
    QColor themeColor(const QString &key, const QColor &fallback)
    {
        return getThemeCfgColor(key).value_or(fallback);
    }
    // Reads the colour file of the theme stored now; called after the user applies another theme.
    // The file is also read again by itself when another user has signed in since it was read.
    void setThemeCfgColor();

    static QString themeCfgWorkDir();
    static QColor hexStringToColor(const QString &text);

private:
    ThemeConfigManager() = default;
    void loadThemeRoot();

    std::optional<QVariantMap> m_themeRoot;
    // The signed-in user whose pack the kept colours came from.
    QString m_themeRootUser;
};
