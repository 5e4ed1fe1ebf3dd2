/*
 * Keeps the member rows of one group call and turns news about them into signals for the screens.
 * Invitations add rows, a member list that was read replaces them, and status reports change or
 * remove them. Invitations, reports and redials also stamp the row from a running counter, which
 * lets setCurrentMeetObj see which rows are newer than the list it is given. Rows are sorted after
 * lists and reports, and rowsChanged follows once the rows are consistent. NSQueue, a small
 * running average, stands apart from this.
 */
#include "grouptalk/GroupCallSession.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QSet>

#include <array>
#include <utility>

#include "account/UserBL.h"

namespace GroupMemberCallStatus {

// The states of a member who has not answered yet; timeOutTick lowers the count-down of these
// alone.
bool countsDown(const QString &status)
{
    return status == kInvitedBeforeEntry || status == kSelfBeforeReport || status == kCalling
        || status == kRinging;
}

// Calling is in the list, so a redial may restart a call still waiting. Ringing is not, so a phone
// already ringing is left alone.
bool redialAllowed(const QString &status)
{
    static const QStringList allowed { kCalling, kNoAnswer, kBusy402, kOffline403, kBusy404, kUnreachable,
        kOffline601, kBusy604, kLowVersion };
    return allowed.contains(status);
}

} // namespace GroupMemberCallStatus

namespace S = GroupMemberCallStatus;

namespace {

// Each member's state after each sort, for a developer who asks for it
// (QT_LOGGING_RULES="voxlin.groupcall.debug=true"): a room of a hundred sorts on every report.
Q_LOGGING_CATEGORY(lcGroupCallRows, "voxlin.groupcall", QtInfoMsg)

} // namespace

// ---- NSQueue ----

void NSQueue::enqueue(float value)
{
    m_array.append(value);
    m_count = int(m_array.size());
}

// Returns the mean of what is held, not the oldest value, and drops at most one value per call.
// With eleven values the first goes and the mean covers ten; with three, none goes and all three
// count. An empty queue gives 0.
float NSQueue::dequeue()
{
    if (m_array.size() > 10) {
        m_array.removeFirst();
        m_count = int(m_array.size());
    }
    if (m_array.isEmpty())
        return 0.0f;
    double sum = 0;
    for (float v : m_array)
        sum += v;
    return float(sum / m_array.size());
}

void NSQueue::clear()
{
    m_array.clear();
    m_count = 0;
}

// ---- GroupCallSession ----

GroupCallSession::GroupCallSession(const QString &selfId, QObject *parent)
    : QObject(parent)
    , m_selfId(selfId)
    , m_profileOf([](const QString &userId) { return UserBL().getLocalFriendInfoById(userId); })
{
}

// Makes a row without adding it to a list. The user's own row gets its own waiting state; for
// others the state depends on whether the user has entered the call yet.
ChatCellObjectPtr GroupCallSession::buildChatCellObj(const QString &userId, const QString &groupId) const
{
    auto row = std::make_shared<ChatCellObject>();
    GroupMember &m = *row->groupMember;
    m.setUserId(userId);
    m.setGroupId(groupId);
    // The lookup may be unset or find nothing, so a row can have no profile.
    m.setUserBaseInfo(m_profileOf ? m_profileOf(userId) : nullptr);
    m.setMicType(QStringLiteral("no"));
    if (userId == m_selfId)
        m.setCallStatus(S::kSelfBeforeReport);
    else
        m.setCallStatus(m_entered ? S::kCalling : S::kInvitedBeforeEntry);
    return row;
}

// Ids that already have a row are skipped, which also drops duplicates within userIds. New rows go
// to the end, unsorted, until the next sort.
void GroupCallSession::addInvitedMemberAndUpdate(const QStringList &userIds)
{
    for (const QString &id : userIds) {
        if (chatObjectByUserID(id))
            continue;
        const ChatCellObjectPtr row = buildChatCellObj(id, m_groupId);
        rowChanged(id);
        m_groupMembers.append(row);
        // Both lists then share one row object, so a status set through one shows in the other
        // until a member list brings new rows.
        if (!invitedChatObjectByUserID(id))
            m_invitedMembers.append(row);
    }
    emit rowsChanged();
}

// Members invited before the entry now count as being called. Their timeOut is left as it is, so
// the time already waited still counts.
void GroupCallSession::userEntered()
{
    m_entered = true;
    for (const ChatCellObjectPtr &row : std::as_const(m_groupMembers)) {
        if (row->groupMember->callStatus() == S::kInvitedBeforeEntry)
            row->groupMember->setCallStatus(S::kCalling);
    }
    emit rowsChanged();
}

