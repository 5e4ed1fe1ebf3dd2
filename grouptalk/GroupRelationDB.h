#pragma once

#include <QList>
#include <QString>

#include "core/BaseDB.h"
#include "grouptalk/GroupObject.h"

// Memberships (GroupRelationInfo2). Nothing keeps a (group, user) pair single: every insert adds a row.
class GroupRelationDB : public BaseDB
{
public:
    // One unit for the whole list; absent texts of each member become "" first.
    void addGroupChatObjects(const QList<GroupMemberPtr> &members) const;
    void delegaeGroupRelationByGroupID(const QString &groupId) const;
    // The last matching row's nickname; "" when there is none.
    QString getGroupNickNameByGroupIDInDB(const QString &groupId, const QString &userId) const;
    // One unit per member, absent texts filled first.
    void addGroupChatObject(const GroupObjectPtr &group) const;
    // Absent texts stored as NULL.
    void addGroupRelationObject(const GroupMemberPtr &member) const;
    void updateGroupID(const QString &oldGroupId, const QString &newGroupId) const;
};
