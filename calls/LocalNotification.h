#pragma once

#include <QString>
#include <QVariant>

// Builds and shows the app's local notifications: an incoming call or group invitation while the app is
// not in front (it offers "接听" and "拒绝", rings and marks the window as wanting attention), and the
// server's pushed messages ("显示"). Main thread only.
class LocalNotification
{
public:
    static constexpr const char *kStrangerName = "陌生号码";
    static constexpr const char *kFriendFallbackName = "您的好友";
    static constexpr const char *kGroupFallbackName = "Voxlin群";
    static constexpr const char *kRingingSound = "ringing.wav";
    // The answers an incoming notice offers, and its user info's "call": which kind of call it rings for.
    static constexpr const char *kAnswerAction = "接听";
    static constexpr const char *kDeclineAction = "拒绝";
    static constexpr const char *kCallKindKey = "call";
    static constexpr const char *kTwoPartyCall = "p2p";
    static constexpr const char *kGroupCall = "group";

    static LocalNotification *sharedInstance();

    void startIncomingCall(const QString &callerUserId, const QString &displayName);
    void startGroupChatIncomingCall(const QString &inviterUserId, const QString &groupId);
    // The list array and data dictionary go into the notice's user info as "list" and "data".
    void startIncomingPushMessage(const QString &text, const QString &pushType, const QString &url,
        const QVariant &array, const QVariant &list);
    void stopIncomingCall();

    // The names the notices show.
    static QString callerName(const QString &callerUserId, const QString &displayName);
    static QString inviterName(const QString &inviterUserId);
    static QString groupName(const QString &groupId);

private:
    LocalNotification() = default;
    void showIncoming(const QString &body, const char *callKind);
    int m_nextId = 0;
};
