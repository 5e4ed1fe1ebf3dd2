#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "grouptalk/GroupMember.h"
#include "models/LockedRecord.h"

struct GroupObjectFields
{
    QString name;
    QString groupId;
    // Absent until a reader sets it.
    std::optional<QList<GroupMemberPtr>> memberList;
    QString icon;
    QString creatorUsersID;
    // The service's times, "yyyy-MM-dd HH:mm:ss" in UTC+8 (read with parse_service_time).
    QString createTime;
    QString lastMeetCallTime;
    bool receiveMsg = true;
    qint32 maxMemberCount = 0;
    qint32 callCount = 0;
    qint32 currentCallCount = 0; // 0: no call is running
    qint32 favoritCount = 0;
    bool isGrupName = false;
    // The list's order key: the later of the last call and the pin, written as a service time.
    QString sortTime;
};

// One talk group. Screens, the business layer's workers and the store read and set it at once, so every
// field sits behind the record's lock.
class GroupObject : public LockedRecord<GroupObjectFields>
{
public:
    using Fields = GroupObjectFields;

    QString name() const { return get(&Fields::name); }
    void setName(const QString &v) { set(&Fields::name, v); }
    QString groupId() const { return get(&Fields::groupId); }
    void setGroupId(const QString &v) { set(&Fields::groupId, v); }
    std::optional<QList<GroupMemberPtr>> memberList() const { return get(&Fields::memberList); }
    void setMemberList(const std::optional<QList<GroupMemberPtr>> &v) { set(&Fields::memberList, v); }
    // The members, or none when the list is absent.
    QList<GroupMemberPtr> members() const { return memberList().value_or(QList<GroupMemberPtr>()); }
    void appendMember(const GroupMemberPtr &member)
    {
        update([&](Fields &f) {
            if (!f.memberList)
                f.memberList.emplace();
            f.memberList->append(member);
        });
    }
    QString icon() const { return get(&Fields::icon); }
    void setIcon(const QString &v) { set(&Fields::icon, v); }
    QString creatorUsersID() const { return get(&Fields::creatorUsersID); }
    void setCreatorUsersID(const QString &v) { set(&Fields::creatorUsersID, v); }
    QString createTime() const { return get(&Fields::createTime); }
    void setCreateTime(const QString &v) { set(&Fields::createTime, v); }
    QString lastMeetCallTime() const { return get(&Fields::lastMeetCallTime); }
    void setLastMeetCallTime(const QString &v) { set(&Fields::lastMeetCallTime, v); }
    bool receiveMsg() const { return get(&Fields::receiveMsg); }
    void setReceiveMsg(bool v) { set(&Fields::receiveMsg, v); }
    qint32 maxMemberCount() const { return get(&Fields::maxMemberCount); }
    void setMaxMemberCount(qint32 v) { set(&Fields::maxMemberCount, v); }
    qint32 callCount() const { return get(&Fields::callCount); }
    void setCallCount(qint32 v) { set(&Fields::callCount, v); }
    qint32 currentCallCount() const { return get(&Fields::currentCallCount); }
    void setCurrentCallCount(qint32 v) { set(&Fields::currentCallCount, v); }
    qint32 favoritCount() const { return get(&Fields::favoritCount); }
    void setFavoritCount(qint32 v) { set(&Fields::favoritCount, v); }
    bool isGrupName() const { return get(&Fields::isGrupName); }
    void setIsGrupName(bool v) { set(&Fields::isGrupName, v); }
    QString sortTime() const { return get(&Fields::sortTime); }
    void setSortTime(const QString &v) { set(&Fields::sortTime, v); }
};

using GroupObjectPtr = std::shared_ptr<GroupObject>;
