#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace platform {

// The device-wide key-value store (one JSON file under the app's home). Other programs may write the
// file while the app runs: a read answers the file as it is now (parsed once per change), under the
// changes made here and not yet synchronised. synchronize() hands only the keys changed here to the
// settings writer thread, which puts them onto the file as it is when it writes, atomically, and
// coalesces bursts (PropertyList::mergeLater); PropertyList::flush() waits for the disk. Safe to use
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
    // The file's keys under the changes not yet synchronised.
    QVariantMap current() const;

    mutable QMutex m_mutex;
    QString m_path;
    // The keys set or removed (an invalid value) since the last synchronize().
    QVariantMap m_unsynced;
};

} // namespace platform
