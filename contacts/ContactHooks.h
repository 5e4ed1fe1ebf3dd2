#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

// Calls the contacts subsystem makes into subsystems built after it. Each installs its hook at start-up;
// an unset hook answers as if it knew nothing, and says so once in the log.
struct ContactHooks
{
    // The home-location text of a cleaned number (the dialer's lookup); "" when it knows none.
    std::function<QString(const QString &number)> phoneNumberAttributionTo;
    // The address book's name for a number (the in-memory address book); "" when it knows none.
    std::function<QString(const QString &number)> nameByPhoneNumber;
    // The address book's photo for a number; a null pixmap when it has none.
    std::function<QPixmap(const QString &number)> bigImageByNumber;

    static ContactHooks current();
    static void install(const ContactHooks &hooks);
    // Changes one hook and keeps the others.
    static void update(const std::function<void(ContactHooks &)> &change);
};

// The home location of a number through the dialer's hook; "" without one.
QString contact_home_location(const QString &number);

// The address book's name for a number through the hook; "" without one.
QString contact_name_by_phone_number(const QString &number);
// The address book's photo for a number through the hook; a null pixmap without one.
QPixmap contact_big_image_by_number(const QString &number);
