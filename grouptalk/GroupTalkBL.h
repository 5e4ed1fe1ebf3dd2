#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "grouptalk/GroupChatBL.h"
#include "grouptalk/GroupTalkDAO.h"
#include "platform/SessionScope.h"

// The asynchronous group layer the screens use. Each operation runs its web request on the shared
// worker pool, keeps the local store in step with the answer and hands the result to the completion on
// the GUI thread. Made through create(): every running operation holds the layer, so a screen may drop
// its layer while requests are in flight.
//
// An answer counts as a success only when an error object came and its code is 0. The store steps of
// one layer run one at a time, and no lock is ever held while a worker waits for the GUI thread, so the
// GUI thread never waits on the layer.
class GroupTalkBL : public std::enable_shared_from_this<GroupTalkBL>
{
public:
    using Error = GroupTalkDAO::Error;
    using ListBlock = std::function<void(const QList<GroupObjectPtr> &groups, const Error &error)>;
    using GroupBlock = GroupTalkDAO::GroupBlock;
    using TextBlock = GroupTalkDAO::TextBlock;
    using MeetCallIdBlock = GroupTalkDAO::MeetCallIdBlock;
    using MeetCallListBlock = GroupTalkDAO::MeetCallListBlock;
    using MeetCallBlock = GroupTalkDAO::MeetCallBlock;
    using ErrorBlock = GroupTalkDAO::ErrorBlock;

    static std::shared_ptr<GroupTalkBL> create();

    QList<GroupObjectPtr> getGroupListFromLocal() const;
    // Returns the stored groups at once; the web list follows as in getGroupListFromWeb.
    QList<GroupObjectPtr> getGroupList(const ListBlock &block = {});
    void getGroupListFromWeb(const ListBlock &block = {});
    // Returns the stored copy at once (nothing for an empty id). The completion runs on the GUI thread
    // while the worker waits; the fetched group is stored only after it has returned.
    GroupObjectPtr getGroupInfoByGroupID(const QString &groupId, bool detailInfo, const GroupBlock &block);
    GroupObjectPtr getGroupInfoByGroupIDMeetID(
        const QString &groupId, const QString &meetId, bool detailInfo, const GroupBlock &block);
    void refreshGroupInfoByID(const QString &groupId);
    // Posted on the GUI thread with {"groupid": …} once the service has made a group the user asked
    // for, after it was stored (where a completion was given): the group tab lists it at once.
    static const QString kGroupMadeNotification;

    // Stores the new group before the completion runs; without a completion nothing is stored.
    void createGroupByMemberList(const QStringList &userIds, const GroupBlock &block = {});
    void createGroupByUsersIdList(
        const QStringList &userIds, const QString &tempGroupID, const GroupBlock &block = {});
    void modifyGroupInfo(const GroupObjectPtr &group, const TextBlock &block = {});
    void modifyGroupMemberInfo(const GroupObjectPtr &group, const TextBlock &block = {});
    void joinGroup(
        const QString &groupId, bool isCalling, const QStringList &userIds, const TextBlock &block = {});
    // No user ids: the user himself leaves. Code 105 (no member) counts as left.
    void quitGroup(const QString &groupId, const QStringList &userIds, const TextBlock &block = {});
    void dismissGroup(const QString &groupId, const TextBlock &block = {});
    void modifyMemberInfo(const QString &groupId, const QString &memberId, const QString &nickname,
        const TextBlock &block = {});
    void createMeetCallByGroupID(
        const QString &groupId, const QStringList &userIds, const MeetCallIdBlock &block = {});
    void getMeetCallInfoListById(const QString &groupId, const MeetCallListBlock &block = {});
    void getMeetCallInfoByMeetCallId(
        const QString &meetCallId, const QString &groupId, const MeetCallBlock &block = {});
    void removeUserBySessionID(
        const QString &sessionId, const QStringList &userIds, const ErrorBlock &block = {});
    void deleteGroupByID(const QString &groupId);

    const GroupChatBL &db() const { return m_db; }
    const GroupTalkDAO &dao() const { return m_dao; }

    // The service's refusals meaning that the group is not the user's any more: it is gone, or he is
    // not among its members.
    static constexpr int kNoGroupErrno = 104;
    static constexpr int kNotMemberErrno = 105;

    static bool succeeded(const Error &error) { return error && error->code == 0; }
    // What a failure notice says: the service's reason, or the generic failure when it gave none.
    static QString failureText(const Error &error)
    {
        return error && !error->description.isEmpty() ? error->description
                                                      : QStringLiteral("服务器忙，请稍后再试！");
    }

private:
    GroupTalkBL() = default;

    // Runs the work on a worker of the shared pool, holding the layer.
    void onQueue(std::function<void(GroupTalkBL &self)> work);
    // One store step at a time per layer, and none for a session that has ended: the database in place
    // is the next account's by then.
    template<typename Step>
    void storeStep(Step &&step)
    {
        QMutexLocker lock(&m_storeSteps);
        if (platform::SessionScope::requestStillOpen())
            step();
    }
    void synchroniseList(const QList<GroupObjectPtr> &groups);
    void fetchGroupOnWorker(const QString &groupId, bool detailInfo, const GroupBlock &block);
    std::pair<GroupObjectPtr, Error> createOnWorker(const QStringList &userIds) const;

    GroupChatBL m_db;
    GroupTalkDAO m_dao;
    QMutex m_storeSteps;
};

// Asks whether a running two-party call may turn into a group call; one instance per request, its
// requests one after the other.
class P2PBL : public std::enable_shared_from_this<P2PBL>
{
public:
    static std::shared_ptr<P2PBL> create();
    ~P2PBL();
    // The block runs on the GUI thread: code 0 with the reply (its "group" is "true" or "false"), or
    // -10000 for any failure.
    void judgeEnableP2P2GroupChat(const QString &userId, const QString &requestType, const QString &callId,
        const std::function<void(const ApiError &error)> &block);

private:
    P2PBL();
    struct Queue;
    std::unique_ptr<Queue> m_queue;
};
