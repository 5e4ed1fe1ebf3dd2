#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

// A time-stamped file log, Documents/log/iPhoneRec.xml, emptied at start when it has grown large.
class FileLoger
{
public:
    static FileLoger *share();
    FileLoger();

    void log(const QString &message);
    QString path() const { return m_path; }

    static constexpr qint64 kRestartSize = 131072;

private:
    QMutex m_mutex;
    QString m_path;
    QFile m_handle;
};
