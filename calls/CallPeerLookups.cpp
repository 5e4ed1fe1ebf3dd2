#include "calls/CallPeerLookups.h"

#include <QMutex>

namespace {

QMutex g_mutex;

CallPeerLookups &installed()
{
    static CallPeerLookups lookups;
    return lookups;
}

} // namespace

CallPeerLookups CallPeerLookups::current()
{
    QMutexLocker lock(&g_mutex);
    return installed();
}

void CallPeerLookups::update(const std::function<void(CallPeerLookups &)> &change)
{
    QMutexLocker lock(&g_mutex);
    change(installed());
}

FriendInfoPtr CallPeerLookups::friendByVoxLinId(const QString &voxlinId)
{
    const auto lookup = current().rosterFriendByVoxLinId;
    return lookup && !voxlinId.isEmpty() ? lookup(voxlinId) : nullptr;
}

FriendInfoPtr CallPeerLookups::friendByPhoneNum(const QString &phoneNum)
{
    const auto lookup = current().rosterFriendByPhoneNum;
    return lookup && !phoneNum.isEmpty() ? lookup(phoneNum) : nullptr;
}

QString CallPeerLookups::groupNameSetByUser(const QString &groupId)
{
    const auto lookup = current().userSetGroupName;
    return lookup && !groupId.isEmpty() ? lookup(groupId) : QString();
}
