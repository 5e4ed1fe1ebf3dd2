#include "platform/UserDefaults.h"

#include <QMutexLocker>

#include <memory>
#include <mutex>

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
    , m_values(PropertyList::read(path).value_or(QVariantMap()))
{
}

QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QStringList UserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
}

void UserDefaults::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_values.remove(key);
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    PropertyList::writeLater(m_path, m_values);
    return true;
}

} // namespace platform
