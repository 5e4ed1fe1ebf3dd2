#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

#include "platform/gui/Notifier.h"

namespace platform {

// Local notifications through the desktop's notification server (org.freedesktop.Notifications on
// the session bus). A notification is pending from the request until the server has answered with its
// id; the server's "default" action or the named action opens it.
class DBusNotifier : public QObject, public Notifier
{
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";

    explicit DBusNotifier(const QDBusConnection &bus);
    ~DBusNotifier() override;

    void presentLocalNotificationNow(const LocalNotification &notification) override;
    void cancelLocalNotification(const QString &identifier) override;
    void setApplicationIconBadgeNumber(int number) override { m_badge = number; }
    int applicationIconBadgeNumber() const override { return m_badge; }
    bool hasPendingNotifications() const override { return m_pending > 0; }

    // Whether the bus has a notification server running or one it can start.
    static bool serverAvailable(const QDBusConnection &bus);

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    // Identifier -> server id of the notifications on screen, and back to the notification.
    QHash<QString, uint> m_ids;
    QHash<uint, LocalNotification> m_shown;
    // Identifiers cancelled while their request was still pending.
    QSet<QString> m_cancelledEarly;
    int m_pending = 0;
    int m_badge = 0;
};

// The notifier the app uses on this bus: the desktop's server when it has one, else in-window banners.
std::unique_ptr<Notifier> makeDesktopNotifier(const QDBusConnection &bus);

} // namespace platform
