#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "sip/confcodec/UserStatus.h"
#include "grouptalk/GroupMember.h"
#include "grouptalk/MeetCallObject.h"

// The call status codes of a member of a running group call, as the conference, the device and the
// server's meet-call list use them.
namespace GroupMemberCallStatus {
inline const QString kInvitedBeforeEntry = QStringLiteral("160");
inline const QString kSelfBeforeReport = QStringLiteral("170");
inline const QString kCalling = QStringLiteral("180");
inline const QString kRinging = QStringLiteral("183");
inline const QString kInCall = QStringLiteral("200");
inline const QString kNoAnswer = QStringLiteral("401");
inline const QString kBusy402 = QStringLiteral("402");
inline const QString kOffline403 = QStringLiteral("403");
inline const QString kBusy404 = QStringLiteral("404");
inline const QString kUnreachable = QStringLiteral("405");
inline const QString kFixedMic = QStringLiteral("600");
inline const QString kOffline601 = QStringLiteral("601");
inline const QString kBusy604 = QStringLiteral("604");
inline const QString kLowVersion = QStringLiteral("605");
inline const QString kBusy2 = QStringLiteral("2");
inline const QString kOffline = QStringLiteral("off");
inline const QString kHidden215 = QStringLiteral("215");
inline const QString kHidden225 = QStringLiteral("225");

// Codes whose count-down runs on the time-out tick.
bool countsDown(const QString &status);
// Codes a member may be called again from.
bool redialAllowed(const QString &status);
} // namespace GroupMemberCallStatus

// One row of the member list: the member, whether he created the meet call, and the seconds left
// before an unanswered status turns into "no answer".
struct ChatCellObject
{
    static constexpr int kTimeOutSeconds = 34;

    GroupMemberPtr groupMember = std::make_shared<GroupMember>();
    bool isCreateor = false;
    int timeOut = kTimeOutSeconds;
};

using ChatCellObjectPtr = std::shared_ptr<ChatCellObject>;

// A window of the last few numbers; a dequeue keeps it at ten and answers their average.
class NSQueue
{
public:
    void enqueue(float value);
    float dequeue();
    void clear();
    int count() const { return m_count; }

private:
    QList<float> m_array;
    int m_count = 0;
};

// The rows of one running group call and the rules that move them: creation, the entry promotion,
// the conference's status reports, the server's meet-call list, the 2 s time-out tick and the order
// shown. It never touches the conference; what it decides for the call goes out as signals that the
// group-call controller carries out. Main thread only.
class GroupCallSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 2000;

    // selfId is the signed-in user. profileOf answers a user's cached profile (none when unknown);
    // by default the user-profile layer's local lookup.
    explicit GroupCallSession(const QString &selfId, QObject *parent = nullptr);

    using ProfileLookup = std::function<UserBaseInfoPtr(const QString &userId)>;
    void setProfileLookup(ProfileLookup lookup) { m_profileOf = std::move(lookup); }

    QString selfId() const { return m_selfId; }
    QString groupId() const { return m_groupId; }
    void setGroupId(const QString &groupId) { m_groupId = groupId; }
    QString sessionId() const { return m_sessionId; }
    void setSessionId(const QString &sessionId) { m_sessionId = sessionId; }
    bool isEnteredGroupChat() const { return m_entered; }
    bool isCreater() const { return m_isCreater; }
    void setIsCreater(bool creater) { m_isCreater = creater; }

    const QList<ChatCellObjectPtr> &groupMembers() const { return m_groupMembers; }
    const QList<ChatCellObjectPtr> &invitedMembers() const { return m_invitedMembers; }

    ChatCellObjectPtr buildChatCellObj(const QString &userId, const QString &groupId) const;
    void addInvitedMemberAndUpdate(const QStringList &userIds);
    // The conference reported the user inside: waiting rows start calling.
    void userEntered();
    // A read of the server's meet-call list is going out: its answer goes to setCurrentMeetObj with
    // this mark, so a row the conference or the user changed after the read began keeps what the
    // device knows instead of the older answer.
    quint64 meetReadStarted() const { return m_rowChanges; }
    static constexpr quint64 kReadAfterEveryChange = ~quint64(0);
    void setCurrentMeetObj(const MeetCallObject &meet, quint64 readStartedAt = kReadAfterEveryChange);
    void changeUserStatus(const QMap<QString, UserStatus> &report);
    // The reads of the member list that were out have answered (or failed): the greetings of members
    // who joined while the call had no name for them go out now, with what names it has.
    void showWaitingJoinTips();
    void lowVersionIDs(const QStringList &userIds);
    void timeOutTick();
    void sortGroupMembers();
    // Redial: the row calls again with a fresh count-down. False when the row may not be redialled.
    bool recall(const QString &userId);

    ChatCellObjectPtr chatObjectByUserID(const QString &userId) const;
    ChatCellObjectPtr invitedChatObjectByUserID(const QString &userId) const;
    void deleteGroupMemberByUserID(const QString &userId);
    void deleteInvitedGroupMemberByUserID(const QString &userId);

    // The order of the sort, by bucket: creator, in the call, ringing, calling, and the failures.
    static QList<ChatCellObjectPtr> sorted(const QList<ChatCellObjectPtr> &rows);

signals:
    // The rows changed (the shown list and its title are refreshed).
    void rowsChanged();
    // A line for the member list's tip.
    void tip(const QString &text);
    // A member joined: the server's meet-call list is to be read again.
    void meetDataReloadWanted();
    // The signed-in user's own join was reported: the call clock starts.
    void selfJoined();
    // The signed-in user's own quit was reported: the group call ends.
    void selfQuit();
    // The signed-in user was removed from this session.
    void selfKicked(const QString &sessionId);

private:
    QString displayName(const ChatCellObjectPtr &row) const;
    void removeFromBoth(const QString &userId);
    void rowChanged(const QString &userId);

    QString m_selfId;
    QString m_groupId;
    QString m_sessionId;
    bool m_entered = false;
    bool m_isCreater = false;
    ProfileLookup m_profileOf;
    QList<ChatCellObjectPtr> m_groupMembers;
    QList<ChatCellObjectPtr> m_invitedMembers;
    // Counts the device's own row changes (reports, invitations); the last one per user.
    quint64 m_rowChanges = 0;
    QHash<QString, quint64> m_rowChangedAt;
    QStringList m_joinTipsWaiting;
};
