/*
 * Carries out group operations as worker tasks: each calls the DAO, hands the answer to the GUI
 * thread and, where the answer changes what is stored, updates the local database through
 * storeStep. Most completions are handed over without waiting, so they may run before the store
 * step; the group info fetches wait for theirs, and createGroupByMemberList stores first. Lookups
 * that return a value read it from the database before their request is queued. P2PBL at the end
 * does the same kind of hand-over from a serial queue of its own.
 */
#include "grouptalk/GroupTalkBL.h"

#include <QSet>

#include "core/UserInfoManager.h"
#include "grouptalk/P2PDAO.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/SessionScope.h"

const QString GroupTalkBL::kGroupMadeNotification = QStringLiteral("nfGroupTalkGroupMade");

std::shared_ptr<GroupTalkBL> GroupTalkBL::create()
{
    // The constructor is private, which rules out make_shared. A shared owner is needed from the
    // start because onQueue calls shared_from_this.
    return std::shared_ptr<GroupTalkBL>(new GroupTalkBL());
}

void GroupTalkBL::onQueue(std::function<void(GroupTalkBL &self)> work)
{
    // The captured self keeps the layer alive until the work has run. Work gets the layer as a
    // parameter, so the queued lambdas need not capture this or hold a pointer of their own.
    platform::dispatch_global_async([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

namespace {

// The answer reaches the screen only while the session that asked is open: a reply that comes after a
// sign-out or a kick-off would act for the next account (a group it never left taken off its list, a
// failure shown over its tabs).
template<typename Block, typename... Args>
void handOver(const Block &block, Args... args)
{
    // The arguments are copied into the lambda because the DAO callback's references may be gone
    // by the time the GUI thread runs it. An empty completion is skipped here, so callers may pass
    // one unchecked.
    if (block)
        platform::SessionScope::answerOnGuiThread([block, args...] { block(args...); });
}

// As handOver, for a worker that waits for its answer to be taken.
template<typename Block, typename... Args>
void handOverAndWait(const Block &block, const Args &...args)
{
    // The token is taken on the worker, before the switch of thread, so that it stands for the
    // session of the request. Capturing by reference works only because the worker waits for the
    // lambda to finish. The block is called unchecked, so callers must not pass an empty one.
    const quint64 token = platform::SessionScope::requestToken();
    platform::dispatch_main_sync([&] {
        if (platform::SessionScope::stillOpen(token))
            block(args...);
    });
}

// After the completion, in the same order on the GUI thread.
void announceMade(const GroupObjectPtr &group, const GroupTalkBL::Error &error)
{
    if (!GroupTalkBL::succeeded(error) || !group)
        return;
    // Only the id is captured, so a later change to the group cannot alter what is announced.
    platform::dispatch_main_async([groupId = group->groupId()] {
        platform::NotificationCenter::defaultCenter()->postNotification(
            GroupTalkBL::kGroupMadeNotification, QVariantMap { { QStringLiteral("groupid"), groupId } });
    });
}

} // namespace

QList<GroupObjectPtr> GroupTalkBL::getGroupListFromLocal() const
{
    return m_db.getAllGroupChat();
}

QList<GroupObjectPtr> GroupTalkBL::getGroupList(const ListBlock &block)
{
    // Read before the request is queued, so the returned list cannot already contain this
    // request's answer.
    const QList<GroupObjectPtr> stored = m_db.getAllGroupChat();
    getGroupListFromWeb(block);
    return stored;
}

void GroupTalkBL::getGroupListFromWeb(const ListBlock &block)
{
    onQueue([block](GroupTalkBL &self) {
        self.m_dao.getGroupList([&](const std::optional<QList<GroupObjectPtr>> &groups, const Error &error) {
            const QList<GroupObjectPtr> list = groups.value_or(QList<GroupObjectPtr>());
            handOver(block, list, error);
            // A failed answer may carry no list and so arrive here as an empty one; synchronising
            // with it would delete every stored group.
            if (succeeded(error))
                self.synchroniseList(list);
        });
    });
}

void GroupTalkBL::synchroniseList(const QList<GroupObjectPtr> &groups)
{
    // Replacing and deleting share one step, so no other store step of this layer can come between
    // them. The step must not call storeStep itself: the mutex is not recursive and the worker
    // would block on its own lock.
    storeStep([&] {
        m_db.replaceGroupChatObjects(groups);
        QSet<QString> listed;
        for (const GroupObjectPtr &group : groups)
            listed.insert(group->groupId());
        // Removes what the service no longer lists. With A and B stored and B and C in the answer,
        // B and C are written first, the stored ids are then A, B and C, and only A is deleted
        // along with its favourite value.
        for (const QString &stored : m_db.getAllGroupIds()) {
            if (listed.contains(stored))
                continue;
            m_db.deleteGroupByGroupID(stored);
            UserInfoManager::sharedInstance()->deleteGroupFavarityValueByID(stored);
        }
    });
}

void GroupTalkBL::fetchGroupOnWorker(const QString &groupId, bool detailInfo, const GroupBlock &block)
{
    // The completion gets no group on failure, whatever the DAO delivered. On success it gets the
    // same object that is stored afterwards, so changes it makes to the group reach the database
    // too.
    m_dao.getGroupInfoByGroupID(groupId, detailInfo, [&](const GroupObjectPtr &group, const Error &error) {
        const bool ok = succeeded(error);
        // The worker waits here for the GUI thread; no lock of the layer is held meanwhile.
        handOverAndWait(block, ok ? group : nullptr, error);
        if (ok)
            storeStep([&] { m_db.replaceGroupChatObject(group); });
    });
}

GroupObjectPtr GroupTalkBL::getGroupInfoByGroupID(
    const QString &groupId, bool detailInfo, const GroupBlock &block)
{
    const GroupObjectPtr stored = m_db.getGroupObjectByGroupID(groupId);
    onQueue([groupId, detailInfo, block](GroupTalkBL &self) {
        // handOverAndWait calls its block unchecked, so a missing completion is replaced by one
        // that accepts the arguments and does nothing.
        self.fetchGroupOnWorker(groupId, detailInfo, block ? block : GroupBlock([](auto &&...) {}));
    });
    return stored;
}

GroupObjectPtr GroupTalkBL::getGroupInfoByGroupIDMeetID(
    const QString &groupId, const QString &meetId, bool detailInfo, const GroupBlock &block)
{
    // A group id takes precedence and the meet id is then ignored. With both empty, no request is
    // made and the completion never runs.
    if (!groupId.isEmpty())
        return getGroupInfoByGroupID(groupId, detailInfo, block);
    if (meetId.isEmpty())
        return nullptr;
    onQueue([meetId, detailInfo, block](GroupTalkBL &self) {
        self.m_dao.getGroupInfoByMeetID(
            meetId, detailInfo, [&](const GroupObjectPtr &group, const Error &error) {
                // Here a missing completion is skipped, so the worker goes on to the store step
                // without waiting for the GUI thread.
                if (block)
                    handOverAndWait(block, group, error);
                if (succeeded(error))
                    self.storeStep([&] { self.m_db.replaceGroupChatObject(group); });
            });
    });
    // The store is not searched by meet id, so the group can only come through the completion.
    return nullptr;
}

void GroupTalkBL::refreshGroupInfoByID(const QString &groupId)
{
    // Asks without member detail and reports to nobody; on failure the stored copy stays as it
    // was.
    onQueue([groupId](GroupTalkBL &self) {
        self.m_dao.getGroupInfoByGroupID(
            groupId, false, [&](const GroupObjectPtr &group, const Error &error) {
                if (succeeded(error))
                    self.storeStep([&] { self.m_db.replaceGroupChatObject(group); });
            });
    });
}

std::pair<GroupObjectPtr, GroupTalkBL::Error> GroupTalkBL::createOnWorker(const QStringList &userIds) const
{
    // Starts as a failure, so a callback that never runs yields an error rather than an empty
    // success. Both DAO callbacks write to this local by reference and therefore have to run
    // before the DAO calls return.
    std::pair<GroupObjectPtr, Error> result { nullptr, GroupTalkDAO::Error(group_request_failure()) };
    m_dao.createGroupByUsersIdList(userIds, [&](const QString &groupId, const Error &error) {
        if (!succeeded(error)) {
            result = { nullptr, error };
            return;
        }
        // Creation answers with an id only, so the group itself is fetched with detail, and this
        // second answer decides the result.
        m_dao.getGroupInfoByGroupID(groupId, true, [&](const GroupObjectPtr &group, const Error &fetched) {
            result = { group, fetched };
        });
    });
    return result;
}

void GroupTalkBL::createGroupByUsersIdList(
    const QStringList &userIds, const QString &, const GroupBlock &block)
{
    // Unlike createGroupByMemberList, this writes nothing to the store; a completion that needs
    // the group there must see to it.
    onQueue([userIds, block](GroupTalkBL &self) {
        const auto [group, error] = self.createOnWorker(userIds);
        handOver(block, group, error);
        announceMade(group, error);
    });
}

void GroupTalkBL::createGroupByMemberList(const QStringList &userIds, const GroupBlock &block)
{
    onQueue([userIds, block](GroupTalkBL &self) {
        const auto [group, error] = self.createOnWorker(userIds);
        if (block) {
            // Stored here, on the worker, before the completion is handed over: the GUI thread never
            // waits for a store step of the layer.
            if (succeeded(error) && group)
                self.storeStep([&] { self.m_db.addGroupChatObject(group); });
            handOver(block, group, error);
        }
        // Outside the test for a completion, so the notification is posted for a new group even
        // when nobody passed one.
        announceMade(group, error);
    });
}

void GroupTalkBL::modifyGroupInfo(const GroupObjectPtr &group, const TextBlock &block)
{
    onQueue([group, block](GroupTalkBL &self) {
        self.m_dao.modifyGroupName(group, [&](const QString &content, const Error &error) {
            handOver(block, content, error);
            // What is stored is the caller's own object, read at this point, not the text the
            // service returned. The completion was handed over first and must not count on the
            // store being up to date.
            if (succeeded(error))
                self.storeStep([&] { self.m_db.replaceGroupChatObject(group); });
        });
    });
}

void GroupTalkBL::modifyGroupMemberInfo(const GroupObjectPtr &group, const TextBlock &block)
{
    onQueue([group, block](GroupTalkBL &self) {
        self.m_dao.modifyGroupMemberName(group, [&](const QString &content, const Error &error) {
            handOver(block, content, error);
            if (succeeded(error))
                self.storeStep([&] { self.m_db.replaceGroupChatObject(group); });
        });
    });
}

void GroupTalkBL::joinGroup(
    const QString &groupId, bool isCalling, const QStringList &userIds, const TextBlock &block)
{
    onQueue([groupId, isCalling, userIds, block](GroupTalkBL &self) {
        self.m_dao.joinGroup(groupId, isCalling, userIds, [&](const QString &content, const Error &error) {
            handOver(block, content, error);
            // The join answer carries only text, so the whole list is fetched again and
            // synchroniseList brings the joined group into the store. This queues a second task
            // and the stored list it returns is ignored.
            if (succeeded(error))
                self.getGroupList([](const QList<GroupObjectPtr> &, const Error &) {});
        });
    });
}

void GroupTalkBL::quitGroup(const QString &groupId, const QStringList &userIds, const TextBlock &block)
{
    onQueue([groupId, userIds, block](GroupTalkBL &self) {
        self.m_dao.quitGroup(groupId, userIds, [&](const QString &content, const Error &error) {
            handOver(block, content, error);
            // Code 105 removes the stored group although the completion still receives it as an
            // error. A missing error object or another code, 104 for instance, leaves the group
            // stored.
            if (error && (error->code == 0 || error->code == kNotMemberErrno))
                self.storeStep([&] { self.m_db.deleteGroupByGroupID(groupId); });
        });
    });
}

void GroupTalkBL::dismissGroup(const QString &groupId, const TextBlock &block)
{
    onQueue([groupId, block](GroupTalkBL &self) {
        self.m_dao.dismissGroup(groupId, [&](const QString &content, const Error &error) {
            handOver(block, content, error);
            if (succeeded(error))
                self.storeStep([&] { self.m_db.deleteGroupByGroupID(groupId); });
        });
    });
}

void GroupTalkBL::modifyMemberInfo(
    const QString &groupId, const QString &memberId, const QString &nickname, const TextBlock &block)
{
    onQueue([groupId, memberId, nickname, block](GroupTalkBL &self) {
        self.m_dao.modifyMemberInfo(
            groupId, memberId, nickname, [&](const QString &content, const Error &error) {
                handOver(block, content, error);
                // The new nickname is not written directly: a second task fetches the group and
                // stores it, so the database follows some time after the completion was handed
                // over.
                if (succeeded(error))
                    self.refreshGroupInfoByID(groupId);
            });
    });
}

void GroupTalkBL::createMeetCallByGroupID(
    const QString &groupId, const QStringList &userIds, const MeetCallIdBlock &block)
{
    onQueue([groupId, userIds, block](GroupTalkBL &self) {
        self.m_dao.createMeetCallByGroupID(
            groupId, userIds, [&](const QString &group, const QString &meetCallId, const Error &error) {
                handOver(block, group, meetCallId, error);
            });
    });
}

void GroupTalkBL::getMeetCallInfoListById(const QString &groupId, const MeetCallListBlock &block)
{
    onQueue([groupId, block](GroupTalkBL &self) {
        self.m_dao.getMeetCallInfoListByGroupId(
            groupId, [&](const std::optional<QList<MeetCallObjectPtr>> &calls, const Error &error) {
                // The list stays optional, so the completion can tell an absent list from an empty
                // one, which getGroupListFromWeb does not allow.
                handOver(block, calls, error);
            });
    });
}

void GroupTalkBL::getMeetCallInfoByMeetCallId(
    const QString &meetCallId, const QString &groupId, const MeetCallBlock &block)
{
    onQueue([meetCallId, groupId, block](GroupTalkBL &self) {
        self.m_dao.getMeetCallInfoByMeetCallId(meetCallId, groupId,
            [&](const MeetCallObjectPtr &call, const Error &error) { handOver(block, call, error); });
    });
}

void GroupTalkBL::removeUserBySessionID(
    const QString &sessionId, const QStringList &userIds, const ErrorBlock &block)
{
    onQueue([sessionId, userIds, block](GroupTalkBL &self) {
        self.m_dao.daoRemoveUserSessionID(
            sessionId, userIds, [&](const Error &error) { handOver(block, error); });
    });
}

void GroupTalkBL::deleteGroupByID(const QString &groupId)
{
    // Acts on the local store alone, at once and on the caller's thread; the service is not asked.
    m_db.deleteGroupByGroupID(groupId);
}

// --- P2PBL -----------------------------------------------------------------------------------------

struct P2PBL::Queue
{
    // Requests of one instance run one after the other here, so they can share the DAO below
    // without overlapping.
    std::unique_ptr<platform::SerialQueue> queue
        = std::make_unique<platform::SerialQueue>(QStringLiteral("com.voxlin.p2pBL"));
    P2PDAO p2pDao;
};

// Defined here, after Queue, because the unique_ptr needs the complete type to create and destroy
// it.
P2PBL::P2PBL()
    : m_queue(std::make_unique<Queue>())
{
}

// The last holder may be the queue's own task: the queue ends on a thread of its own.
P2PBL::~P2PBL()
{
    // Moving the queue out leaves a null pointer behind, so destroying Queue afterwards does not
    // end the serial queue on this thread.
    platform::SerialQueue::retire(std::move(m_queue->queue));
}

std::shared_ptr<P2PBL> P2PBL::create()
{
    return std::shared_ptr<P2PBL>(new P2PBL());
}

void P2PBL::judgeEnableP2P2GroupChat(const QString &userId, const QString &requestType, const QString &callId,
    const std::function<void(const ApiError &error)> &block)
{
    // The captured self keeps both the queue and its DAO alive for the request, so the caller may
    // drop its instance right after asking.
    m_queue->queue->async([self = shared_from_this(), userId, requestType, callId, block] {
        self->m_queue->p2pDao.judgeEnableP2P2GroupChatInDao(
            userId, requestType, callId, [&](const ApiError &error) { handOver(block, error); });
    });
}
