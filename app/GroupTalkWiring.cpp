#include "app/GroupTalkWiring.h"

#include <QVariantMap>

#include "calls/PjSipObject.h"
#include "platform/Dispatch.h"

#include "calls/CallPeerLookups.h"
#include "calls/CallingBands.h"
#include "calls/CallingObject.h"
#include "calls/CallingUIHooks.h"
#include "contacts/ContactHooks.h"
#include "contacts/SelectContactsView.h"
#include "core/CurrentInstanceSlots.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "friends/FriendList.h"
#include "grouptalk/GroupCallEntries.h"
#include "grouptalk/GroupCallScreens.h"
#include "grouptalk/GroupCallViewController.h"
#include "grouptalk/GroupChatBL.h"
#include "grouptalk/GroupLogViewController.h"
#include "grouptalk/GroupTalkBL.h"
#include "grouptalk/GroupTalkController.h"
#include "grouptalk/GroupTalkDetialController.h"

namespace {

// The name of a group as the user set it, "" otherwise.
QString userSetGroupName(const QString &groupId)
{
    const GroupChatBL store;
    return store.getGroupNameIsSetByGroupID(groupId) ? store.getGroupNameByGroupID(groupId) : QString();
}

// A missed or unanswered group call: the group's header and its red-dot tip.
void storeGroupNotice(const QVariantMap &dic)
{
    auto text = [&dic](const char *key) { return dic.value(QLatin1String(key)).toString(); };
    const QString groupId = text("groupid");
    GroupChatBL().addOrInsertGroupChatByGroupId(groupId, text("groupname"), text("groupimage"),
        text("groupcreatetime"), text("groupcalltime"), text("tipcontent"));
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("group %1: tip stored").arg(groupId));
}

void judgeEnableP2P2GroupChat(const QString &peerUserId, const QString &type, const QString &callId,
    const std::function<void(int code, const QVariantMap &reply)> &done)
{
    P2PBL::create()->judgeEnableP2P2GroupChat(peerUserId, type, callId, [done](const ApiError &error) {
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("group turn asked: code %1").arg(error.code));
        done(error.code, error.reply);
    });
}

void createGroupByMemberList(
    const QStringList &userIds, const std::function<void(int, const QString &)> &done)
{
    GroupTalkBL::create()->createGroupByMemberList(
        userIds, [done](const GroupObjectPtr &group, const GroupTalkBL::Error &error) {
            const int code = error ? error->code : kApiTransportErrorCode;
            MyLog::sharedInstance()->printLogMsg(QStringLiteral("group created: %1 (code %2)")
                                                     .arg(group ? group->groupId() : QString())
                                                     .arg(code));
            done(code, error ? error->description : QString());
        });
}

// The invite picker's confirmation handed to the group call as user ids; lives as long as the picker.
class InvitePickRelay : public QObject, public SelectContactsViewDelegate
{
public:
    InvitePickRelay(SelectContactsView *picker, std::function<bool(const QStringList &)> picked)
        : QObject(picker)
        , m_picked(std::move(picked))
    {
    }
    void btnStartAction(const QList<PickerMember> &members, SelectContactsView *) override
    {
        QStringList ids;
        for (const PickerMember &m : members)
            ids.append(m.userId);
        // The call pops the picker itself when it takes the picks.
        if (m_picked)
            m_picked(ids);
    }

private:
    std::function<bool(const QStringList &)> m_picked;
};

ViewController *makeInvitePicker(
    const QStringList &candidates, std::function<bool(const QStringList &)> picked)
{
    QList<FriendInfoPtr> friends;
    const FriendList *roster = FriendList::sharedInstance();
    for (const QString &id : candidates)
        if (const FriendInfoPtr f = roster ? roster->getFriendByVoxLinId(id) : nullptr)
            friends.append(f);
    auto *picker = SelectContactsView::forFriends(SelectContactsView::InviteToGroup, friends);
    picker->setDelegate(new InvitePickRelay(picker, std::move(picked)));
    return picker;
}

// The group's detail from a call: read-only, so nobody edits the group from inside its call.
ViewController *makeGroupDetailFromCall(const QString &groupId)
{
    GroupObjectPtr group = GroupChatBL().getGroupObjectByGroupID(groupId);
    if (!group) {
        group = std::make_shared<GroupObject>();
        group->setGroupId(groupId);
    }
    return new GroupTalkDetialController(group, QStringLiteral("GroupCallViewController"));
}

// Conference events reach the group call that is up; without one they are dropped.
template<typename Fn>
void onLiveCall(Fn &&fn)
{
    if (GroupCallViewController *live = GroupCallViewController::sharedInstance())
        fn(*live);
}

