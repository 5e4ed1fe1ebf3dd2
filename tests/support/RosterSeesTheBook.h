#pragma once

// The roster's view of the address book, filled as the app fills it, over the list a test made (asked
// through a function, since a test may replace its list).
#include <QString>

#include <functional>

#include "contacts/ContactsList.h"
#include "friends/FriendList.h"

inline void letTheRosterSeeTheBook(std::function<ContactsList *()> list)
{
    auto &roster = RosterAddressBook::instance();
    roster.isLoading = [list] { return !list()->isLoadAllDone(); };
    roster.allContacts = [list] { return list()->allContacts(); };
    roster.isBirthdayToday
        = [](const QString &b) { return ContactsList::isBirthday(b) == ContactsList::BirthdayToday; };
    roster.isBirthdaySoon
        = [](const QString &b) { return ContactsList::isBirthday(b) == ContactsList::BirthdaySoon; };
}
