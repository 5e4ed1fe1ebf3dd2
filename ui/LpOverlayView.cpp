/*
 * Picks a receiver when a press arrives and replays the mouse events to it until release, so a
 * drag stays with the widget it began on. The delegate may name the receiver; otherwise the widget
 * underneath gets it.
 */
#include "ui/LpOverlayView.h"

#include <QApplication>
#include <QMouseEvent>

LpOverlayView::LpOverlayView(QWidget *parent)
    : QWidget(parent)
{
    setDelegate(nullptr);
}

void LpOverlayView::setDelegate(LpOverlayViewDelegate *delegate)
{
    m_delegate = delegate;
    setAttribute(Qt::WA_TransparentForMouseEvents, delegate == nullptr);
}

QWidget *LpOverlayView::hitTest(const QPoint &point, QEvent *event)
{
    return m_delegate ? m_delegate->overlayViewDidHitTest(this, point, event) : nullptr;
}

// childAt() skips widgets that are transparent for the mouse, so the overlay makes itself
// transparent for the lookup and then restores the state that setDelegate() chose.
QWidget *LpOverlayView::widgetBelow(const QPointF &globalPos)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget *top = window();
    QWidget *below = top->childAt(top->mapFromGlobal(globalPos.toPoint()));
    setAttribute(Qt::WA_TransparentForMouseEvents, m_delegate == nullptr);
    return below ? below : top;
}

void LpOverlayView::forward(QMouseEvent *event)
{
    // The target may have been destroyed since the press, and sending to the overlay itself would
    // recurse without end.
    if (!m_target || m_target == this)
        return;
    const QPointF local = m_target->mapFromGlobal(event->globalPosition());
    QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
        event->buttons(), event->modifiers(), event->pointingDevice());
    QApplication::sendEvent(m_target, &copy);
}

void LpOverlayView::mousePressEvent(QMouseEvent *event)
{
    QWidget *target = hitTest(event->position().toPoint(), event);
    m_target = target ? target : widgetBelow(event->globalPosition());
    forward(event);
}

void LpOverlayView::mouseMoveEvent(QMouseEvent *event)
{
    forward(event);
}

void LpOverlayView::mouseReleaseEvent(QMouseEvent *event)
{
    forward(event);
    m_target = nullptr;
}
