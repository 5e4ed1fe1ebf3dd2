#pragma once

#include <QHash>
#include <QPointer>

#include "platform/gui/Notifier.h"

class QWidget;

namespace platform {

// Local notifications as a banner across the top of the app's window; a click opens the notification,
// and the banner goes by itself after a few seconds. Notifications whose identifier is cancelled while
// shown are taken away.
class BannerNotifier : public Notifier
{
public:
    static constexpr int kShowMs = 4000;

    void presentLocalNotificationNow(const LocalNotification &notification) override;
    void cancelLocalNotification(const QString &identifier) override;
    void setApplicationIconBadgeNumber(int number) override;
    int applicationIconBadgeNumber() const override { return m_badge; }
    bool hasPendingNotifications() const override { return m_pending > 0; }

private:
    QHash<QString, QPointer<QWidget>> m_banners;
    int m_badge = 0;
    // Presented, not yet on the screen (the banner is put up on the next turn of the event loop).
    int m_pending = 0;
};

} // namespace platform
