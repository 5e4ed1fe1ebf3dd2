#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace platform {

// The device-wide key-value store (one JSON file under the app's home). Values live in memory;
// synchronize() writes the whole store atomically. Safe to use from any thread.
class UserDefaults
{
public:
    static UserDefaults *standard();

    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Writes the store to disk; false when the write failed (the previous file then stays).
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
