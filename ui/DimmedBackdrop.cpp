#include "ui/DimmedBackdrop.h"

#include <QColor>
#include <QEvent>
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
