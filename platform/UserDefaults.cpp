/*
 * Layers unsynchronised changes over a JSON settings file. Setters touch m_unsynced alone; value()
 * looks there first and then in the file, and keys() merges the two through current().
 * synchronize() hands the changes to the settings writer and begins an empty set. The store's
 * mutex guards the changes, and a separate one guards the shared instance.
 */
#include "platform/UserDefaults.h"

#include <QMutexLocker>

#include <memory>
#include <mutex>
#include <utility>

#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace platform {

namespace {
std::mutex g_instanceMutex;
std::unique_ptr<UserDefaults> g_userDefaults;
} // namespace

UserDefaults *UserDefaults::standard()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_userDefaults)
        g_userDefaults.reset(new UserDefaults(homeDir() + QStringLiteral("/Preferences/UserDefaults.json")));
    return g_userDefaults.get();
}

void UserDefaults::resetForTesting()
{
    std::lock_guard lock(g_instanceMutex);
    g_userDefaults.reset();
}

UserDefaults::UserDefaults(const QString &path)
    : m_path(path)
{
}

QVariantMap UserDefaults::current() const
{
    // Callers hold m_mutex, since this reads m_unsynced.
    QVariantMap values = PropertyList::readKept(m_path).value_or(QVariantMap());
    PropertyList::applyChanges(values, m_unsynced);
    return values;
}

QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    // A removed key is found here with an invalid value, which hides the one still in the file and
    // makes contains() false.
    if (const auto changed = m_unsynced.constFind(key); changed != m_unsynced.cend())
        return changed.value();
    return PropertyList::readKept(m_path).value_or(QVariantMap()).value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    return value(key).isValid();
}

QStringList UserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    return current().keys();
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    // An invalid value stands for the key's removal until the synchronisation.
    m_unsynced.insert(key, value.isValid() ? value : QVariant());
}

void UserDefaults::remove(const QString &key)
{
    setValue(key, QVariant());
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    // Taking and emptying the map under one lock keeps a concurrent setValue() from being lost
    // between the two.
    PropertyList::mergeLater(m_path, std::exchange(m_unsynced, QVariantMap()));
    return true;
}

} // namespace platform
