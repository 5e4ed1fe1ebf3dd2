#pragma once

#include <QString>

#include <functional>

// Calls the contacts subsystem makes into subsystems built after it. Each installs its hook at start-up;
// an unset hook answers as if it knew nothing, and says so once in the log.
struct ContactHooks
{
    // The home-location text of a cleaned number (the dialer's lookup); "" when it knows none.
    std::function<QString(const QString &number)> phoneNumberAttributionTo;

    static ContactHooks current();
    static void install(const ContactHooks &hooks);
    // Changes one hook and keeps the others.
    static void update(const std::function<void(ContactHooks &)> &change);
};

// The home location of a number through the dialer's hook; "" without one.
QString contact_home_location(const QString &number);
