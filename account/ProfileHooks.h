#pragma once

#include <QString>

#include <functional>

// What the profile screens ask of features built beside them. Unset, each is skipped and the screen
// shows its fallback.
struct ProfileHooks
{
    // The home-location text of a number (the dialer's lookup); "" when it knows none.
    std::function<QString(const QString &number)> phoneNumberAttributionTo;

    static ProfileHooks &instance();
};
