#pragma once

#include <QString>

#include "core/BaseDB.h"
#include "grouptalk/GroupMember.h"

// Kept for its two operations, which store and find nothing: memberships live in GroupRelationDB.
class GroupMemberDB : public BaseDB
{
public:
    void addOrReplaceGroupMemberInfo(const GroupMemberPtr &) const { }
    GroupMemberPtr getGroupMemberInfoByUserID(const QString &) const { return nullptr; }
};
