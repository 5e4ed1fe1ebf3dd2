#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

#include "models/CallRecord.h"
#include "platform/Hooks.h"

// Calls the call screen and the call-event hub make into features built after them. Each feature
// installs its part at start-up; an empty hook is skipped (a lookup answers "nothing known").
struct CallingUIHooks : HookTable<CallingUIHooks>
{
    // The app calls every member on the GUI thread.
    // Call history.
    Hook<void(const CallRecord &row)> addCallRecord { this, "addCallRecord" };
    Hook<bool(const QString &messageId)> callRecordMessageIdExists { this, "callRecordMessageIdExists" };
    Hook<int(const QString &number)> callRecordCountByNum { this, "callRecordCountByNum" };
    // The dial tab reloads its call history.
    Hook<void()> updateCallRecord { this, "updateCallRecord" };
    // Whatever could cover the call screen: the tabs' pull-down menus, the keypad's alert, the
    // money-saved overlay.
    Hook<void()> hideCoveringViews { this, "hideCoveringViews" };
    // Whether the address book holds this number.
    Hook<bool(const QString &number)> isInAddressBookByNumber { this, "isInAddressBookByNumber" };
    // The server's answer whether the peer can join a group call: done(code, reply), code 0 on
    // success; called on the main thread.
    Hook<void(const QString &peerUserId, const QString &type, const QString &callId,
        const std::function<void(int code, const QVariantMap &reply)> &done)>
        judgeEnableP2P2GroupChat { this, "judgeEnableP2P2GroupChat" };
    // The group tab's ids: the current second as text (the group-call check's call id when the SIP
    // call has none), and a new conference session id for a caller (never handed out twice).
    Hook<QString()> stringWithUUID { this, "stringWithUUID" };
    Hook<QString(const QString &callerUserId, const QString &groupId)> groupChatSessionID { this, "groupChatSessionID" };
    // The share screen, pushed onto the top screen's navigation stack.
    Hook<void()> pushShareScreen { this, "pushShareScreen" };
};
