/*
 * Works out which network the app should believe it is on, asking the override first, then
 * VOXLIN_NETWORK, then Qt's network information, and settling on Wi-Fi when none decides. Names
 * from the environment and findings from Qt both go through stateForName, so they give the same
 * State values. After startNotifier, Qt's change signals reach postChange, which works the state
 * out afresh and posts its status number through NotificationCenter.
 */
#include "platform/NetworkMonitor.h"

#include <QNetworkInformation>

#include "platform/NotificationCenter.h"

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
    // 4G shares Kind::Cellular3G with 3G; dataNetworkType (3 against 2) and the technology name
    // tell them apart.
    if (n == QLatin1String("4g") || n == QLatin1String("lte"))
        return {Kind::Cellular3G, 3, QStringLiteral("LTE")};
    // Any other name, "wifi" and misspellings included, gives the default State: Wi-Fi, type 5, no
    // radio technology.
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
    // The system's view, once a backend is loaded; a desktop it cannot judge counts as on Wi-Fi.
    if (const QNetworkInformation *info = QNetworkInformation::instance()) {
        if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
            return stateForName(QStringLiteral("none"));
        if (info->transportMedium() == QNetworkInformation::TransportMedium::Cellular)
            return stateForName(QStringLiteral("4g"));
    }
    return {};
}

int NetworkMonitor::reachabilityStatus(const State &state)
{
    switch (state.kind) {
    case Kind::None:
        return 0;
    case Kind::Wifi:
        return 1;
    default:
        return 2;
    }
}

void NetworkMonitor::startNotifier()
{
    if (m_notifierStarted)
        return;
    // Set before the checks below, so a later call does not try again even when no backend loaded.
    m_notifierStarted = true;
    // With the variable set, state() answers before it reaches Qt, so Qt's signals would announce
    // changes that state() does not show.
    if (!qEnvironmentVariableIsEmpty("VOXLIN_NETWORK") || !QNetworkInformation::loadDefaultBackend())
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, [this] { postChange(); });
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, [this] { postChange(); });
}

void NetworkMonitor::postChange()
{
    NotificationCenter::defaultCenter()->postNotification(QStringLiteral("kNetworkReachabilityChangedNotification"),
                                                          reachabilityStatus(state()));
}

// Posts nothing itself; nullopt lifts the override.
void NetworkMonitor::setOverride(std::optional<State> state)
{
    QMutexLocker lock(&m_mutex);
    m_override = std::move(state);
}

} // namespace platform
