#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

#include "platform/Hooks.h"

// Calls the web API layer makes into subsystems that are built on top of the core (the SIP session,
// the login screens, the SIP server list, the tab strip, the friend roster). Each subsystem installs
// its hook when it starts; a hook that is not installed is skipped.
struct WebApiHooks : HookTable<WebApiHooks>
{
    // The app calls every member on the worker of the web request, except those marked "GUI thread".
    // Ends the signed-in state and shows the login screen for this user name.
    Hook<void(const QString &userName)> presentLoginController { this, "presentLoginController" };
    // Takes the SIP server list out of a web login reply; true when a list was taken.
    Hook<bool(const QVariantMap &reply)> takeSipServerList { this, "takeSipServerList" };
    // Redraws the tab strip's red dots after a new mark was set. GUI thread.
    Hook<void()> refreshRedDot { this, "refreshRedDot" };
    // The number of friends in the live roster (0 when there is none).
    Hook<int()> friendCount { this, "friendCount" };
};
