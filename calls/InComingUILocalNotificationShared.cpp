/*
 * Keeps a copy of the last presented notice, so that a later cancel can name it to the notifier by
 * its identifier.
 */
#include "calls/InComingUILocalNotificationShared.h"

InComingUILocalNotificationShared *InComingUILocalNotificationShared::instance()
{
    static InComingUILocalNotificationShared shared;
    return &shared;
}

void InComingUILocalNotificationShared::saveCurrentInComingNotification(
    const platform::LocalNotification &notification)
{
    // Overwrites without cancelling, so callers cancel the previous notice first.
    m_inComingNOtification = notification;
}

void InComingUILocalNotificationShared::cancelTheInComingNotification()
{
    if (!m_inComingNOtification)
        return;
    platform::Notifier::instance()->cancelLocalNotification(m_inComingNOtification->identifier);
    m_inComingNOtification.reset();
}
