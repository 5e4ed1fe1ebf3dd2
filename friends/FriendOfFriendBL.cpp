/*
 * Hands a non-empty list by value to a background task that builds its own FriendOfFriendDB, so
 * the save depends on neither the caller nor this object.
 */
#include "friends/FriendOfFriendBL.h"

#include "platform/Dispatch.h"

void FriendOfFriendBL::saveOrUpdateFriendOfFriendList(const QList<FriendOfFriendPtr> &list) const
{
    if (list.isEmpty())
        return;
    platform::dispatch_global_async([list] { FriendOfFriendDB().saveOrUpdateFriendOfFriendList(list); });
}

FriendOfFriendPtr FriendOfFriendBL::getFriendOfFriendById(const QString &voxLinId) const
{
    return m_friendOfFriendDB.getFriendOfFriendById(voxLinId);
}
