#include "app/GroupTalkWiring.h"

#include <QVariantMap>

#include "calls/CallPeerLookups.h"
#include "calls/CallingObject.h"
#include "calls/CallingUIHooks.h"
#include "contacts/ContactHooks.h"
#include "core/MyLog.h"
#include "core/shell/ShellScreens.h"
#include "grouptalk/GroupChatBL.h"
#include "grouptalk/GroupTalkBL.h"
#include "grouptalk/GroupTalkController.h"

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

} // namespace

void installGroupTalk()
{
    ShellScreens::instance().groupTalkController = [] { return new GroupTalkController; };
    auto &hub = CallingObjectHooks::instance();
    hub.groupNickName = [](const QString &groupId, const QString &userId) {
        return GroupChatBL().getGroupNickNameByGroupID(groupId, userId);
    };
    hub.addOrInsertGroupChat = storeGroupNotice;
    CallPeerLookups::update([](CallPeerLookups &lookups) { lookups.userSetGroupName = userSetGroupName; });
    auto &callScreen = CallingUIHooks::instance();
    callScreen.judgeEnableP2P2GroupChat = judgeEnableP2P2GroupChat;
    callScreen.stringWithUUID = [] { return GroupTalkController::stringWithUUID(); };
    callScreen.groupChatSessionID = [](const QString &caller, const QString &groupId) {
        return GroupTalkController::groupChatSessionID(caller, groupId);
    };
    ContactHooks::update(
        [](ContactHooks &hooks) { hooks.createGroupByMemberList = createGroupByMemberList; });
}