// readStartedAt is a value of the m_rowChanges counter, not a clock time. If it was 7 and a report
// then stamped a row 8, 8 > 7 keeps the row's own state. A user never stamped reads as 0 and
// always takes the list's.
void GroupCallSession::setCurrentMeetObj(const MeetCallObject &meet, quint64 readStartedAt)
{
    // A report that came in while the list was being read is newer than the list: such a row keeps
    // the status, microphone and count-down the device knows, or a slow answer would turn a refusal
    // back into ringing, or bring back a member who has left; the list still gives it its names.
    const auto changedSinceRead
        = [&](const QString &userId) { return m_rowChangedAt.value(userId) > readStartedAt; };
    m_isCreater = !meet.creatorId.isEmpty() && meet.creatorId == m_selfId;
    QList<ChatCellObjectPtr> rows;
    QSet<QString> listed;
    const QList<GroupMemberPtr> members = meet.memberList.value_or(QList<GroupMemberPtr>());
    for (GroupMemberPtr member : members) {
        if (!member)
            continue;
        // Noted before any member is skipped, so a hidden member counts as listed and the loop
        // further down does not bring the old row back.
        listed.insert(member->userId());
        ChatCellObjectPtr known;
        if (changedSinceRead(member->userId())) {
            known = chatObjectByUserID(member->userId());
            if (!known)
                continue;
            // A copy: the answer itself stays as the service gave it.
            member = std::make_shared<GroupMember>(*member);
            member->setCallStatus(known->groupMember->callStatus());
            member->setMicType(known->groupMember->micType());
        }
        if (m_profileOf) {
            // A profile the device holds takes the place of the one in the list.
            if (UserBaseInfoPtr cached = m_profileOf(member->userId()))
                member->setUserBaseInfo(cached);
        }
        const QString status = member->callStatus();
        // Members in these two states get no row and are no longer counted as invited.
        if (status == S::kHidden215 || status == S::kHidden225) {
            deleteInvitedGroupMemberByUserID(member->userId());
            continue;
        }
        auto row = std::make_shared<ChatCellObject>();
        row->groupMember = member;
        row->isCreateor = meet.creatorId == member->userId();
        if (known) {
            // The row is new, so the profile and the count-down are carried over from the old one;
            // otherwise a member still being called would start waiting afresh.
            if (!member->userBaseInfo())
                member->setUserBaseInfo(known->groupMember->userBaseInfo());
            row->timeOut = known->timeOut;
        }
        rows.append(row);
    }
    // An absent or empty list is taken as no news about members: the rows stay, though the creator
    // flag above has been updated.
    if (!members.isEmpty()) {
        for (const ChatCellObjectPtr &row : std::as_const(m_groupMembers)) {
            const QString &userId = row->groupMember->userId();
            // The user's own row stays while he is in the call: a list read as he comes in may not
            // name him yet, and his entry's report finds his row.
            if (!listed.contains(userId) && (changedSinceRead(userId) || userId == m_selfId))
                rows.append(row);
        }
        m_groupMembers = rows;
    }
    sortGroupMembers();
    emit rowsChanged();
}

void GroupCallSession::showWaitingJoinTips()
{
    // The waiting list is emptied before the first tip goes out, so each name is greeted once and
    // anything added meanwhile waits for the next call.
    for (const QString &userId : std::exchange(m_joinTipsWaiting, {})) {
        const ChatCellObjectPtr row = chatObjectByUserID(userId);
        // One who left meanwhile is not greeted.
        if (row)
            emit tip(QStringLiteral("%1加入群聊").arg(displayName(row)));
    }
}

QString GroupCallSession::displayName(const ChatCellObjectPtr &row) const
{
    return row->groupMember->showName();
}

void GroupCallSession::rowChanged(const QString &userId)
{
    // The counter is raised before it is stored, so the first stamp is 1 and stays above the 0 of
    // an unstamped user.
    m_rowChangedAt.insert(userId, ++m_rowChanges);
}

// The two lists may hold different row objects for one user, so each is searched by id.
void GroupCallSession::removeFromBoth(const QString &userId)
{
    deleteGroupMemberByUserID(userId);
    deleteInvitedGroupMemberByUserID(userId);
}

namespace {

// The join codes that set a row's status; any other join value leaves quit and kicked to speak.
bool reportsJoinCode(int join)
{
    switch (join) {
    case 401:
    case 402:
    case 403:
    case 404:
    case 405:
    case 600:
    case 601:
    case 602:
    case 183:
        return true;
    default:
        return false;
    }
}

} // namespace

