#include "grouptalk/HideSwipeCoverView.h"

#include <QMouseEvent>

HideSwipeCoverView::HideSwipeCoverView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void HideSwipeCoverView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    event->accept();
}

// A tap ends where it began and a swipe ends anywhere: both close the row once the touch ends.
void HideSwipeCoverView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_pressed)
        return;
    m_pressed = false;
    if (HideSwipeCoverViewDelegate *delegate = swipeCoverDelegate())
        delegate->hideSwipeCoverViewAction();
}
