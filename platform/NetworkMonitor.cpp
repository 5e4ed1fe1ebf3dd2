#include "platform/NetworkMonitor.h"

namespace platform {

NetworkMonitor *NetworkMonitor::instance()
{
    static NetworkMonitor monitor;
    return &monitor;
}

NetworkMonitor::State NetworkMonitor::stateForName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("none") || n == QLatin1String("offline"))
        return {Kind::None, 0, {}};
    if (n == QLatin1String("2g") || n == QLatin1String("gprs"))
        return {Kind::Cellular2G, 1, QStringLiteral("GPRS")};
    if (n == QLatin1String("edge"))
        return {Kind::Cellular2G, 2, QStringLiteral("Edge")};
    if (n == QLatin1String("3g"))
        return {Kind::Cellular3G, 2, QStringLiteral("WCDMA")};
    if (n == QLatin1String("4g") || n == QLatin1String("lte"))
        return {Kind::Cellular3G, 3, QStringLiteral("LTE")};
    return {};
}

NetworkMonitor::State NetworkMonitor::state() const
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_override)
            return *m_override;
    }
    const QByteArray env = qgetenv("VOXLIN_NETWORK");
    if (!env.isEmpty())
        return stateForName(QString::fromLatin1(env));
    return {};
}

void NetworkMonitor::setOverride(std::optional<State> state)
{
    QMutexLocker lock(&m_mutex);
    m_override = std::move(state);
}

} // namespace platform
