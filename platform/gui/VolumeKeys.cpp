/*
 * Turns volume key presses seen by an application-wide event filter into calls of one stored
 * handler.
 */
#include "platform/gui/VolumeKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace platform {

VolumeKeys *VolumeKeys::instance()
{
    static VolumeKeys *keys = new VolumeKeys;
    return keys;
}

void VolumeKeys::setListener(std::function<void()> handler)
{
    m_handler = std::move(handler);
    // Needs the application object: a handler set before it exists hears only inject() until
    // setListener() runs again.
    if (m_handler && !m_filterInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_filterInstalled = true;
    }
}

void VolumeKeys::inject()
{
    if (m_handler)
        m_handler();
}

bool VolumeKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_VolumeUp || key == Qt::Key_VolumeDown || key == Qt::Key_VolumeMute)
            inject();
    }
    // The base returns false, so the key press still goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

} // namespace platform
