/*
 * Appends time-stamped lines to one log file shared by the process; the constructor prepares the
 * file and log() writes under a mutex, so threads cannot mix their lines.
 */
#include "core/FileLoger.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstdio>

#include "platform/Paths.h"

FileLoger *FileLoger::share()
{
    static FileLoger instance;
    return &instance;
}

FileLoger::FileLoger()
{
    const QString folder = platform::documentsDir() + QStringLiteral("/log");
    platform::ensureDir(folder);
    m_path = folder + QStringLiteral("/iPhoneRec.xml");
    const QFileInfo info(m_path);
    if (info.exists()) {
        std::printf("log file size: %d bytes \n ", int(info.size()));
        // Checked only here, so the file may grow past the limit during a run. Exactly 131072
        // bytes is still kept.
        if (info.size() > kRestartSize)
            QFile::remove(m_path);
    }
    m_handle.setFileName(m_path);
    m_handle.open(QIODevice::WriteOnly | QIODevice::Append);
}

void FileLoger::log(const QString &message)
{
    QMutexLocker lock(&m_mutex);
    if (!m_handle.isOpen())
        return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        + u':' + message + u'\n';
    m_handle.write(line.toUtf8());
    // Flushed per line so that little is lost if the process dies.
    m_handle.flush();
}
