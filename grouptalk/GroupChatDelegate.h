#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "grouptalk/GroupCallSession.h"
#include "grouptalk/GroupMember.h"
#include "grouptalk/GroupObject.h"

// How the group-call views reach the call they show: the actions they ask for and what they read of
// the live call. Every action is optional (the default does nothing); the group-call controller's
// adapter answers them all.
class GroupChatDelegate
{
public:
    virtual ~GroupChatDelegate() = default;

    // ---- actions ----
    virtual void acceptGroupChat() { }
    virtual void refuseGroupChat() { }
    virtual void levalGroupChat() { }
    virtual void groupChatInviteUser() { }
    virtual void showUserInfoByGroupMember(const GroupMemberPtr &) { }
    virtual void showGroupInfoByGroupID(const QString &) { }
    virtual void logCtrl() { }
    virtual void reCallUserByID(const QString &) { }
    // removeBlock gets the server's error code once the members are gone from the meet call.
    virtual void remoceUserByID(const QStringList &, std::function<void(int errorCode)>) { }
    // The foot bar's switches: the loudspeaker and the microphone of the call.
    virtual void setHandsFree(bool on);
    virtual void setMicMute(bool mute);
    virtual void proximityMonitorStart() { }
    virtual void proximityMonitorStop() { }
    // Reads the running meet call again; done gets the reply's error code.
    virtual void loadGroupMeetData(std::function<void(int errorCode)> done)
    {
        if (done)
            done(0);
    }

    // ---- the call as the views show it ----
    virtual QString getGroupTitle() const { return QStringLiteral("Voxlin群"); }
    virtual QString getGroupImagePath() const { return QString(); }
    virtual QString getGroupChatInvitedName() const { return QStringLiteral("您的好友"); }
    virtual GroupObjectPtr getGroupChatObject() const { return nullptr; }
    virtual QString getCurrentGroupID() const { return QString(); }
    virtual bool isCreater() const { return false; }
    // The call's rows, in the order shown.
    virtual QList<ChatCellObjectPtr> getGroupMembers() const { return {}; }
};

// The title of the group-call screens' alerts.
inline QString groupCallAlertTitle()
{
    return QStringLiteral("Voxlin提示您");
}
