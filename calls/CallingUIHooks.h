#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>

#include "platform/Hooks.h"

// One row of the call history, as the call screen and the call-event hub hand it on and as the history
// store reads it back.
struct CallRecord
{
    std::int64_t tick = 0;
    int seconds = 0;
    QString phone;
    // 6205 an outgoing free call, 6204 an incoming one, 5205 an outgoing cellular call.
    int callType = 0;
    QString name;
    int groupID = 0;
    QString messageId;
    // The IP-dial prefix a cellular call was dialled with; empty when none.
    QString ipDial;
    // The rows of the record's group; filled only by the history query.
    int groupCount = 0;
};

// Calls the call screen and the call-event hub make into features built after them. Each feature
// installs its part at start-up; an empty hook is skipped (a lookup answers "nothing known").
struct CallingUIHooks : HookTable<CallingUIHooks>
{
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
