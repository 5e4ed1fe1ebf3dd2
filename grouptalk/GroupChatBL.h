#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "account/UserBL.h"
#include "grouptalk/GroupChatDB.h"
#include "grouptalk/GroupObject.h"
#include "grouptalk/GroupRelationDB.h"
#include "grouptalk/GroupSessionDB.h"

// The local group store: headers and memberships together, members with their profiles, the red-dot
// tips and the users seen in a group's running call. Works synchronously on the caller's thread through
// the database queue. Each user makes its own instance; writes through one instance never overlap (a
// replacement's deletion and insertion stay one step).
class GroupChatBL
{
public:
    QStringList getAllGroupIds() const;
    QList<GroupObjectPtr> getAllGroupChat() const;
    // Nothing for an empty id; for an id that is not stored, a group without id and members. Members
    // get the stored profile, else one with their id (and the friend-of-friend avatar and nickname).
    GroupObjectPtr getGroupObjectByGroupID(const QString &groupId) const;
    QString getGroupNameByGroupID(const QString &groupId) const;
    QString getGroupImagePathByGroupID(const QString &groupId) const;
    QString getGroupNickNameByGroupID(const QString &groupId, const QString &userId) const;
    bool getGroupNameIsSetByGroupID(const QString &groupId) const;
    // Header and memberships (appended).
    void addGroupChatObject(const GroupObjectPtr &group) const;
    // Header rewritten; a non-empty member list replaces every stored membership of the group.
    void replaceGroupChatObject(const GroupObjectPtr &group) const;
    // Headers only.
    void replaceGroupChatObjects(const QList<GroupObjectPtr> &groups) const;
    bool groupIsExistByGroupID(const QString &groupId) const;
    // Header and memberships; the tip, pin and call members stay.
    void deleteGroupByGroupID(const QString &groupId) const;
    void addOrInsertGroupChatByGroupId(const QString &groupId, const QString &groupName,
        const QString &groupImage, const QString &createTime, const QString &lastMeetCallTime,
        const QString &tipContent) const;
    QHash<QString, QString> groupRedDotDictionary() const;
    void deleteGroupRedDot(const QString &groupId) const;
    void addSessionCallingMembers(const QString &groupId, const QStringList &members) const;
    QStringList getSessionCallingMembers(const QString &groupId) const;
    void deleteSessionCallingByGroupID(const QString &groupId) const;

    QString tgroupID() const;

private:
    void remember(const QString &groupId) const;
    void addLocked(const GroupObjectPtr &group) const;

    GroupChatDB m_groupDB;
    UserBL m_userBL;
    GroupRelationDB m_relationDB;
    GroupSessionDB m_sessionDB;
    // Holds a write's statements together against other writes through this instance.
    mutable QRecursiveMutex m_writeLock;
    mutable QMutex m_idLock;
    mutable QString m_tgroupID;
};
