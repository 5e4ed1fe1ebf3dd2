#include "ui/TapButton.h"

#include <QMouseEvent>
#include <QPointer>

void TapButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = event->button() == Qt::LeftButton && isDown() && !isCheckable()
        && hitButton(event->position().toPoint());
    if (!click) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    // The push button lets go as for a release off it (no repaint, nothing emitted), then the click's
    // signals follow as Qt emits them.
    QMouseEvent away(event->type(), QPointF(-1, -1), event->scenePosition(), event->globalPosition(),
        event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    QPushButton::mouseReleaseEvent(&away);
    event->accept();
    const QPointer<TapButton> self(this);
    emit released();
    if (self)
        emit clicked(false);
}
