#include "platform/Paths.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include <chrono>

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

namespace {

// The folders asked for on every settings read (several per dial key and per paint of a themed screen)
// are made when first asked for and looked at again at most once a second: a look is two system calls,
// and a folder removed from under the running app is back within the second.
QString ensuredSoon(const QString &dir)
{
    // Never destroyed: a worker may still ask for a folder while the process's statics are torn down.
    struct Made
    {
        QMutex mutex;
        QHash<QString, std::chrono::steady_clock::time_point> at;
    };
    static Made *const made = new Made;
    const auto now = std::chrono::steady_clock::now();
    {
        QMutexLocker lock(&made->mutex);
        const auto it = made->at.constFind(dir);
        if (it != made->at.constEnd() && now - it.value() < std::chrono::seconds(1))
            return dir;
    }
    if (ensureDir(dir)) {
        QMutexLocker lock(&made->mutex);
        made->at.insert(dir, now);
    }
    return dir;
}

} // namespace

QString cachesDir()
{
    return ensuredSoon(homeDir() + QStringLiteral("/Caches"));
}

QString documentsDir()
{
    return ensuredSoon(homeDir() + QStringLiteral("/Documents"));
}

} // namespace platform
