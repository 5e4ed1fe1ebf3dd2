#pragma once

#include <optional>

#include "platform/gui/Notifier.h"

// The one incoming-call or invitation notice on the screen, kept so that it can be taken back when the
// call is over, answered inside the app, or replaced by the next one. Main thread only.
class InComingUILocalNotificationShared
{
public:
    static InComingUILocalNotificationShared *instance();

    void saveCurrentInComingNotification(const platform::LocalNotification &notification);
    // Cancels the kept notice with the notifier and forgets it; nothing when none is kept.
    void cancelTheInComingNotification();
    const std::optional<platform::LocalNotification> &inComingNOtification() const
    {
        return m_inComingNOtification;
    }
    void resetForTesting() { m_inComingNOtification.reset(); }

private:
    InComingUILocalNotificationShared() = default;
    std::optional<platform::LocalNotification> m_inComingNOtification;
};
