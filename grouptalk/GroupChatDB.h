#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/BaseDB.h"
#include "grouptalk/GroupObject.h"

// Group headers (GroupChatInfo2) and the reads that join memberships and tips to them.
class GroupChatDB : public BaseDB
{
public:
    QStringList getAllGroupIds() const;
    // Always an object: for an id that is not stored, one with its starting values, an empty member list
    // and no group id; a header without memberships reads back with one blank member (the outer join).
    GroupObjectPtr getGroupObjectByGroupID(const QString &groupId) const;
    QString getGroupNameByGroupIDInDB(const QString &groupId) const;
    QString getGroupImagePathByGroupIDInDB(const QString &groupId) const;
    bool getGroupNameIsSetByGroupIDInDB(const QString &groupId) const;
    bool groupIsExistByGroupID(const QString &groupId) const;
    // Absent texts of the caller's object become "" first.
    void addGroupChatObject(const GroupObjectPtr &group) const;
    // Headers only, one unit for the whole list; absent texts are stored as NULL.
    void replaceGroupChatObjects(const QList<GroupObjectPtr> &groups) const;
    void deleteGroupByGroupID(const QString &groupId) const;
    void addOrInsertGroupChatByGroupId(const QString &groupId, const QString &groupName,
        const QString &groupImage, const QString &createTime, const QString &lastMeetCallTime) const;
    // Tips of groups that have a header row, by group id.
    QHash<QString, QString> getAllRedDotGroupIds() const;
    void replaceGroupChatObject(const GroupObjectPtr &group) const;
    QList<GroupObjectPtr> getAllGroupChat() const;

    // Fills the absent texts that a stored header must not hold as NULL.
    static void fillAbsentTexts(const GroupObjectPtr &group);
};
