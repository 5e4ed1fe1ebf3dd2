#include "ui/DimmedBackdrop.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

DimmedBackdrop::DimmedBackdrop(qreal dimming, QWidget *parent)
    : QWidget(parent)
    , m_dimming(dimming)
{
    setAttribute(Qt::WA_NoSystemBackground);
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

void DimmedBackdrop::holdKeyboard()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus == this || isAncestorOf(focus))
        return;
    m_focusBefore = focus;
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
}

void DimmedBackdrop::setVisible(bool visible)
{
    // Before the hide: Qt would pass the keyboard on to the next widget in the tab chain, a field
    // the user never chose.
    QWidget *focus = QApplication::focusWidget();
    if (!visible && focusPolicy() != Qt::NoFocus && (focus == this || isAncestorOf(focus))) {
        if (m_focusBefore && m_focusBefore->isVisible())
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        else
            focus->clearFocus();
        m_focusBefore.clear();
    }
    QWidget::setVisible(visible);
}

void DimmedBackdrop::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        escapePressed();
    // No key passes to the window under the layer.
    event->accept();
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
