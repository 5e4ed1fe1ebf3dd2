/*
 * Draws one dot per page in a centred row, the current one opaque white and the others
 * translucent. The setters bound their values and schedule a repaint.
 */
#include "ui/PageDotsControl.h"

#include <QPainter>

PageDotsControl::PageDotsControl(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PageDotsControl::setNumberOfPages(int pages)
{
    m_pages = qMax(0, pages);
    update();
}

void PageDotsControl::setCurrentPage(int page)
{
    // With no pages the upper limit becomes 0 rather than -1, which keeps the range valid for
    // qBound.
    m_current = qBound(0, page, qMax(0, m_pages - 1));
    update();
}

void PageDotsControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    constexpr qreal kDot = 7;
    constexpr qreal kGap = 9;
    // Three pages need 3 * 7 + 2 * 9 = 39, so a widget 100 wide starts its first dot at 30.5.
    const qreal total = m_pages * kDot + qMax(0, m_pages - 1) * kGap;
    qreal x = (width() - total) / 2;
    for (int i = 0; i < m_pages; ++i) {
        painter.setBrush(i == m_current ? QColor(255, 255, 255) : QColor(255, 255, 255, 110));
        painter.drawEllipse(QRectF(x, (height() - kDot) / 2, kDot, kDot));
        x += kDot + kGap;
    }
}
