#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

#include "models/FriendInfo.h"
#include "models/FriendOfFriend.h"
#include "models/PhoneNumber2FriendInfoContactInfo.h"
#include "platform/Hooks.h"

// What the call views and notices ask of features that own the data: the address book, the friend
// roster and its tables, the stranger table and the group-talk names. Each feature installs its lookup;
// an unset one answers nothing (and a store is skipped).
struct CallPeerLookups : HookTable<CallPeerLookups>
{
    // The app calls every member on the GUI thread.
    // The address book's name for a number ("" when it knows none) and its photo (a null pixmap).
    Hook<QString(const QString &number)> nameByPhoneNumber { this, "nameByPhoneNumber" };
    Hook<QPixmap(const QString &number)> bigImageByNumber { this, "bigImageByNumber" };
    // The live roster's friend with that user id or phone number; nothing when there is none.
    Hook<FriendInfoPtr(const QString &voxlinId)> rosterFriendByVoxLinId { this, "rosterFriendByVoxLinId" };
    Hook<FriendInfoPtr(const QString &phoneNum)> rosterFriendByPhoneNum { this, "rosterFriendByPhoneNum" };
    // The stored friend table's row for a user id (the roster may not be loaded yet); nothing for none.
    Hook<FriendInfoPtr(const QString &voxlinId)> storedFriendByVoxLinId { this, "storedFriendByVoxLinId" };
    // The number cache's pair (address-book person, friend) for a number; nothing for none.
    Hook<PhoneNumber2FriendInfoContactInfoPtr(const QString &phoneNum)> numberCacheEntry { this, "numberCacheEntry" };
    // The cached profile of a friend of a friend; nothing for none.
    Hook<FriendOfFriendPtr(const QString &voxlinId)> friendOfFriendById { this, "friendOfFriendById" };
    // The stranger table: remember a caller's id for the number (in the background), and the stored
    // id for a number ("" for none).
    Hook<void(const QString &voxlinId, const QString &phoneNum)> saveStranger { this, "saveStranger" };
    Hook<QString(const QString &phoneNum)> strangerIdByNumber { this, "strangerIdByNumber" };
    // The group's stored name when the user set it; "" otherwise.
    Hook<QString(const QString &groupId)> userSetGroupName { this, "userSetGroupName" };

    // Each asks its lookup, answering nothing (a null-free "" for texts) when none is installed or the
    // key is empty.
    static QString contactNameByNumber(const QString &number);
    static QPixmap contactPhotoByNumber(const QString &number);
    static FriendInfoPtr friendByVoxLinId(const QString &voxlinId);
    static FriendInfoPtr friendByPhoneNum(const QString &phoneNum);
    static FriendInfoPtr storedFriend(const QString &voxlinId);
    static PhoneNumber2FriendInfoContactInfoPtr numberCache(const QString &phoneNum);
    static FriendOfFriendPtr friendOfFriend(const QString &voxlinId);
    static void rememberStranger(const QString &voxlinId, const QString &phoneNum);
    static QString strangerId(const QString &phoneNum);
    static QString groupNameSetByUser(const QString &groupId);
};
