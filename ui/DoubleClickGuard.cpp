#include "ui/DoubleClickGuard.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>

namespace {

class DoubleClickFilter : public QObject
{
public:
    explicit DoubleClickFilter(QObject *parent)
        : QObject(parent)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            break;
        default:
            return false;
        }
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button)
            return false;
        return filterMouse(button, static_cast<QMouseEvent *>(event));
    }

private:
    bool filterMouse(QAbstractButton *button, QMouseEvent *event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (completesAnotherButtonsDoubleClick(button, event)) {
                m_swallowing = button;
                return true;
            }
            m_swallowing = nullptr;
            return false;
        case QEvent::MouseButtonDblClick:
            // The platform's double-click event follows the press that completed it.
        case QEvent::MouseMove:
            return m_swallowing == button;
        case QEvent::MouseButtonRelease:
            if (m_swallowing == button) {
                m_swallowing = nullptr;
                return true;
            }
            // Seen before the button takes it: a release that is a click of the button.
            if (event->button() == Qt::LeftButton && button->isDown()
                && button->rect().contains(event->position().toPoint())) {
                m_last = { button, true, event->timestamp(), event->globalPosition() };
            }
            return false;
        default:
            return false;
        }
    }

    bool completesAnotherButtonsDoubleClick(const QAbstractButton *button, const QMouseEvent *press) const
    {
        if (!m_last.taken || press->button() != Qt::LeftButton)
            return false;
        // A button of the last click that is gone is another button, whatever now lies at its address.
        if (m_last.button && m_last.button == button)
            return false;
        const QStyleHints *hints = QGuiApplication::styleHints();
        if (press->timestamp() < m_last.timestamp
            || press->timestamp() - m_last.timestamp >= quint64(hints->mouseDoubleClickInterval()))
            return false;
        const QPointF moved = press->globalPosition() - m_last.globalPosition;
        return qAbs(moved.x()) + qAbs(moved.y()) <= hints->mouseDoubleClickDistance();
    }

    // The last click a button took.
    struct LastClick
    {
        QPointer<const QAbstractButton> button;
        bool taken = false;
        quint64 timestamp = 0;
        QPointF globalPosition;
    } m_last;
    // The button whose press under way is the tail of another button's double click.
    QPointer<QAbstractButton> m_swallowing;
};

QPointer<DoubleClickFilter> &installedDoubleClickFilter()
{
    static QPointer<DoubleClickFilter> guard;
    return guard;
}

} // namespace

namespace doubleclickguard {

void install()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || installedDoubleClickFilter())
        return;
    installedDoubleClickFilter() = new DoubleClickFilter(app);
    app->installEventFilter(installedDoubleClickFilter());
}

} // namespace doubleclickguard
