/*
 * Passes phone numbers to the desktop as tel: URLs, either directly or after an installed
 * confirmer has agreed, and relays call events to one handler. The mutex guards the confirmer, the
 * handler and the test override. Both callbacks are copied under it and run after it is released,
 * so they may call back into this object without deadlock.
 */
#include "platform/gui/Telephony.h"

#include <QUrl>

#include "platform/gui/DesktopLinks.h"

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

bool Telephony::dialWithPrompt(const QString &number)
{
    if (number.trimmed().isEmpty())
        return false;
    Confirmer confirmer;
    {
        std::lock_guard lock(m_mutex);
        confirmer = m_confirmer;
    }
    // Holds its own copy of the number, because the confirmer may call it long after this method
    // has returned.
    auto answer = [this, number](bool yes) {
        if (yes)
            dial(number);
    };
    // The question is the app's own (an alert over its window, closed with the session that asked):
    // without one installed there is nobody to ask, and no call is placed unconfirmed.
    if (!confirmer)
        return false;
    confirmer(number, answer);
    return true;
}

bool Telephony::canDial() const
{
    std::lock_guard lock(m_mutex);
    // A value set for testing wins over the environment, and std::nullopt brings the environment
    // check back.
    if (m_canDial)
        return *m_canDial;
    // An unset variable reads as empty, which differs from "none", so dialling counts as possible
    // by default.
    return qgetenv("VOXLIN_TELEPHONY") != "none";
}

void Telephony::setCanDialForTesting(std::optional<bool> canDial)
{
    std::lock_guard lock(m_mutex);
    m_canDial = canDial;
}

void Telephony::setPromptConfirmer(Confirmer confirmer)
{
    std::lock_guard lock(m_mutex);
    m_confirmer = std::move(confirmer);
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
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_handler;
    }
    if (handler)
        handler(event);
}

} // namespace platform
