#pragma once

#include <QMutex>
#include <QString>

#include <optional>

namespace platform {

// Stands in for reachability and the radio technology. A desktop is "online over Wi-Fi" unless told
// otherwise: by a test override, or by the environment variable VOXLIN_NETWORK
// ("wifi", "3g", "4g", "2g", "edge", "none"), which lets a user try the cellular behaviour.
class NetworkMonitor
{
public:
    enum class Kind { None, Wifi, Cellular2G, Cellular3G };

    struct State
    {
        Kind kind = Kind::Wifi;
        // The data-network type number of the phone's status bar: 0 none shown, 1 2G, 2 3G, 3 4G, 5 Wi-Fi.
        int dataNetworkType = 5;
        // The radio access technology ("GPRS", "Edge", "WCDMA", "LTE" …), empty when unknown.
        QString radioAccessTechnology;
    };

    static NetworkMonitor *instance();

    State state() const;
    bool isReachable() const { return state().kind != Kind::None; }
    bool isWifi() const { return state().kind == Kind::Wifi; }

    void setOverride(std::optional<State> state);
    static State stateForName(const QString &name);

    // Follows the system's network state where Qt has a backend for it, and posts
    // "kNetworkReachabilityChangedNotification" (object: 0 not reachable, 1 Wi-Fi, 2 cellular) on each
    // change. Main thread; once per process.
    void startNotifier();
    // The reachability status number of the notification for a state.
    static int reachabilityStatus(const State &state);

private:
    NetworkMonitor() = default;
    void postChange();

    mutable QMutex m_mutex;
    std::optional<State> m_override;
    bool m_notifierStarted = false;
};

} // namespace platform
