/*
 * Fills five function members of the roster singleton; the three about contacts ask for the
 * current book at each call and keep no pointer to it.
 */
#include "contacts/RosterBookView.h"

#include "contacts/ContactsList.h"
#include "friends/FriendList.h"

void installRosterBookView()
{
    auto &roster = RosterAddressBook::instance();
    // Without a book the answer is "loading", so the empty contact list that goes with it is not
    // mistaken for a finished, empty book.
    roster.isLoading = [] {
        return ContactsList::withCurrent([](ContactsList *book) { return !book || !book->isLoadAllDone(); });
    };
    roster.allContacts = [] {
        return ContactsList::withCurrent(
            [](ContactsList *book) { return book ? book->allContacts() : QList<ContactInfoPtr> {}; });
    };
    roster.contactByNumber = [](const QString &number) {
        return ContactsList::withCurrent(
            [&](ContactsList *book) { return book ? book->getContactInfoByNumber(number) : ContactInfoPtr(); });
    };
    // The day is judged from the birthday text, without asking for a book.
    roster.isBirthdayToday = [](const QString &birthday) {
        return ContactsList::isBirthday(birthday) == ContactsList::BirthdayToday;
    };
    roster.isBirthdaySoon = [](const QString &birthday) {
        return ContactsList::isBirthday(birthday) == ContactsList::BirthdaySoon;
    };
}
