#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// Calls the web API layer makes into subsystems that are built on top of the core (the SIP session,
// the login screens, the SIP server list, the tab strip, the friend roster). Each subsystem installs
// its hook when it starts; a hook that is not installed is skipped.
struct WebApiHooks
{
    // Ends the SIP session after the server rejected the stored password.
    std::function<void()> sipLogout;
    // Ends the signed-in state and shows the login screen for this user name.
    std::function<void(const QString &userName)> presentLoginController;
    // Takes the SIP server list out of a web login reply; true when a list was taken.
    std::function<bool(const QVariantMap &reply)> takeSipServerList;
    // Redraws the tab strip's red dots after a new mark was set.
    std::function<void()> refreshRedDot;
    // The number of friends in the live roster (0 when there is none).
    std::function<int()> friendCount;

    static WebApiHooks current();
    static void install(const WebApiHooks &hooks);
    // Changes one hook and keeps the others.
    static void update(const std::function<void(WebApiHooks &)> &change);
};
