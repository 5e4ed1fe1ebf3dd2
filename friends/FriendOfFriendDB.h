#pragma once

#include <QList>
#include <QString>

#include "core/BaseDB.h"
#include "models/FriendOfFriend.h"

// The table friendoffriend: one small profile per user id; a save replaces the row.
class FriendOfFriendDB : public BaseDB
{
public:
    // Entries with an empty id are skipped; the others are written in one transaction.
    bool saveOrUpdateFriendOfFriendList(const QList<FriendOfFriendPtr> &list) const;
    bool saveOrUpdateFriendOfFriend(const FriendOfFriendPtr &friendOfFriend) const;
    FriendOfFriendPtr getFriendOfFriendById(const QString &voxLinId) const;
};
