/*
 * Dials by passing a percent-encoded "tel:" URL to the desktop and passes injected call events to
 * one replaceable handler guarded by a mutex.
 */
#include "platform/Telephony.h"

#include <QUrl>

#include "platform/DesktopLinks.h"

namespace platform {

Telephony *Telephony::instance()
{
    static Telephony telephony;
    return &telephony;
}

bool Telephony::dial(const QString &number)
{
    if (number.trimmed().isEmpty())
        return false;
    return openDesktopUrl(
        QUrl(QStringLiteral("tel:") + QString::fromLatin1(QUrl::toPercentEncoding(number, "+#,*"))));
}

void Telephony::setCallEventHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

bool Telephony::hasCallEventHandler() const
{
    std::lock_guard lock(m_mutex);
    return bool(m_handler);
}

void Telephony::injectCallEvent(CallEvent event)
{
    // The handler is copied so that it runs unlocked and may itself call setCallEventHandler().
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_handler;
    }
    if (handler)
        handler(event);
}

} // namespace platform
