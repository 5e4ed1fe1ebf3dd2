#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

struct sqlite3;

// The service's groups, memberships and running group calls (meet calls), in an SQLite database of
// their own. Every statement binds its values. Safe to use from the listener threads.
class GroupStore
{
public:
    struct Group
    {
        QString groupId;
        QString name;
        QString image;
        QString creatorId;
        QString createTime;
        int maxUserCount = 0;
        int callCount = 0;
        QString lastMeetCallTime;
        bool isGroupName = false;
    };
    struct Member
    {
        QString userId;
        QString nickname; // inside the group
        bool acceptMsg = true;
    };
    struct CallMember
    {
        QString userId;
        QString micr = QStringLiteral("no");
        QString callStatus = QStringLiteral("180");
        QString version;
        QString enterTime;
    };
    struct MeetCall
    {
        QString meetCallId;
        QString groupId;
        QString createTime;
        QString creatorId;
        QList<CallMember> members;
    };

    // The member limit of every group the service makes.
    static constexpr int kMaxGroupUsers = 100;
    static constexpr const char *kDemoGroupId = "200001";

    GroupStore() = default;
    ~GroupStore();
    GroupStore(const GroupStore &) = delete;
    GroupStore &operator=(const GroupStore &) = delete;

    // Opens (creating) the database; ":memory:" keeps it in memory. Seeds the demo group once.
    bool open(const QString &path);

    // A new group of the creator and the members (each once, in order); its id.
    QString createGroup(const QString &creatorId, const QStringList &memberIds, const QString &name);
    std::optional<Group> group(const QString &groupId);
    QList<Member> members(const QString &groupId);
    bool isMember(const QString &groupId, const QString &userId);
    // The user's groups, newest call first.
    QStringList groupIdsOf(const QString &userId);
    void rename(const QString &groupId, const QString &name);
    // A group's member limit (tests and scripts try the limit with few users).
    void setMaxUserCount(const QString &groupId, int count);
    void setAcceptMsg(const QString &groupId, const QString &userId, bool accept);
    void setNickname(const QString &groupId, const QString &userId, const QString &nickname);
    // Members not yet in the group are appended; answers how many were new.
    int addMembers(const QString &groupId, const QStringList &userIds);
    void removeMembers(const QString &groupId, const QStringList &userIds);
    // The group, its members and its calls.
    void deleteGroup(const QString &groupId);

    // A running call of the group (replacing a call of the same id).
    void putMeetCall(const MeetCall &call);
    QList<MeetCall> meetCalls(const QString &groupId);
    std::optional<MeetCall> meetCall(const QString &meetCallId);
    void removeCallMembers(const QString &meetCallId, const QStringList &userIds);
    // One member's row of a running call: changed in place (keeping its place in the list), or
    // appended. False when there is no such call.
    bool setCallMember(const QString &meetCallId, const CallMember &member);
    // The call is over: it and its member rows go.
    void endMeetCall(const QString &meetCallId);
    // Every running call (and stray member row) whose id is not among these goes; answers the ids
    // that went. A call lives only as long as its room, which a restart of the service takes.
    QStringList endMeetCallsExcept(const QStringList &liveMeetCallIds);
    // Users in status "200" across the group's calls.
    int callingUsers(const QString &groupId);

private:
    bool exec(const char *sql);
    QList<CallMember> callMembers(const QString &meetCallId);
    void writeCallMember(const QString &meetCallId, const CallMember &member);

    std::recursive_mutex m_mutex;
    sqlite3 *m_db = nullptr;
};
