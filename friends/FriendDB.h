#pragma once

#include <QList>
#include <QString>

#include "core/BaseDB.h"
#include "models/FriendInfo.h"

// The friend tables of the per-user database: the profile in UserBaseInfo and the friend relation in
// NewFriendInfo, joined on the user id. A user is a friend exactly when NewFriendInfo holds its id; a
// profile without a relation is only the profile cache and is never returned here.
class FriendDB : public BaseDB
{
public:
    // Every friend, with its remark and the short display name set.
    QList<FriendInfoPtr> getALLFriendInfo() const;
    // A friend has this number as its phone number or one of its two further forms.
    bool getFriendInfoIsExists(const QString &phoneNum) const;
    FriendInfoPtr getFriendByVoxLinId(const QString &voxlinId) const;
    FriendInfoPtr getFriendByPhoneNum(const QString &phoneNum) const;
    // Writes the batch in one transaction: new rows are inserted; existing profiles change only their
    // number, nickname, signature, pictures and birthday, existing relations their number forms, remark
    // and new mark.
    bool addListFriendsRecordPartProperties2(const QList<FriendInfoPtr> &friends) const;
    bool updateAllNewFriends2Read() const;
    // Removes the relation only; the profile stays as the cached profile.
    bool deleteFriendInfoById(const QString &voxlinId) const;

    // Absent texts of the written fields become "" (the ids, the number and the remark stay as they are).
    static void checkFriendInfoValid(const FriendInfoPtr &friendInfo);

private:
    // One statement in a transaction of its own.
    bool runAlone(const QString &sql, const QVariantList &args) const;
};
