#pragma once

#include <QImage>
#include <QString>

#include "models/ContactInfo.h"
#include "platform/Hooks.h"

// What the friend screens use of the address book, which is built after them, beyond what the roster
// asks of it (RosterAddressBook): a card's birthday and own picture, the number of persons, and the
// uploads that match the book against the service.
struct FriendContactServices : HookTable<FriendContactServices>
{
    // The app calls every member on the GUI thread.

    // A card's birthday read as "yyyy-MM-dd" and written again the same way; "" when it does not read.
    Hook<QString(const QString &birthday)> cardBirthday { this, "cardBirthday" };
    // The picture the person's card holds, else the book's thumbnail, for a head of `side` points drawn
    // sharp at twice that; null when there is none.
    Hook<QImage(const ContactInfoPtr &contact, int side)> ownPicture { this, "ownPicture" };
    // How many persons the book holds; 0 before it has loaded.
    Hook<int()> contactsCount { this, "contactsCount" };
    // Matching switched on: the changed-numbers upload, then the new-persons upload, each on a thread of
    // its own.
    Hook<void()> threadDiffContacts { this, "threadDiffContacts" };
    Hook<void()> threadUploadAddContact { this, "threadUploadAddContact" };
    // The matching switch changed: the general settings page, when it is open, shows the new state on its row.
    Hook<void()> matchingStateChanged { this, "matchingStateChanged" };
};
