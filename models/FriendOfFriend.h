#pragma once

#include <QString>

#include <memory>

#include "models/LockedRecord.h"

struct FriendOfFriendFields
{
    QString voxLinId;
    QString faceUrl;
    QString nickName;
};

// The small cached profile of a user who is not a friend (a group-talk member or a caller).
class FriendOfFriend : public LockedRecord<FriendOfFriendFields>
{
public:
    using Fields = FriendOfFriendFields;

    QString voxLinId() const { return get(&Fields::voxLinId); }
    void setVoxLinId(const QString &v) { set(&Fields::voxLinId, v); }
    QString faceUrl() const { return get(&Fields::faceUrl); }
    void setFaceUrl(const QString &v) { set(&Fields::faceUrl, v); }
    QString nickName() const { return get(&Fields::nickName); }
    void setNickName(const QString &v) { set(&Fields::nickName, v); }
};

using FriendOfFriendPtr = std::shared_ptr<FriendOfFriend>;