// Works through one user at a time in the order microphone, online, join code, then quit or
// kicked. A later step overrides an earlier one: online 1 with join 183 ends as ringing. A join
// code silences quit and kicked, and quit wins over kicked.
void GroupCallSession::changeUserStatus(const QMap<QString, UserStatus> &report)
{
    for (auto it = report.cbegin(); it != report.cend(); ++it) {
        const QString &userId = it.key();
        const UserStatus &st = it.value();
        rowChanged(userId);
        const ChatCellObjectPtr row = chatObjectByUserID(userId);
        const bool self = userId == m_selfId;

        // Asked for even when the user has no row, since the fresh list is what will bring one.
        if (st.join() == 1) {
            emit meetDataReloadWanted();
            if (row) {
                if (self) {
                    emit selfJoined();
                    emit tip(QStringLiteral("您已进入当前会话"));
                } else if (displayName(row) == GroupMember::unknownName()) {
                    // An invitee's row has no name until the list is read, which the entry has just
                    // asked for: the greeting waits for it rather than welcome an unknown member.
                    if (!m_joinTipsWaiting.contains(userId))
                        m_joinTipsWaiting.append(userId);
                } else {
                    emit tip(QStringLiteral("%1加入群聊").arg(displayName(row)));
                }
            }
        }
        if (!row && self && !reportsJoinCode(st.join())) {
            // The own removal can come before the member list has been read; it still ends the call
            // and marks the removal, or the user could walk back into a call they were put out of.
            if (st.quit() == 1) {
                emit selfQuit();
            } else if (st.kicked() == 1) {
                emit selfKicked(m_sessionId);
                emit tip(QStringLiteral("您被移出当前会话"));
            }
        }
        if (row) {
            GroupMember &m = *row->groupMember;
            switch (st.mic()) {
            case UserStatus::kMicNone:
                m.setMicType(QStringLiteral("no"));
                break;
            case UserStatus::kMicFixed:
                m.setMicType(QStringLiteral("fix"));
                break;
            case UserStatus::kMicFree:
                m.setMicType(QStringLiteral("flow"));
                break;
            default:
                break;
            }
            // Any value other than 0 or 1 leaves the status alone.
            if (st.online() == 1)
                m.setCallStatus(S::kInCall);
            else if (st.online() == 0)
                m.setCallStatus(S::kOffline);

            switch (st.join()) {
            case 401:
            case 402:
            case 403:
            case 404:
            case 405:
                m.setCallStatus(QString::number(st.join()));
                break;
            // This code sets the microphone too, overriding what the mic field said above.
            case 600:
                m.setCallStatus(S::kFixedMic);
                m.setMicType(QStringLiteral("fix"));
                break;
            case 601:
                m.setCallStatus(S::kOffline601);
                break;
            case 602:
                m.setCallStatus(S::kLowVersion);
                break;
            case 183:
                m.setCallStatus(S::kRinging);
                break;
            default:
                break;
            }
            if (!reportsJoinCode(st.join())) {
                if (st.quit() == 1) {
                    if (self) {
                        // The user's own row is not removed here; selfQuit leaves the rest to its
                        // receivers.
                        emit selfQuit();
                    } else {
                        // The name is read before the row goes, so the tip can still use it.
                        const QString name = displayName(row);
                        removeFromBoth(userId);
                        emit tip(QStringLiteral("%1退出群聊").arg(name));
                    }
                } else if (st.kicked() == 1) {
                    const QString name = displayName(row);
                    removeFromBoth(userId);
                    if (self) {
                        emit selfKicked(m_sessionId);
                        emit tip(QStringLiteral("您被移出当前会话"));
                    } else {
                        emit tip(QStringLiteral("%1被移出群聊").arg(name));
                    }
                }
            }
        }
        // Uses the row found at the start of the pass, even if it has been removed since. With no
        // own row the flag becomes false.
        if (self)
            m_isCreater = row && row->isCreateor;
    }
    sortGroupMembers();
    emit rowsChanged();
}

// Ids without a row are ignored, and they are not stamped either.
void GroupCallSession::lowVersionIDs(const QStringList &userIds)
{
    for (const QString &id : userIds) {
        if (const ChatCellObjectPtr row = chatObjectByUserID(id)) {
            row->groupMember->setCallStatus(S::kLowVersion);
            rowChanged(id);
        }
    }
    sortGroupMembers();
    emit rowsChanged();
}

// Each call takes 2 off, so it is meant to run every two seconds. A row at 3 goes to 1, then to
// -1, and becomes unanswered. Rows below zero are skipped, and the screens hear of it only when
// some row has run out.
void GroupCallSession::timeOutTick()
{
    if (m_groupMembers.isEmpty())
        return;
    bool expired = false;
    for (const ChatCellObjectPtr &row : std::as_const(m_groupMembers)) {
        if (!S::countsDown(row->groupMember->callStatus()) || row->timeOut < 0)
            continue;
        row->timeOut -= 2;
        if (row->timeOut <= 0) {
            row->groupMember->setCallStatus(S::kNoAnswer);
            expired = true;
        }
    }
    if (expired)
        emit rowsChanged();
}

