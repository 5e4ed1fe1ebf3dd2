#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace platform {

// The device-wide key-value store (one JSON file under the app's home). Values live in memory;
// synchronize() hands the whole store to the settings writer thread, which writes it atomically and
// coalesces bursts (PropertyList::writeLater); PropertyList::flush() waits for the disk. Safe to use
// from any thread.
class UserDefaults
{
public:
    static UserDefaults *standard();

    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Schedules the write of the store; true once it is handed over.
    bool synchronize();

    QString filePath() const { return m_path; }

    // Drops the process-wide instance so the next standard() reads the file again, as a new process would.
    static void resetForTesting();

private:
    explicit UserDefaults(const QString &path);

    mutable QMutex m_mutex;
    QString m_path;
    QVariantMap m_values;
};

} // namespace platform
