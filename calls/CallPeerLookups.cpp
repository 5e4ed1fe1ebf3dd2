#include "calls/CallPeerLookups.h"

FriendInfoPtr CallPeerLookups::friendByVoxLinId(const QString &voxlinId)
{
    const auto &lookup = instance().rosterFriendByVoxLinId;
    return lookup && !voxlinId.isEmpty() ? lookup(voxlinId) : nullptr;
}

FriendInfoPtr CallPeerLookups::friendByPhoneNum(const QString &phoneNum)
{
    const auto &lookup = instance().rosterFriendByPhoneNum;
    return lookup && !phoneNum.isEmpty() ? lookup(phoneNum) : nullptr;
}

QString CallPeerLookups::groupNameSetByUser(const QString &groupId)
{
    const auto &lookup = instance().userSetGroupName;
    return lookup && !groupId.isEmpty() ? lookup(groupId) : QString();
}