// Returns true only when the row was put back to calling with a full count-down. An empty id, an
// unknown user or a state that bars redialling returns false and changes nothing.
bool GroupCallSession::recall(const QString &userId)
{
    const ChatCellObjectPtr row = userId.isEmpty() ? nullptr : chatObjectByUserID(userId);
    if (!row || !S::redialAllowed(row->groupMember->callStatus()))
        return false;
    row->groupMember->setCallStatus(S::kCalling);
    row->timeOut = ChatCellObject::kTimeOutSeconds;
    rowChanged(userId);
    emit rowsChanged();
    return true;
}

// Puts each row in one bucket and joins the buckets in display order. Within a bucket rows keep
// their incoming order, apart from those in the call, so sorting again does not shuffle them.
QList<ChatCellObjectPtr> GroupCallSession::sorted(const QList<ChatCellObjectPtr> &rows)
{
    // Buckets in the order a row is matched; the order shown differs (below).
    enum Bucket {
        Creator,
        InCall,
        Calling,
        Ringing,
        LowVersion,
        NoAnswer,
        Off403,
        Busy404,
        Unreach,
        Busy402,
        Rest,
        BucketCount
    };
    static const std::array<std::pair<QString, Bucket>, 9> byStatus { {
        { S::kInCall, InCall },
        { S::kCalling, Calling },
        { S::kRinging, Ringing },
        { S::kLowVersion, LowVersion },
        { S::kNoAnswer, NoAnswer },
        { S::kOffline403, Off403 },
        { S::kBusy404, Busy404 },
        { S::kUnreachable, Unreach },
        { S::kBusy402, Busy402 },
    } };
    std::array<QList<ChatCellObjectPtr>, BucketCount> buckets;
    for (const ChatCellObjectPtr &row : rows) {
        Bucket b = Rest;
        // The creator comes first whatever the status, so the table is not consulted.
        if (row->isCreateor) {
            b = Creator;
        } else {
            for (const auto &[status, bucket] : byStatus) {
                if (row->groupMember->callStatus() == status) {
                    b = bucket;
                    break;
                }
            }
        }
        buckets[b].append(row);
    }
    // Later entries come first, and equal times keep their order.
    std::stable_sort(buckets[InCall].begin(), buckets[InCall].end(),
        [](const ChatCellObjectPtr &a, const ChatCellObjectPtr &b) {
            return a->groupMember->enterTime() > b->groupMember->enterTime();
        });
    QList<ChatCellObjectPtr> out;
    // Each bucket has to be named here, or its rows would vanish from the result. Ringing is shown
    // ahead of calling.
    for (Bucket b :
        { Creator, InCall, Ringing, Calling, Busy404, NoAnswer, Off403, LowVersion, Unreach, Busy402, Rest })
        out += buckets[b];
    return out;
}

void GroupCallSession::sortGroupMembers()
{
    QList<ChatCellObjectPtr> out = sorted(m_groupMembers);
    if (out.isEmpty())
        return;
    // Checked once up front, so the loop and its lookups cost nothing while the log is off.
    if (lcGroupCallRows().isDebugEnabled()) {
        for (const ChatCellObjectPtr &row : std::as_const(out)) {
            const UserBaseInfoPtr profile = row->groupMember->userBaseInfo();
            qCDebug(lcGroupCallRows).noquote() << QStringLiteral("nickName = %1, callStatus = %2")
                                                      .arg(profile ? profile->nickname() : QString(),
                                                          row->groupMember->callStatus());
        }
    }
    m_groupMembers = out;
}

// A linear search that returns the first match, or null for an unknown id. The row is shared, so
// changes made through it show in the list.
ChatCellObjectPtr GroupCallSession::chatObjectByUserID(const QString &userId) const
{
    for (const ChatCellObjectPtr &row : m_groupMembers) {
        if (row->groupMember->userId() == userId)
            return row;
    }
    return nullptr;
}

ChatCellObjectPtr GroupCallSession::invitedChatObjectByUserID(const QString &userId) const
{
    for (const ChatCellObjectPtr &row : m_invitedMembers) {
        if (row->groupMember->userId() == userId)
            return row;
    }
    return nullptr;
}

// An unknown id is ignored. A caller still holding the row can go on using it after the removal.
void GroupCallSession::deleteGroupMemberByUserID(const QString &userId)
{
    if (const ChatCellObjectPtr row = chatObjectByUserID(userId))
        m_groupMembers.removeOne(row);
}

void GroupCallSession::deleteInvitedGroupMemberByUserID(const QString &userId)
{
    if (const ChatCellObjectPtr row = invitedChatObjectByUserID(userId))
        m_invitedMembers.removeOne(row);
}
