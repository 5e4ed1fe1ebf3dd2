#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "core/ApiError.h"
#include "grouptalk/GroupObject.h"
#include "grouptalk/MeetCallObject.h"

// The group requests of the web API ("/cluster/…"). Synchronous: every operation runs its request on
// the caller's thread and calls its completion there before it returns. A completion gets beside its
// payload an error object (code 0 on success, the server's "errno", or -10000 when the request failed
// or the reply was malformed or too large); a few answers come without one and a few not at all.
class GroupTalkDAO
{
public:
    using Error = std::optional<ApiError>;
    using GroupIdBlock = std::function<void(const QString &groupId, const Error &error)>;
    using GroupBlock = std::function<void(const GroupObjectPtr &group, const Error &error)>;
    using GroupListBlock
        = std::function<void(const std::optional<QList<GroupObjectPtr>> &groups, const Error &error)>;
    using TextBlock = std::function<void(const QString &content, const Error &error)>;
    using MeetCallIdBlock
        = std::function<void(const QString &groupId, const QString &meetCallId, const Error &error)>;
    using MeetCallListBlock
        = std::function<void(const std::optional<QList<MeetCallObjectPtr>> &calls, const Error &error)>;
    using MeetCallBlock = std::function<void(const MeetCallObjectPtr &call, const Error &error)>;
    using ErrorBlock = std::function<void(const Error &error)>;

    void createGroupByUsersIdList(const QStringList &userIds, const GroupIdBlock &block) const;
    void getGroupInfoByGroupID(const QString &groupId, bool detailInfo, const GroupBlock &block) const;
    void getGroupInfoByMeetID(const QString &meetCallId, bool detailInfo, const GroupBlock &block) const;
    void modifyGroupName(const GroupObjectPtr &group, const TextBlock &block) const;
    // Sends the signed-in user's own nickname taken from the group's member list.
    void modifyGroupMemberName(const GroupObjectPtr &group, const TextBlock &block) const;
    void dismissGroup(const QString &groupId, const TextBlock &block) const;
    void joinGroup(
        const QString &groupId, bool isCalling, const QStringList &userIds, const TextBlock &block) const;
    void modifyMemberInfo(const QString &groupId, const QString &memberId, const QString &nickname,
        const TextBlock &block) const;
    void quitGroup(const QString &groupId, const QStringList &userIds, const TextBlock &block) const;
    void createMeetCallByGroupID(
        const QString &groupId, const QStringList &userIds, const MeetCallIdBlock &block) const;
    void getMeetCallInfoListByGroupId(const QString &groupId, const MeetCallListBlock &block) const;
    void getMeetCallInfoByMeetCallId(
        const QString &meetCallId, const QString &groupId, const MeetCallBlock &block) const;
    void getGroupList(const GroupListBlock &block) const;
    void daoRemoveUserSessionID(
        const QString &meetCallId, const QStringList &userIds, const ErrorBlock &block) const;

    // Replies larger than this are not read.
    static constexpr qsizetype kMaxReplyChars = 1024 * 1024;
    // Entries read from one list; the rest are dropped.
    static constexpr int kMaxListEntries = 1000;

    // A group record into a new group (members with profiles, unknown users cached as friends of friends).
    static GroupObjectPtr groupFromRecord(const QVariantMap &record);
    static MeetCallObjectPtr meetCallFromRecord(const QVariantMap &record, const QString &groupId);
    // A user-id list as the requests carry it: Base64 of its JSON array, then percent-encoded.
    static QString encodedUserIds(const QStringList &userIds);
};

// The error object of a failed request.
ApiError group_request_failure();
