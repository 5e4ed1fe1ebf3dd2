#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "platform/Hooks.h"

// The two ways the group screens reach the group-call screen, installed by app/ with the group-call
// controller's own entries. Both are called on the GUI thread.
struct GroupCallEntries : HookTable<GroupCallEntries>
{
    // The app calls every member on the GUI thread.
    Hook<bool(const QString &meetId)> isCanJoinChatWithMeetID { this, "isCanJoinChatWithMeetID" };
    Hook<void(const QString &caller, const QString &groupId, const QString &sessionId, int callDir,
        const QStringList &invitedUsers, bool isP2P2Group)>
        startGroupChatWithCaller { this, "startGroupChatWithCaller" };
};
