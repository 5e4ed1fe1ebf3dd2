#include "ui/NavigationBar.h"

#include <QPainter>

#include <algorithm>

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
}

void NavigationBar::setBackgroundImage(const QPixmap &pixmap)
{
    m_background = pixmap;
    update();
}

void NavigationBar::showItem(NavigationItem *item)
{
    for (const auto &w : std::as_const(m_shown)) {
        if (w && w->parentWidget() == this)
            w->hide();
    }
    m_shown.clear();
    m_item = item;
    layoutItems();
}

void NavigationBar::layoutItems()
{
    if (!m_item)
        return;
    // Items sit close to the screen edges, as on the phone.
    int left = 0;
    for (const auto &w : std::as_const(m_item->leftItems)) {
        if (!w)
            continue;
        w->setParent(this);
        w->move(left, (kHeight - w->height()) / 2);
        w->show();
        left += w->width();
        m_shown.append(w);
    }
    int right = width();
    for (const auto &w : std::as_const(m_item->rightItems)) {
        if (!w)
            continue;
        w->setParent(this);
        right -= w->width();
        w->move(right, (kHeight - w->height()) / 2);
        w->show();
        m_shown.append(w);
    }
    if (QWidget *title = m_item->titleView) {
        title->setParent(this);
        // A title view that asks to expand (a screen's own bar laid into this one) takes the room
        // between the items; any other is centred on the bar.
        if (title->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)
            title->setGeometry(left, (kHeight - title->height()) / 2, std::max(0, right - left), title->height());
        else
            title->move((width() - title->width()) / 2, (kHeight - title->height()) / 2);
        title->show();
        title->raise();
        m_shown.append(title);
    }
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_background.isNull())
        painter.fillRect(rect(), QColor(0x2b, 0x8c, 0xd8));
    else
        painter.drawPixmap(rect(), m_background);
}

void NavigationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutItems();
}
