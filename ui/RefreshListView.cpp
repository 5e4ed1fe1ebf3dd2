#include "ui/RefreshListView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "ui/YmrRefreshTableHeaderView.h"

namespace {

// A wheel that stops turning for this long ends its pull.
constexpr int kWheelEndMs = 250;

} // namespace

RefreshListView::RefreshListView(QWidget *parent)
    : QListView(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Presses and moves land on the rows, not on the list: the whole application's pointer events are
    // looked at, and only those over this list are kept.
    qApp->installEventFilter(this);
    m_wheelEnd.setSingleShot(true);
    m_wheelEnd.setInterval(kWheelEndMs);
    connect(&m_wheelEnd, &QTimer::timeout, this, [this] {
        if (m_wheelDrag) {
            m_wheelDrag = false;
            endDragging();
        }
    });
}

RefreshListView::~RefreshListView()
{
    qApp->removeEventFilter(this);
}

YmrRefreshTableHeaderView *RefreshListView::addRefreshHeader(YmrRefreshTableHeaderDelegate *delegate)
{
    if (!m_header) {
        m_header = new YmrRefreshTableHeaderView(QRect(0, -kHeaderHeight, width(), kHeaderHeight), this);
        m_header->setDelegate(delegate);
        m_header->refreshLastUpdatedDate();
        applyGap();
    }
    return m_header;
}

QPointF RefreshListView::contentOffset() const
{
    if (m_pull > 0)
        return QPointF(0, -m_pull);
    return QPointF(0, verticalScrollBar()->value());
}

void RefreshListView::setContentOffset(const QPointF &offset, bool)
{
    if (offset.y() < 0) {
        verticalScrollBar()->setValue(0);
        m_pull = -offset.y();
    } else {
        m_pull = 0;
        verticalScrollBar()->setValue(int(offset.y()));
    }
    applyGap();
    emit didScroll();
    if (m_header)
        m_header->ymrRefreshScrollViewDidScroll(this);
}

void RefreshListView::setContentInset(const QMarginsF &inset)
{
    m_inset = inset;
    // A list at rest at its top stands at its inset, so it follows the inset as it opens and closes.
    if (!m_dragging && verticalScrollBar()->value() == verticalScrollBar()->minimum())
        m_pull = restingGap();
    applyGap();
}

qreal RefreshListView::restingGap() const
{
    // While the header loads the content stays at the loading height, even before the inset has opened.
    return qMax(qMax<qreal>(0, m_inset.top()),
        m_header && m_header->isLoading() ? YmrRefreshTableHeaderView::kLoadingInset : qreal(0));
}

void RefreshListView::beginDragging()
{
    if (m_dragging)
        return;
    m_dragging = true;
    emit willBeginDragging();
    if (m_header)
        m_header->ymrRefreshScrollViewWillBeginDragging(this);
}

void RefreshListView::dragBy(qreal dy)
{
    QScrollBar *bar = verticalScrollBar();
    if (m_pull > 0 || (bar->value() == bar->minimum() && dy > 0)) {
        m_pull = qMax<qreal>(0, m_pull + dy);
    } else {
        bar->setValue(bar->value() - int(dy));
    }
    applyGap();
    emit didScroll();
    if (m_header)
        m_header->ymrRefreshScrollViewDidScroll(this);
}

void RefreshListView::endDragging()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    if (m_header)
        m_header->ymrRefreshScrollViewDidEndDragging(this);
    emit didEndDragging();
    // Released, the content goes back to where it rests.
    m_pull = qMin(m_pull, restingGap());
    applyGap();
}

bool RefreshListView::overList(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && isVisible() && (widget == viewport() || viewport()->isAncestorOf(widget));
}

bool RefreshListView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && overList(watched)) {
            m_pressed = true;
            m_pressY = m_lastY = mouse->globalPosition().y();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            break;
        const qreal y = mouse->globalPosition().y();
        if (!m_dragging && qAbs(y - m_pressY) < kDragStart)
            break;
        beginDragging();
        const qreal dy = y - m_lastY;
        m_lastY = y;
        const bool pulling = m_pull > 0 || (verticalScrollBar()->value() == 0 && dy > 0);
        dragBy(pulling ? dy * kPullResistance : dy);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            break;
        m_pressed = false;
        if (m_dragging) {
            endDragging();
            // The drag was no tap on the row it ended over.
            return true;
        }
        break;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!overList(watched) || m_pressed)
            break;
        const qreal dy = wheel->angleDelta().y() / 4.0;
        const bool atTop = verticalScrollBar()->value() == verticalScrollBar()->minimum();
        if (!(m_pull > 0 || (atTop && dy > 0)))
            break;
        if (!m_dragging) {
            m_wheelDrag = true;
            beginDragging();
        }
        if (m_wheelDrag) {
            dragBy(dy);
            m_wheelEnd.start();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QListView::eventFilter(watched, event);
}

void RefreshListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    applyGap();
}

void RefreshListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    if (m_dragging)
        return; // dragBy tells the header itself
    emit didScroll();
    if (m_header)
        m_header->ymrRefreshScrollViewDidScroll(this);
}

void RefreshListView::applyGap()
{
    const int gapPx = int(m_pull);
    setViewportMargins(0, gapPx, 0, 0);
    if (m_header) {
        m_header->setGeometry(0, gapPx - kHeaderHeight, width(), kHeaderHeight);
        m_header->setVisible(gapPx > 0);
        m_header->raise();
    }
}
