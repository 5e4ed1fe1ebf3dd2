#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The two ways the group screens reach the group-call screen. The group-call controller replaces both
// when it lands; until then joining asks the settings' list of calls the user was removed from and
// starting only records what would have started.
struct GroupCallEntries
{
    std::function<bool(const QString &meetId)> isCanJoinChatWithMeetID;
    std::function<void(const QString &caller, const QString &groupId, const QString &sessionId, int callDir,
        const QStringList &invitedUsers, bool isP2P2Group)>
        startGroupChatWithCaller;

    // The entries with their stand-ins filled.
    static GroupCallEntries &instance();
    // What the stand-in start recorded last (caller, group, session, direction, users).
    struct StartedCall
    {
        QString caller, groupId, sessionId;
        int callDir = 0;
        QStringList invitedUsers;
    };
    static StartedCall lastRecordedStart();
};
