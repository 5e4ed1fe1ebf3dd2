#include "ui/DoubleClickGuard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyleHints>
#include <QWindow>

#include "platform/gui/WindowSystemClock.h"
#include "ui/TapGate.h"

namespace {

// What a widget shows that a click can change without putting another widget in its place.
struct Look
{
    QString text;
    qint64 picture = 0;
    bool checked = false;

    bool operator==(const Look &other) const
    {
        return text == other.text && picture == other.picture && checked == other.checked;
    }

    static Look of(const QWidget *widget)
    {
        Look look;
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            look.text = button->text();
            look.picture = button->icon().cacheKey();
            look.checked = button->isChecked();
        } else if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            look.text = label->text();
            look.picture = label->pixmap().cacheKey();
        }
        return look;
    }
};

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The item view whose rows a widget (its viewport) shows.
QAbstractItemView *viewOfViewport(QWidget *widget)
{
    auto *view = widget ? qobject_cast<QAbstractItemView *>(widget->parentWidget()) : nullptr;
    return view && view->viewport() == widget ? view : nullptr;
}

class ClickFilter : public QObject
{
public:
    explicit ClickFilter(QObject *parent)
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
            // Input as it reaches a window, before Qt hands it to a widget.
            if (watched->isWindowType())
                return filterMouse(static_cast<QWindow *>(watched), static_cast<QMouseEvent *>(event));
            return false;
        case QEvent::Show:
            if (watched->isWidgetType()) {
                auto *widget = static_cast<QWidget *>(watched);
                if (QAbstractItemView *view = viewOfViewport(widget))
                    TapGate::guardShownList(view);
                if (m_last.armed)
                    noteShownOrHidden(widget, true);
            }
            return false;
        case QEvent::Hide:
            if (m_last.armed && watched->isWidgetType())
                noteShownOrHidden(static_cast<QWidget *>(watched), false);
            return false;
        default:
            return false;
        }
    }

