#pragma once

#include <QString>

#include <memory>

#include "models/UserBaseInfo.h"

// One member of a group or of a running group call. Plain fields: a member is filled by one reader and
// then only read.
class GroupMember
{
public:
    QString userId() const { return m_userId; }
    void setUserId(const QString &v) { m_userId = v; }
    QString groupNickName() const { return m_groupNickName; }
    void setGroupNickName(const QString &v) { m_groupNickName = v; }
    QString groupId() const { return m_groupId; }
    void setGroupId(const QString &v) { m_groupId = v; }
    // "no", "fix" or "flow" in a running call.
    QString micType() const { return m_micType; }
    void setMicType(const QString &v) { m_micType = v; }
    QString callStatus() const { return m_callStatus; }
    void setCallStatus(const QString &v) { m_callStatus = v; }
    QString version() const { return m_version; }
    void setVersion(const QString &v) { m_version = v; }
    QString enterTime() const { return m_enterTime; }
    void setEnterTime(const QString &v) { m_enterTime = v; }
    // Starts as an empty profile; readers may set another or none.
    UserBaseInfoPtr userBaseInfo() const { return m_userBaseInfo; }
    void setUserBaseInfo(const UserBaseInfoPtr &v) { m_userBaseInfo = v; }

    // The label of the member on every group screen, never empty. May store the display name of the
    // friend whose number the member's profile carries.
    QString showName() const;
    // What showName() says of a member it has no name for.
    static QString unknownName();

private:
    QString m_userId;
    QString m_groupNickName;
    QString m_groupId;
    QString m_micType;
    QString m_callStatus;
    QString m_version;
    QString m_enterTime;
    UserBaseInfoPtr m_userBaseInfo = std::make_shared<UserBaseInfo>();
};

using GroupMemberPtr = std::shared_ptr<GroupMember>;
