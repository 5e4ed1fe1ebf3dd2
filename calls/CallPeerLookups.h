#pragma once

#include <QString>

#include <functional>

#include "friends/FriendInfo.h"
#include "platform/Hooks.h"

// What the call views and notices ask of features that own the data: the live friend roster and the
// group-talk names. Each feature installs its lookup; an empty one answers nothing.
struct CallPeerLookups : HookTable<CallPeerLookups>
{
    // The live roster's friend with that user id or phone number; nothing when there is none.
    Hook<FriendInfoPtr(const QString &voxlinId)> rosterFriendByVoxLinId { this, "rosterFriendByVoxLinId" };
    Hook<FriendInfoPtr(const QString &phoneNum)> rosterFriendByPhoneNum { this, "rosterFriendByPhoneNum" };
    // The group's stored name when the user set it; "" otherwise.
    Hook<QString(const QString &groupId)> userSetGroupName { this, "userSetGroupName" };


    static FriendInfoPtr friendByVoxLinId(const QString &voxlinId);
    static FriendInfoPtr friendByPhoneNum(const QString &phoneNum);
    static QString groupNameSetByUser(const QString &groupId);
};
