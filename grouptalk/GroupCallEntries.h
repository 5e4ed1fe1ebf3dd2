#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The two ways the group screens reach the group-call screen, installed by app/ with the group-call
// controller's own entries. Both are called on the GUI thread.
struct GroupCallEntries
{
    std::function<bool(const QString &meetId)> isCanJoinChatWithMeetID;
    std::function<void(const QString &caller, const QString &groupId, const QString &sessionId, int callDir,
        const QStringList &invitedUsers, bool isP2P2Group)>
        startGroupChatWithCaller;

    static GroupCallEntries &instance();
};
