#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

#include "models/CallRecord.h"

// Calls the call screen and the call-event hub make into features built after them. Each feature
// installs its part at start-up; an empty hook is skipped (a lookup answers "nothing known").
struct CallingUIHooks
{
    // Call history.
    std::function<void(const CallRecord &row)> addCallRecord;
    std::function<bool(const QString &messageId)> callRecordMessageIdExists;
    std::function<int(const QString &number)> callRecordCountByNum;
    // The dial tab reloads its call history.
    std::function<void()> updateCallRecord;
    // Whatever could cover the call screen: the tabs' pull-down menus, the keypad's alert, the
    // money-saved overlay.
    std::function<void()> hideCoveringViews;
    // Whether the address book holds this number.
    std::function<bool(const QString &number)> isInAddressBookByNumber;
    // The server's answer whether the peer can join a group call: done(code, reply), code 0 on
    // success; called on the main thread.
    std::function<void(const QString &peerUserId, const QString &type, const QString &callId,
        const std::function<void(int code, const QVariantMap &reply)> &done)>
        judgeEnableP2P2GroupChat;
    // The group tab's ids: the current second as text (the group-call check's call id when the SIP
    // call has none), and a new conference session id for a caller (never handed out twice).
    std::function<QString()> stringWithUUID;
    std::function<QString(const QString &callerUserId, const QString &groupId)> groupChatSessionID;
    // The share screen, pushed onto the top screen's navigation stack.
    std::function<void()> pushShareScreen;

    static CallingUIHooks &instance();
};
