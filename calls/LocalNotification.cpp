/*
 * Builds notices from ids by looking up a name to show, filling a platform notification and
 * presenting it. Two-party calls and group invitations share showIncoming, which replaces the
 * previous ringing notice and keeps the new one so that stopIncomingCall can take it back. Pushed
 * messages go a separate way: they are dropped while another notice is pending, and they are not
 * kept for cancelling.
 */
#include "calls/LocalNotification.h"

#include "calls/CallPeerLookups.h"
#include "calls/InComingUILocalNotificationShared.h"
#include "models/ContactInfo.h"
#include "platform/gui/Notifier.h"

namespace {

QString orFallback(const QString &name, const char *fallback)
{
    return name.isEmpty() ? QString::fromUtf8(fallback) : name;
}

QString firstNonEmpty(const QString &a, const QString &b)
{
    return a.isEmpty() ? b : a;
}

QString phoneOf(const FriendInfoPtr &info)
{
    const UserBaseInfoPtr base = info ? info->userBaseInfo() : nullptr;
    return base ? base->phoneNum() : QString();
}

QString nicknameOf(const FriendInfoPtr &info)
{
    const UserBaseInfoPtr base = info ? info->userBaseInfo() : nullptr;
    return base ? base->nickname() : QString();
}

QVariant orEmptyText(const QVariant &value)
{
    // Readers of the user info find text under a key even when the push carried nothing for it.
    return value.isNull() || !value.isValid() ? QVariant(QString(QLatin1String(""))) : value;
}

} // namespace

LocalNotification *LocalNotification::sharedInstance()
{
    static LocalNotification shared;
    return &shared;
}

// A roster friend is named only by the contact entry for its number; without one the stranger text
// is shown, even if the call brought a display name. Other callers show the display name, then the
// user id.
QString LocalNotification::callerName(const QString &callerUserId, const QString &displayName)
{
    QString name;
    if (const FriendInfoPtr rosterFriend = CallPeerLookups::friendByVoxLinId(callerUserId))
        name = CallPeerLookups::contactNameByNumber(phoneOf(rosterFriend));
    else
        name = firstNonEmpty(displayName, callerUserId);
    return orFallback(name, kStrangerName);
}

QString LocalNotification::inviterName(const QString &inviterUserId)
{
    if (inviterUserId.isEmpty())
        return QString::fromUtf8(kFriendFallbackName);
    // The names are tried in order: the contact name the user set, the display name of the friend
    // mapped to the number, then the stored friend's own nickname or remark. Just one branch runs,
    // so an empty result goes straight to the fallback text.
    if (const FriendInfoPtr tableFriend = CallPeerLookups::storedFriend(inviterUserId)) {
        const PhoneNumber2FriendInfoContactInfoPtr entry
            = CallPeerLookups::numberCache(phoneOf(tableFriend));
        const auto contact = entry ? entry->contact() : nullptr;
        QString name;
        if (contact && contact->userHaveSetUserName()) {
            name = contact->name();
        } else if (const FriendInfoPtr mapped = entry ? entry->friendInfo() : nullptr) {
            name = FriendInfo::shortDisplayName(nicknameOf(mapped), mapped->remark(), phoneOf(mapped));
        } else {
            name = firstNonEmpty(nicknameOf(tableFriend), tableFriend->remark());
        }
        return orFallback(name, kFriendFallbackName);
    }
    // An inviter who is not a stored friend may still be known as a friend of a friend.
    const FriendOfFriendPtr profile = CallPeerLookups::friendOfFriend(inviterUserId);
    return orFallback(profile ? profile->nickName() : QString(), kFriendFallbackName);
}

QString LocalNotification::groupName(const QString &groupId)
{
    return orFallback(CallPeerLookups::groupNameSetByUser(groupId), kGroupFallbackName);
}

void LocalNotification::showIncoming(const QString &body, const char *callKind)
{
    // Must come before the save below, which overwrites the identifier needed to cancel the old
    // notice.
    InComingUILocalNotificationShared::instance()->cancelTheInComingNotification();
    platform::Notifier *notifier = platform::Notifier::instance();
    notifier->setApplicationIconBadgeNumber(notifier->applicationIconBadgeNumber() + 1);
    platform::LocalNotification notification;
    // The counter is shared with pushes: a call after start is "incoming-1", and a push after it
    // is "push-2".
    notification.identifier = QStringLiteral("incoming-%1").arg(++m_nextId);
    notification.alertBody = body;
    notification.alertAction = QString::fromUtf8(kAnswerAction);
    notification.otherActions = { QString::fromUtf8(kDeclineAction) };
    notification.soundName = QString::fromLatin1(kRingingSound);
    notification.userInfo.insert(QString::fromLatin1(kCallKindKey), QString::fromLatin1(callKind));
    notifier->presentLocalNotificationNow(notification);
    notifier->demandAttention();
    InComingUILocalNotificationShared::instance()->saveCurrentInComingNotification(notification);
}

void LocalNotification::startIncomingCall(const QString &callerUserId, const QString &displayName)
{
    showIncoming(QStringLiteral("%1 正在呼叫您").arg(callerName(callerUserId, displayName)), kTwoPartyCall);
}

void LocalNotification::startGroupChatIncomingCall(const QString &inviterUserId, const QString &groupId)
{
    // The two-argument form of arg replaces both places in one pass, so a "%2" inside the
    // inviter's name is not filled with the group name.
    showIncoming(QStringLiteral("%1 正在邀请你加入群聊(%2)").arg(inviterName(inviterUserId), groupName(groupId)),
        kGroupCall);
}

void LocalNotification::startIncomingPushMessage(const QString &text, const QString &pushType,
    const QString &url, const QVariant &array, const QVariant &list)
{
    platform::Notifier *notifier = platform::Notifier::instance();
    // Only a notice still waiting to be shown holds a push back; one already on the screen does not.
    if (notifier->hasPendingNotifications())
        return;
    platform::LocalNotification notification;
    notification.identifier = QStringLiteral("push-%1").arg(++m_nextId);
    notification.alertBody = text;
    notification.alertAction = QStringLiteral("显示");
    // In Qt 6 a QVariant holding a null QString does not count as null, so a null string is made
    // an invalid QVariant first for orEmptyText to catch.
    notification.userInfo.insert(
        QStringLiteral("url"), orEmptyText(url.isNull() ? QVariant() : QVariant(url)));
    notification.userInfo.insert(
        QStringLiteral("cmd"), orEmptyText(pushType.isNull() ? QVariant() : QVariant(pushType)));
    // The parameter list travels under "data" and array under "list"; the receiver goes by the
    // keys.
    notification.userInfo.insert(QStringLiteral("data"), orEmptyText(list));
    notification.userInfo.insert(QStringLiteral("list"), orEmptyText(array));
    // Sets the badge to its present value: a push does not add to the count, unlike an incoming
    // call.
    notifier->setApplicationIconBadgeNumber(notifier->applicationIconBadgeNumber());
    notifier->presentLocalNotificationNow(notification);
}

void LocalNotification::stopIncomingCall()
{
    InComingUILocalNotificationShared::instance()->cancelTheInComingNotification();
}
