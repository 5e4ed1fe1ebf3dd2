#include "app/RosterWiring.h"

#include <utility>

#include "account/AccountScreens.h"
#include "calls/CallPeerLookups.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactUpload.h"
#include "core/CommonHelpers.h"
#include "core/UserSession.h"
#include "core/WebApiHooks.h"
#include "shell/AppServices.h"
#include "friends/FriendBL.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "friends/FriendOfFriendBL.h"
#include "friends/StrangerBL.h"
#include "models/ContactInfo.h"

void installRosterAndUploads()
{
    auto &services = AppServices::instance();
    services.createFriendRoster = [] { FriendList::sharedInstance(); };
    services.markUserAsVip = [] { FriendList::sharedInstance()->markUserAsVip(); };
    services.loadRosterWhenInit = [] { FriendList::sharedInstance()->loadRosterWhenInit(); };
    services.getAllRostersAgainFromServer
        = [] { FriendList::sharedInstance()->getAllRostersAgainFromServer(); };
    services.todayBirthdayFriendCount
        = [] { return int(FriendList::sharedInstance()->allTodayBirthdayFriendListArray().size()); };
    WebApiHooks::instance().friendCount = [] { return FriendList::sharedInstance()->count(); };

    // The call screen and the call notices name and picture a caller from the roster, its tables and
    // the number cache; an incoming caller's number is remembered in the stranger table.
    auto &lookups = CallPeerLookups::instance();
    lookups.rosterFriendByVoxLinId
        = [](const QString &id) { return FriendList::sharedInstance()->getFriendByVoxLinId(id); };
    lookups.rosterFriendByPhoneNum
        = [](const QString &number) { return FriendList::sharedInstance()->getFriendByPhoneNum(number); };
    lookups.storedFriendByVoxLinId = [](const QString &id) { return FriendBL().getFriendByVoxLinId(id); };
    lookups.numberCacheEntry
        = [](const QString &number) { return FriendContactMapObj::instance()->getDataByPhoneNumber(number); };
    lookups.friendOfFriendById
        = [](const QString &id) { return FriendOfFriendBL().getFriendOfFriendById(id); };
    lookups.saveStranger = [](const QString &id, const QString &number) {
        StrangerBL().saveOrUpdateStrangerWithId(id, number);
    };
    lookups.strangerIdByNumber = [](const QString &number) { return StrangerBL().checkVoxlinIDExist(number); };

    auto &account = AccountScreens::instance();
    account.threadUploadAllContact = [] { ContactUpload::threadUploadAllContact(); };
    account.threadUploadAddContact = [] { ContactUpload::threadUploadAddContact(); };
    auto &hooks = ContactHooks::instance();
    hooks.uploadEditContactsIdArrays
        = [](const QStringList &ids) { ContactUpload::uploadEditContactsIdArrays(ids); };
    hooks.upOneContact = [](const QString &id) { ContactUpload::upOneContact(id); };
    hooks.upOneNewContact = [](const QString &id) { ContactUpload::upOneNewContact(id); };
    set_contacts_upload_source([] { return ContactUpload::fullUploadMap(); });

    // The roster, its links to the book and the book's friend marks belong to the account. The first
    // sign-in of a process links with the background data; after a sign-out the links went with the
    // roster and are made again, or the pickers would name the friends by their own nicknames.
    static bool dropped = false;
    UserSession::instance().addHolder(
        nullptr,
        [] {
            ContactUpload::dropQueued();
            clearRosterAtLogout();
            dropped = true;
        },
        [] {
            if (std::exchange(dropped, false))
                FriendList::sharedInstance()->markUserAsVip();
        });
}

bool stopRosterAndUploads(int timeoutMs)
{
    // The uploads' queue is retired here and joined with the other retired queues.
    ContactUpload::retireQueue();
    return FriendList::sharedInstance()->shutdown(timeoutMs);
}

void clearRosterAtLogout()
{
    FriendList *roster = FriendList::sharedInstance();
    roster->clearFriendWhenLogout();
    roster->setFriendComplete(false);
    FriendContactMapObj::instance()->clearMemoryData();
    // The book is the machine's, its friend marks the account's.
    for (const auto &contact : RosterAddressBook::instance().allContacts())
        contact->setIsFriend(false);
    RosterAddressBook::instance().reloadContactsTable();
}
