#pragma once

#include <QString>

#include <functional>

#include "friends/FriendInfo.h"

// What the call views and notices ask of features that own the data: the live friend roster and the
// group-talk names. Each feature installs its lookup; an empty one answers nothing.
struct CallPeerLookups
{
    // The live roster's friend with that user id or phone number; nothing when there is none.
    std::function<FriendInfoPtr(const QString &voxlinId)> rosterFriendByVoxLinId;
    std::function<FriendInfoPtr(const QString &phoneNum)> rosterFriendByPhoneNum;
    // The group's stored name when the user set it; "" otherwise.
    std::function<QString(const QString &groupId)> userSetGroupName;

    static CallPeerLookups current();
    static void update(const std::function<void(CallPeerLookups &)> &change);

    static FriendInfoPtr friendByVoxLinId(const QString &voxlinId);
    static FriendInfoPtr friendByPhoneNum(const QString &phoneNum);
    static QString groupNameSetByUser(const QString &groupId);
};
