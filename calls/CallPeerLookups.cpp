/*
 * Puts plain static functions in front of the installable lookups, so that callers need not test
 * keys or null texts themselves. The friend, number-cache, friend-of-friend and group-name
 * functions answer an empty key at once without asking the lookup. The name, photo and stranger
 * functions pass their arguments on as given.
 */
#include "calls/CallPeerLookups.h"

QString CallPeerLookups::contactNameByNumber(const QString &number)
{
    const QString name = instance().nameByPhoneNumber(number);
    // A null QString and an empty one differ for isNull(); turning null into "" gives callers one
    // form of "no name".
    return name.isNull() ? QString(QLatin1String("")) : name;
}

QPixmap CallPeerLookups::contactPhotoByNumber(const QString &number)
{
    return instance().bigImageByNumber(number);
}

FriendInfoPtr CallPeerLookups::friendByVoxLinId(const QString &voxlinId)
{
    return voxlinId.isEmpty() ? nullptr : instance().rosterFriendByVoxLinId(voxlinId);
}

FriendInfoPtr CallPeerLookups::friendByPhoneNum(const QString &phoneNum)
{
    return phoneNum.isEmpty() ? nullptr : instance().rosterFriendByPhoneNum(phoneNum);
}

FriendInfoPtr CallPeerLookups::storedFriend(const QString &voxlinId)
{
    return voxlinId.isEmpty() ? nullptr : instance().storedFriendByVoxLinId(voxlinId);
}

PhoneNumber2FriendInfoContactInfoPtr CallPeerLookups::numberCache(const QString &phoneNum)
{
    return phoneNum.isEmpty() ? nullptr : instance().numberCacheEntry(phoneNum);
}

FriendOfFriendPtr CallPeerLookups::friendOfFriend(const QString &voxlinId)
{
    return voxlinId.isEmpty() ? nullptr : instance().friendOfFriendById(voxlinId);
}

void CallPeerLookups::rememberStranger(const QString &voxlinId, const QString &phoneNum)
{
    instance().saveStranger(voxlinId, phoneNum);
}

QString CallPeerLookups::strangerId(const QString &phoneNum)
{
    const QString id = instance().strangerIdByNumber(phoneNum);
    return id.isNull() ? QString(QLatin1String("")) : id;
}

QString CallPeerLookups::groupNameSetByUser(const QString &groupId)
{
    // An empty group id never reaches the lookup.
    return groupId.isEmpty() ? QString() : instance().userSetGroupName(groupId);
}
