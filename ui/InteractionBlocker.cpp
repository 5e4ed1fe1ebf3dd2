/*
 * Swallows user input for the whole application through an event filter on the application object.
 * Calls nest through one shared count, so every begin needs its own end. The filter is installed
 * only while the count is above zero.
 */
#include "ui/InteractionBlocker.h"

#include <QCoreApplication>
#include <QEvent>

InteractionBlocker *InteractionBlocker::instance()
{
    // Created on first use and owned by the application object, which must exist by then.
    static InteractionBlocker *blocker = [] {
        auto *b = new InteractionBlocker;
        b->setParent(QCoreApplication::instance());
        return b;
    }();
    return blocker;
}

void InteractionBlocker::beginIgnoringInteractionEvents()
{
    InteractionBlocker *b = instance();
    if (b->m_count++ == 0)
        QCoreApplication::instance()->installEventFilter(b);
}

void InteractionBlocker::endIgnoringInteractionEvents()
{
    InteractionBlocker *b = instance();
    // An end without a begin is ignored, so the count can't go negative.
    if (b->m_count == 0)
        return;
    if (--b->m_count == 0)
        QCoreApplication::instance()->removeEventFilter(b);
}

bool InteractionBlocker::isIgnoringInteractionEvents()
{
    return instance()->m_count > 0;
}

bool InteractionBlocker::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Wheel:
    case QEvent::Shortcut:
        // True stops delivery; painting, timers and other events still pass.
        return true;
    default:
        return false;
    }
}