// The group-call screen: entered from the group tab, the contact picker and the call-event hub, and
// presented over the group tab.
void installGroupCall()
{
    // The invitation screen, the member list with its bars, and the call log.
    GroupCallScreens::install();
    GroupCallViews &views = GroupCallViews::instance();
    views.presenter = []() -> ViewController * {
        return CurrentInstanceSlots::current<GroupTalkController>(
            CurrentInstanceSlots::Slot::GroupTalkController);
    };
    // The desktop has no proximity sensor and no idle timer that would darken the screen in a call.
    // The screens pushed from the call: the invite picker, a member's detail, the group's detail.
    views.invitePicker = makeInvitePicker;
    views.memberDetail
        = [](const GroupMemberPtr &member) { return GroupTalkDetialController::memberDetailScreen(member, true); };
    views.groupDetail = makeGroupDetailFromCall;
    views.setIdleTimerDisabled = [](bool) {};
    views.setProximityMonitoring = [](bool) {};
    CallScreenHooks::instance().proximityMonitorStart = [] {};
    CallScreenHooks::instance().proximityMonitorStop = [] {};

    GroupCallEntries &entries = GroupCallEntries::instance();
    entries.isCanJoinChatWithMeetID = GroupCallViewController::isCanJoinChatWithMeetID;
    entries.startGroupChatWithCaller = GroupCallViewController::startGroupChatWithCaller;

    auto &hub = CallingObjectHooks::instance();
    hub.startGroupChat = GroupCallViewController::startGroupChatWithCaller;
    hub.endGroupChat = [](const QString &groupId, const QString &sessionId) {
        GroupCallViewController::endGroupChat(groupId, sessionId);
    };
    hub.hasGroupCallScreen = [] { return GroupCallViewController::sharedInstance() != nullptr; };
    hub.userStatusChanged = [](const QMap<QString, UserStatus> &members, const QString &groupId,
                                const QString &sessionId) {
        onLiveCall([&](GroupCallViewController &c) { c.userStatusChanged(members, groupId, sessionId); });
    };
    hub.userEntedGroupChat = [](const QString &groupId, const QString &sessionId) {
        onLiveCall([&](GroupCallViewController &c) { c.userEntedGroupChat(groupId, sessionId); });
    };
    hub.haveLowVersionIDs = [](const QVariantList &ids) {
        onLiveCall([&](GroupCallViewController &c) { c.haveLowVersionIDs(ids); });
    };
    hub.haveNewSessionID = [](const QString &sessionId) {
        onLiveCall([&](GroupCallViewController &c) { c.haveNewSessionID(sessionId); });
    };
    hub.inviteUserOver = [](const QString &content) {
        onLiveCall([&](GroupCallViewController &c) { c.inviteUserOver(content); });
    };
    hub.notGroupMember = [] { onLiveCall([](GroupCallViewController &c) { c.notGroupMember(); }); };

    // The call log's one writer; a line written while no group call is up is dropped.
    PjSipObject::ConfHooks::instance().setLogText = [](const QString &text) {
        platform::dispatch_main_async([text] { GroupLogViewController::sharedInstance()->setLogText(text); });
    };

    AppServices::instance().acceptGroupChat
        = [] { onLiveCall([](GroupCallViewController &c) { c.acceptGroupChat(); }); };
    // Refused from the notice only while the invitation screen is up (not yet answered).
    AppServices::instance().refuseGroupChat = [] {
        onLiveCall([](GroupCallViewController &c) {
            if (c.groupChatDir() == GroupChatDirInvited && c.currentViewCtrl()
                && c.currentViewCtrl() == c.groupDialingViewCtrl())
                c.refuseGroupChat();
        });
    };

    // The picker's ad-hoc call: no group, a fresh session, the picked users with the user himself.
    ContactHooks::instance().startGroupChat = [](const QStringList &userIds) {
        const QString self = UserInfoManager::sharedInstance()->getLoginUserId();
        GroupCallViewController::startGroupChatWithCaller(self, QString(),
            GroupTalkController::groupChatSessionID(self, QString()), GroupChatDirStart, userIds, false);
    };
}

} // namespace

void installGroupTalk()
{
    ShellScreens::instance().groupTalkController = [] { return new GroupTalkController; };
    auto &hub = CallingObjectHooks::instance();
    hub.groupNickName = [](const QString &groupId, const QString &userId) {
        return GroupChatBL().getGroupNickNameByGroupID(groupId, userId);
    };
    hub.addOrInsertGroupChat = storeGroupNotice;
    CallPeerLookups::instance().userSetGroupName = userSetGroupName;
    auto &callScreen = CallingUIHooks::instance();
    callScreen.judgeEnableP2P2GroupChat = judgeEnableP2P2GroupChat;
    callScreen.stringWithUUID = [] { return GroupTalkController::stringWithUUID(); };
    callScreen.groupChatSessionID = [](const QString &caller, const QString &groupId) {
        return GroupTalkController::groupChatSessionID(caller, groupId);
    };
    ContactHooks::instance().createGroupByMemberList = createGroupByMemberList;
    installGroupCall();
}
