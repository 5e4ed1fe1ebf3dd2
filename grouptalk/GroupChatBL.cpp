/*
 * Reads and writes groups, their memberships and the members of running sessions, spread over
 * several stores, and joins them into objects for callers. A group read takes the stored group and
 * then attaches a profile to each member. Writes that touch more than one store, or delete before
 * adding, hold m_writeLock across all their steps, so two such writers cannot interleave. Some
 * calls also note their group id in m_tgroupID, a shared value with its own lock. Where both locks
 * are needed, m_writeLock is taken first.
 */
#include "grouptalk/GroupChatBL.h"

#include "friends/FriendOfFriendBL.h"
#include "grouptalk/GroupChatExtraDB.h"

// Const methods on different threads may note an id at once, so the string is guarded by m_idLock.
// No other lock is taken here, which lets a caller already hold m_writeLock.
void GroupChatBL::remember(const QString &groupId) const
{
    QMutexLocker lock(&m_idLock);
    m_tgroupID = groupId;
}

QString GroupChatBL::tgroupID() const
{
    QMutexLocker lock(&m_idLock);
    return m_tgroupID;
}

QStringList GroupChatBL::getAllGroupIds() const
{
    return m_groupDB.getAllGroupIds();
}

// Each group is loaded by its own full read, profiles included, so the cost grows with groups and
// members. Each read also notes its id: after ids 7 and 9, tgroupID() answers 9.
QList<GroupObjectPtr> GroupChatBL::getAllGroupChat() const
{
    QList<GroupObjectPtr> groups;
    for (const QString &id : getAllGroupIds())
        if (const GroupObjectPtr group = getGroupObjectByGroupID(id))
            groups.append(group);
    return groups;
}

GroupObjectPtr GroupChatBL::getGroupObjectByGroupID(const QString &groupId) const
{
    if (groupId.isEmpty())
        return nullptr;
    remember(groupId);
    const GroupObjectPtr group = m_groupDB.getGroupObjectByGroupID(groupId);
    const FriendOfFriendBL friendsOfFriends;
    for (const GroupMemberPtr &member : group->members()) {
        const QString userId = member->userId();
        if (userId.isEmpty()) {
            // A member without a user id cannot be looked up, so his profile is cleared; he still
            // stays in the list.
            member->setUserBaseInfo(nullptr);
            continue;
        }
        UserBaseInfoPtr profile = m_userBL.getLocalFriendInfoById(userId);
        // Someone who is not a local friend still gets a profile holding at least his id. Face and
        // nickname are filled in only when the friend-of-friend cache knows him.
        if (!profile) {
            profile = std::make_shared<UserBaseInfo>();
            profile->setVoxlinId(userId);
            if (const FriendOfFriendPtr cached = friendsOfFriends.getFriendOfFriendById(userId)) {
                profile->setFaceUrl(cached->faceUrl());
                profile->setNickname(cached->nickName());
            }
        }
        member->setUserBaseInfo(profile);
    }
    return group;
}

QString GroupChatBL::getGroupNameByGroupID(const QString &groupId) const
{
    return groupId.isEmpty() ? QString(QLatin1String("")) : m_groupDB.getGroupNameByGroupIDInDB(groupId);
}

QString GroupChatBL::getGroupImagePathByGroupID(const QString &groupId) const
{
    return groupId.isEmpty() ? QString(QLatin1String("")) : m_groupDB.getGroupImagePathByGroupIDInDB(groupId);
}

QString GroupChatBL::getGroupNickNameByGroupID(const QString &groupId, const QString &userId) const
{
    return m_relationDB.getGroupNickNameByGroupIDInDB(groupId, userId);
}

bool GroupChatBL::getGroupNameIsSetByGroupID(const QString &groupId) const
{
    return !groupId.isEmpty() && m_groupDB.getGroupNameIsSetByGroupIDInDB(groupId);
}

// The caller must hold m_writeLock: header and memberships go to two stores, and the lock keeps
// other writers out between them.
void GroupChatBL::addLocked(const GroupObjectPtr &group) const
{
    m_groupDB.addGroupChatObject(group);
    m_relationDB.addGroupChatObjects(group->members());
}

void GroupChatBL::addGroupChatObject(const GroupObjectPtr &group) const
{
    if (!group || group->groupId().isEmpty())
        return;
    QMutexLocker lock(&m_writeLock);
    addLocked(group);
}

void GroupChatBL::replaceGroupChatObject(const GroupObjectPtr &group) const
{
    if (!group || group->groupId().isEmpty())
        return;
    QMutexLocker lock(&m_writeLock);
    // A group that arrives with members replaces the stored memberships whether or not its header was
    // stored: rows left by an earlier deletion of the header alone must not double the members.
    if (!group->members().isEmpty())
        m_relationDB.delegaeGroupRelationByGroupID(group->groupId());
    addLocked(group);
}

void GroupChatBL::replaceGroupChatObjects(const QList<GroupObjectPtr> &groups) const
{
    // An empty list changes nothing; it does not clear the stored groups.
    if (groups.isEmpty())
        return;
    QMutexLocker lock(&m_writeLock);
    m_groupDB.replaceGroupChatObjects(groups);
}

bool GroupChatBL::groupIsExistByGroupID(const QString &groupId) const
{
    if (groupId.isEmpty())
        return false;
    remember(groupId);
    return m_groupDB.groupIsExistByGroupID(groupId);
}

void GroupChatBL::deleteGroupByGroupID(const QString &groupId) const
{
    if (groupId.isEmpty())
        return;
    QMutexLocker lock(&m_writeLock);
    // The id is noted even when the group turns out not to be stored.
    remember(groupId);
    if (!m_groupDB.groupIsExistByGroupID(groupId))
        return;
    m_groupDB.deleteGroupByGroupID(groupId);
    m_relationDB.delegaeGroupRelationByGroupID(groupId);
}

void GroupChatBL::addOrInsertGroupChatByGroupId(const QString &groupId, const QString &groupName,
    const QString &groupImage, const QString &createTime, const QString &lastMeetCallTime,
    const QString &tipContent) const
{
    QMutexLocker lock(&m_writeLock);
    m_groupDB.addOrInsertGroupChatByGroupId(groupId, groupName, groupImage, createTime, lastMeetCallTime);
    GroupChatExtraDB().saveOrUpdateGroupRedDot(groupId, tipContent);
}

QHash<QString, QString> GroupChatBL::groupRedDotDictionary() const
{
    return m_groupDB.getAllRedDotGroupIds();
}

void GroupChatBL::deleteGroupRedDot(const QString &groupId) const
{
    GroupChatExtraDB().deleteGroupRedDot(groupId);
}

// The given list replaces the stored one: after A and B, a call with C leaves only C, and an empty
// list leaves none.
void GroupChatBL::addSessionCallingMembers(const QString &groupId, const QStringList &members) const
{
    QMutexLocker lock(&m_writeLock);
    m_sessionDB.deleteSessionCallingByGroupIDInDB(groupId);
    if (!members.isEmpty())
        m_sessionDB.addSessionCallingMembersInDB(groupId, members);
}

QStringList GroupChatBL::getSessionCallingMembers(const QString &groupId) const
{
    return m_sessionDB.getSessionCallingMembersInDB(groupId);
}

void GroupChatBL::deleteSessionCallingByGroupID(const QString &groupId) const
{
    m_sessionDB.deleteSessionCallingByGroupIDInDB(groupId);
}
