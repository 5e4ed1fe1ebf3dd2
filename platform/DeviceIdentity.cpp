/*
 * Supplies the identity of the device, its system and the app. The identifier alone is stored: it
 * is read back from a file on each call and created when that fails.
 */
#include "platform/DeviceIdentity.h"

#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>

#include <sys/utsname.h>

#include "platform/Paths.h"

namespace platform::DeviceIdentity {

QString identifier()
{
    // Keeps two threads making the first call from each creating a different identifier.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    const QString path = homeDir() + QStringLiteral("/device-id");
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QString id = QString::fromLatin1(existing.read(64)).trimmed();
        // Text that does not parse gives the null UUID, so a damaged file leads to a new
        // identifier.
        if (!id.isEmpty() && QUuid::fromString(id) != QUuid())
            return id;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    ensureDir(homeDir());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // If saving fails, the identifier is still returned, but the next call makes another.
        file.write(id.toLatin1());
        file.commit();
    }
    return id;
}

QString machineName()
{
    struct utsname name {};
    if (uname(&name) != 0)
        return QSysInfo::currentCpuArchitecture();
    return QString::fromLatin1(name.machine);
}

QString systemVersion()
{
    return QSysInfo::productVersion();
}

QString bundleVersion()
{
    return QStringLiteral(VOXLIN_BUNDLE_VERSION);
}

} // namespace platform::DeviceIdentity
