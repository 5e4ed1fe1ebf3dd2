#include "ui/DimmedBackdrop.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The layers that hold the keyboard now; one that goes passes on where the keyboard returns to.
QList<QPointer<DimmedBackdrop>> &holders()
{
    static QList<QPointer<DimmedBackdrop>> list;
    return list;
}

QWidget *keyboardOf(const QWidget *widget)
{
    // A window that is not active keeps its focus child, and gets the keyboard back with it.
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return widget->window() ? widget->window()->focusWidget() : nullptr;
}

} // namespace

DimmedBackdrop::DimmedBackdrop(qreal dimming, QWidget *parent)
    : QWidget(parent)
    , m_dimming(dimming)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

DimmedBackdrop::~DimmedBackdrop()
{
    // The watch must not reach a layer that is half gone while its children are destroyed.
    disconnect(m_focusWatch);
    if (m_holding && qApp)
        handBackKeyboard();
}

void DimmedBackdrop::setDimming(qreal dimming)
{
    dimming = qBound<qreal>(0, dimming, 1);
    if (dimming == m_dimming)
        return;
    m_dimming = dimming;
    update();
}

void DimmedBackdrop::cover(QWidget *view)
{
    if (!view)
        return;
    if (parentWidget() != view) {
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        setParent(view);
        view->installEventFilter(this);
    }
    setGeometry(view->rect());
    show();
    raise();
}

bool DimmedBackdrop::covers(const QWidget *w) const
{
    const QWidget *view = parentWidget();
    if (!w || !view || w == this || isAncestorOf(w))
        return false;
    if (w == view)
        return true;
    const QWidget *onView = w;
    while (onView && onView->parentWidget() != view)
        onView = onView->isWindow() ? nullptr : onView->parentWidget();
    if (!onView)
        return false;
    // Siblings are stacked in the order of the view's children: what comes before the layer is under it.
    const QObjectList &stack = view->children();
    return stack.indexOf(const_cast<QWidget *>(onView)) < stack.indexOf(const_cast<DimmedBackdrop *>(this));
}

QList<QWidget *> DimmedBackdrop::contentFields() const
{
    QList<QWidget *> fields;
    for (QWidget *w : findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->testAttribute(Qt::WA_InputMethodEnabled) && w->isEnabled()
            && w->isVisibleTo(this))
            fields << w;
    }
    return fields;
}

void DimmedBackdrop::holdKeyboard()
{
    if (m_holding)
        return;
    m_holding = true;
    holders() << QPointer<DimmedBackdrop>(this);
    QWidget *focus = keyboardOf(this);
    if (focus && focus != this && !isAncestorOf(focus))
        m_focusBefore = focus;
    takeKeyboard();
    m_focusWatch = connect(
        qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusMoved(now); });
    // A window that is not active moves its focus child without telling anyone: a key that still finds
    // a field beneath is caught on its way there.
    qApp->installEventFilter(this);
}

void DimmedBackdrop::takeKeyboard()
{
    // A tap on the layer gives the keyboard to the layer, which passes it to the content's field: the
    // field that has it keeps it.
    setFocusPolicy(Qt::ClickFocus);
    QWidget *field = focusProxy();
    if (!field || !isAncestorOf(field)) {
        const QList<QWidget *> fields = contentFields();
        field = fields.isEmpty() ? nullptr : fields.first();
    }
    setFocusProxy(field);
    setFocus(Qt::OtherFocusReason);
}

void DimmedBackdrop::focusMoved(QWidget *now)
{
    if (!m_holding || !now || !isVisible())
        return;
    if (isAncestorOf(now)) {
        // The field the user went to is the one a tap on the layer keeps.
        if (contentFields().contains(now))
            setFocusProxy(now);
        return;
    }
    if (!covers(now))
        return;
    // A field beneath asked for the keyboard (a screen that points at the field to correct while its
    // notice shows): it gets it when the layer goes.
    m_focusBefore = now;
    takeKeyboard();
}

void DimmedBackdrop::handBackKeyboard()
{
    m_holding = false;
    disconnect(m_focusWatch);
    qApp->removeEventFilter(this);
    holders().removeAll(QPointer<DimmedBackdrop>(this));
    holders().removeAll(QPointer<DimmedBackdrop>());
    QWidget *focus = keyboardOf(this);
    if (focus == this || isAncestorOf(focus)) {
        if (m_focusBefore && m_focusBefore->isVisible())
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        else
            focus->clearFocus();
    } else {
        // A layer above this one holds the keyboard and would give it back to this layer: it gives it to
        // what this layer took it from.
        for (const QPointer<DimmedBackdrop> &above : std::as_const(holders())) {
            if (above && (above->m_focusBefore == this || isAncestorOf(above->m_focusBefore)))
                above->m_focusBefore = m_focusBefore;
        }
    }
    m_focusBefore.clear();
    setFocusProxy(nullptr);
    setFocusPolicy(Qt::NoFocus);
}

void DimmedBackdrop::setVisible(bool visible)
{
    // Before the hide: Qt would pass the keyboard on to the next widget in the tab chain, a field
    // the user never chose.
    if (!visible && m_holding)
        handBackKeyboard();
    QWidget::setVisible(visible);
}

bool DimmedBackdrop::focusNextPrevChild(bool next)
{
    if (!m_holding)
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget *> fields = contentFields();
    if (fields.isEmpty())
        return true;
    const qsizetype at = fields.indexOf(keyboardOf(this));
    const qsizetype count = fields.size();
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    fields.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void DimmedBackdrop::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    bool acted = false;
    if (modifiers == Qt::NoModifier) {
        if (event->key() == Qt::Key_Escape)
            acted = escapePressed();
        else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            acted = returnPressed();
    }
    event->setAccepted(acted);
}

void DimmedBackdrop::paintEvent(QPaintEvent *)
{
    QColor black(Qt::black);
    black.setAlphaF(float(m_dimming));
    QPainter(this).fillRect(rect(), black);
}

void DimmedBackdrop::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutOverView();
}

bool DimmedBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
        // Only a key for the widget that has the keyboard: a key that widget left unaccepted travels on
        // to its parents, and the key that opened the layer is not the layer's to answer.
        if (m_holding && isVisible() && watched->isWidgetType() && watched == keyboardOf(this)
            && covers(static_cast<QWidget *>(watched))) {
            // No shortcut on behalf of a field the layer covers; the key itself follows.
            if (event->type() == QEvent::ShortcutOverride)
                return true;
            // Meant for a field the layer covers: the field gets the keyboard when the layer goes, the
            // key goes where the keyboard is now.
            m_focusBefore = static_cast<QWidget *>(watched);
            takeKeyboard();
            if (QWidget *now = keyboardOf(this); now && now != watched)
                QCoreApplication::sendEvent(now, event);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DimmedBackdrop::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void DimmedBackdrop::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
