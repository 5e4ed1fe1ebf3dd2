/*
 * Turns mouse events on a caption into the same events on a button, through an event filter owned
 * by the caption, so the filter goes when the caption does. The position is reduced to two cases,
 * inside or outside, which is all a click needs.
 */
#include "ui/ButtonCaption.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

namespace {

class CaptionClicks : public QObject
{
public:
    CaptionClicks(QWidget *caption, QAbstractButton *button)
        : QObject(caption)
        , m_caption(caption)
        , m_button(button)
    {
        caption->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_caption)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            break;
        default:
            return false;
        }
        // Null once the button is deleted; the caption then handles its own mouse events again.
        if (!m_button)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Over the caption is over the button; off it, off the button (a press dragged away cancels).
        const QPointF at = m_caption->rect().contains(mouse->position().toPoint())
            ? QPointF(m_button->rect().center())
            : QPointF(-1, -1);
        QMouseEvent forwarded(mouse->type(), at, m_button->mapTo(m_button->window(), at),
            mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(),
            mouse->pointingDevice());
        forwarded.setTimestamp(mouse->timestamp());
        QCoreApplication::sendEvent(m_button, &forwarded);
        // Consumed whatever the button did with its copy, so a disabled button's events do not
        // reach the caption's own handlers.
        event->accept();
        return true;
    }

private:
    QWidget *m_caption;
    QPointer<QAbstractButton> m_button;
};

} // namespace

void actAsButton(QWidget *caption, QAbstractButton *button)
{
    if (!caption || !button)
        return;
    new CaptionClicks(caption, button);
}
