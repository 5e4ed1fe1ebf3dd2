#pragma once

#include <QList>
#include <QString>

#include "friends/FriendOfFriendDB.h"
#include "models/FriendOfFriend.h"

// Small profiles of users met in group talk or named in pushed commands. Saves run in the background;
// the read runs on the caller's thread.
class FriendOfFriendBL
{
public:
    void saveOrUpdateFriendOfFriendList(const QList<FriendOfFriendPtr> &list) const;
    FriendOfFriendPtr getFriendOfFriendById(const QString &voxLinId) const;

private:
    FriendOfFriendDB m_friendOfFriendDB;
};
