#include "platform/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString homeDir()
{
    const QByteArray env = qgetenv("VOXLIN_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/voxlin");
}

bool ensureDir(const QString &path)
{
    return QDir().mkpath(path);
}

QString cachesDir()
{
    const QString dir = homeDir() + QStringLiteral("/Caches");
    ensureDir(dir);
    return dir;
}

QString documentsDir()
{
    const QString dir = homeDir() + QStringLiteral("/Documents");
    ensureDir(dir);
    return dir;
}

} // namespace platform
