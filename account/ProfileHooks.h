#pragma once

#include <QString>

#include <functional>

#include "platform/Hooks.h"

// What the profile screens ask of features built beside them. Unset, each is skipped and the screen
// shows its fallback.
struct ProfileHooks : HookTable<ProfileHooks>
{
    // The app calls every member on the GUI thread.
    // The home-location text of a number (the dialer's lookup); "" when it knows none.
    Hook<QString(const QString &number)> phoneNumberAttributionTo { this, "phoneNumberAttributionTo" };
};
