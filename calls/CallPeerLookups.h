#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

#include "models/FriendInfo.h"
#include "models/FriendOfFriend.h"
#include "models/PhoneNumber2FriendInfoContactInfo.h"

// What the call views and notices ask of features that own the data: the address book, the friend
// roster and its tables, the stranger table and the group-talk names. Each feature installs its lookup;
// an empty one answers nothing (and a store is skipped).
struct CallPeerLookups
{
    // The address book's name for a number ("" when it knows none) and its photo (a null pixmap).
    std::function<QString(const QString &number)> nameByPhoneNumber;
    std::function<QPixmap(const QString &number)> bigImageByNumber;
    // The live roster's friend with that user id or phone number; nothing when there is none.
    std::function<FriendInfoPtr(const QString &voxlinId)> rosterFriendByVoxLinId;
    std::function<FriendInfoPtr(const QString &phoneNum)> rosterFriendByPhoneNum;
    // The stored friend table's row for a user id (the roster may not be loaded yet); nothing for none.
    std::function<FriendInfoPtr(const QString &voxlinId)> storedFriendByVoxLinId;
    // The number cache's pair (address-book person, friend) for a number; nothing for none.
    std::function<PhoneNumber2FriendInfoContactInfoPtr(const QString &phoneNum)> numberCacheEntry;
    // The cached profile of a friend of a friend; nothing for none.
    std::function<FriendOfFriendPtr(const QString &voxlinId)> friendOfFriendById;
    // The stranger table: remember a caller's id for the number (in the background), and the stored
    // id for a number ("" for none).
    std::function<void(const QString &voxlinId, const QString &phoneNum)> saveStranger;
    std::function<QString(const QString &phoneNum)> strangerIdByNumber;
    // The group's stored name when the user set it; "" otherwise.
    std::function<QString(const QString &groupId)> userSetGroupName;

    static CallPeerLookups current();
    static void update(const std::function<void(CallPeerLookups &)> &change);

    // Each asks its lookup, answering nothing (a null-free "" for texts) when none is installed.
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