private:
    bool filterMouse(QWindow *window, QMouseEvent *event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (event->button() != Qt::LeftButton)
                return false;
            m_swallowing = refuses(window, event);
            return m_swallowing;
        case QEvent::MouseButtonDblClick:
            // Follows the press that completed the double click, at the same time: it goes as that press went.
            return m_swallowing;
        case QEvent::MouseMove:
            return m_swallowing && event->buttons() != Qt::NoButton;
        case QEvent::MouseButtonRelease:
            if (m_swallowing && event->button() == Qt::LeftButton) {
                m_swallowing = false;
                return true;
            }
            return false;
        default:
            return false;
        }
    }

    // Decides a press; a press that acts becomes the one later presses of its burst are judged against.
    bool refuses(QWindow *window, const QMouseEvent *press)
    {
        QWidget *target = widgetAt(window, press->position().toPoint());
        const bool inBurst = m_last.armed && continuesBurst(press);
        m_last.timestamp = press->timestamp();
        if (inBurst && changedUnder(target, press->globalPosition()))
            return true;
        if (target && TapGate::refusesPress(target, press))
            return true;
        remember(target, press);
        return false;
    }

    bool continuesBurst(const QMouseEvent *press) const
    {
        // Window-system time wraps (X's after 49 days): compared as the clock compares it.
        using platform::WindowSystemClock;
        const QStyleHints *hints = QGuiApplication::styleHints();
        if (WindowSystemClock::before(press->timestamp(), m_last.timestamp)
            || !WindowSystemClock::before(
                press->timestamp(), m_last.timestamp + quint64(hints->mouseDoubleClickInterval())))
            return false;
        const QPointF moved = press->globalPosition() - m_last.globalPosition;
        return qAbs(moved.x()) + qAbs(moved.y()) <= hints->mouseDoubleClickDistance();
    }

    static QWidget *widgetAt(QWindow *window, QPoint point)
    {
        QWidget *top = nullptr;
        for (QWidget *candidate : QApplication::topLevelWidgets()) {
            if (candidate->windowHandle() == window) {
                top = candidate;
                break;
            }
        }
        if (!top)
            return nullptr;
        QWidget *child = top->childAt(point);
        return child ? child : top;
    }

    bool changedUnder(QWidget *target, QPointF globalPosition) const
    {
        if (m_last.changed || !m_last.target || m_last.target != target)
            return true;
        if (globalRect(target) != m_last.rect || !(Look::of(target) == m_last.look))
            return true;
        for (const QPointer<QWidget> &shown : m_last.shown) {
            if (shown && (shown == target || shown->isAncestorOf(target)))
                return true;
        }
        if (m_last.view) {
            const QPoint local = m_last.view->viewport()->mapFromGlobal(globalPosition.toPoint());
            if (m_last.view->model() != m_last.model || !m_last.index.isValid()
                || m_last.view->indexAt(local) != QModelIndex(m_last.index))
                return true;
        }
        return false;
    }

    void remember(QWidget *target, const QMouseEvent *press)
    {
        for (const QMetaObject::Connection &connection : std::as_const(m_last.modelWatch))
            disconnect(connection);
        m_last = Last();
        m_last.armed = true;
        m_last.timestamp = press->timestamp();
        m_last.globalPosition = press->globalPosition();
        m_last.target = target;
        if (!target)
            return;
        m_last.rect = globalRect(target);
        m_last.look = Look::of(target);
        if (QAbstractItemView *view = viewOfViewport(target); view && view->model()) {
            m_last.view = view;
            m_last.model = view->model();
            m_last.index = view->indexAt(target->mapFromGlobal(press->globalPosition().toPoint()));
            watchModel(view->model());
        }
    }

    // Rows that move, come or go, or the row under the pointer changing, put another row there.
    void watchModel(QAbstractItemModel *model)
    {
        auto changed = [this] { m_last.changed = true; };
        m_last.modelWatch = {
            connect(model, &QAbstractItemModel::rowsInserted, this, changed),
            connect(model, &QAbstractItemModel::rowsRemoved, this, changed),
            connect(model, &QAbstractItemModel::rowsMoved, this, changed),
            connect(model, &QAbstractItemModel::modelReset, this, changed),
            connect(model, &QAbstractItemModel::layoutChanged, this, changed),
            connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    const QModelIndex index = m_last.index;
                    if (index.isValid() && index.parent() == topLeft.parent() && index.row() >= topLeft.row()
                        && index.row() <= bottomRight.row())
                        m_last.changed = true;
                }),
        };
    }

    void noteShownOrHidden(QWidget *widget, bool shown)
    {
        if (widget->testAttribute(Qt::WA_TransparentForMouseEvents))
            return;
        if (!shown) {
            // The widget that took the last press, or a screen or layer it lay in, went away.
            if (m_last.target && (widget == m_last.target || widget->isAncestorOf(m_last.target)))
                m_last.changed = true;
            return;
        }
        if (!globalRect(widget).contains(m_last.globalPosition.toPoint()))
            return;
        // Whether it now takes the spot is known at the next press; the list stays short, as only
        // widgets over the spot of the last press count.
        if (m_last.shown.size() < 64)
            m_last.shown.append(widget);
        else
            m_last.changed = true;
    }

    struct Last
    {
        // A press acted; later presses are judged against what it found.
        bool armed = false;
        // The last press of the burst, acted or not.
        quint64 timestamp = 0;
        QPointF globalPosition;
        QPointer<QWidget> target;
        QRect rect;
        Look look;
        QPointer<QAbstractItemView> view;
        QPointer<QAbstractItemModel> model;
        QPersistentModelIndex index;
        QList<QMetaObject::Connection> modelWatch;
        QList<QPointer<QWidget>> shown;
        bool changed = false;
    } m_last;
    // The press under way does nothing: its double-click event, moves and release go with it.
    bool m_swallowing = false;
};

QPointer<ClickFilter> &installedClickFilter()
{
    static QPointer<ClickFilter> guard;
    return guard;
}

} // namespace

namespace doubleclickguard {

void install()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || installedClickFilter())
        return;
    installedClickFilter() = new ClickFilter(app);
    app->installEventFilter(installedClickFilter());
}

} // namespace doubleclickguard
