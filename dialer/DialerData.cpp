/*
 * Searches an ordered list of folders for a named file and returns the absolute path of the first
 * match, so an earlier folder overrides a later one.
 */
#include "dialer/DialerData.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

QString dialerDataPath(const QString &name)
{
    QStringList dirs;
    if (const QByteArray env = qgetenv("VOXLIN_DATA_DIR"); !env.isEmpty())
        dirs << QString::fromLocal8Bit(env);
    // Skipped until an application object exists, because applicationDirPath() depends on it.
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/data");
#ifdef VOXLIN_BUILD_DATA_DIR
    dirs << QStringLiteral(VOXLIN_BUILD_DATA_DIR);
#endif
    for (const QString &dir : dirs) {
        const QFileInfo info(dir + u'/' + name);
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return {};
}
