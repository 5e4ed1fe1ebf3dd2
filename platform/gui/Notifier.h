#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace platform {

// A local notification as the app schedules it: the text, the action word ("接听", "显示"), and the
// user-info dictionary the app reads back when the user opens it. Other actions are further answers
// offered beside the main one ("拒绝"), as buttons where the desktop shows them.
struct LocalNotification
{
    QString identifier;
    QString alertBody;
    QString alertAction;
    QString soundName;
    QVariantMap userInfo;
    QStringList otherActions = {};
};

// Local notifications and the icon badge. Opening a notification reports it to the opened handler on
// the GUI thread, with the action the user chose: the main action when he opened the notice itself.
class Notifier
{
public:
    using Opened = std::function<void(const LocalNotification &, const QString &action)>;
    virtual ~Notifier() = default;

    virtual void presentLocalNotificationNow(const LocalNotification &notification) = 0;
    virtual void cancelLocalNotification(const QString &identifier) = 0;
    virtual void setApplicationIconBadgeNumber(int number) = 0;
    virtual int applicationIconBadgeNumber() const = 0;
    // Whether a notification asked for is not yet on the screen (still scheduled). One that has been
    // shown is no longer pending.
    virtual bool hasPendingNotifications() const { return false; }
    void setOpenedHandler(Opened handler) { m_opened = std::move(handler); }
    // A notice that waits for an answer (a call) while the user is elsewhere: the app's windows are
    // marked as wanting attention (the task bar's urgency) until they are activated.
    virtual void demandAttention();

    // The desktop's notification server when the session bus has one, else in-window banners; chosen
    // on the first call.
    static Notifier *instance();
    // Installs a notifier for the process (tests); nullptr restores the chosen one.
    static void setInstance(Notifier *notifier);

protected:
    // An action that is not the notice's own is not reported.
    void reportOpened(const LocalNotification &notification, const QString &action = QString())
    {
        const QString chosen = action.isEmpty() ? notification.alertAction : action;
        if (chosen != notification.alertAction && !notification.otherActions.contains(chosen))
            return;
        if (m_opened)
            m_opened(notification, chosen);
    }

private:
    Opened m_opened;
};

// Records what the app asks for; tests open a notification with open().
class RecordingNotifier : public Notifier
{
public:
    void presentLocalNotificationNow(const LocalNotification &n) override
    {
        presented.append(n);
        if (holdDelivery)
            ++pending;
    }
    void cancelLocalNotification(const QString &identifier) override { cancelled.append(identifier); }
    bool hasPendingNotifications() const override { return pending > 0; }
    // The ones not cancelled, in the order presented.
    QList<LocalNotification> onScreen() const
    {
        QList<LocalNotification> shown;
        for (const auto &n : presented) {
            if (n.identifier.isEmpty() || !cancelled.contains(n.identifier))
                shown.append(n);
        }
        return shown;
    }
    void setApplicationIconBadgeNumber(int number) override { badge = number; }
    int applicationIconBadgeNumber() const override { return badge; }
    void demandAttention() override { ++attentionDemands; }
    // The user opens the notice (its main action) or chooses one of its actions.
    void open(const LocalNotification &n, const QString &action = QString()) { reportOpened(n, action); }

    QList<LocalNotification> presented;
    QStringList cancelled;
    int badge = 0;
    int attentionDemands = 0;
    // With holdDelivery, presented notifications stay pending until a test sets pending back.
    bool holdDelivery = false;
    int pending = 0;
};

} // namespace platform
