/*
 * Turns mouse and wheel events over a list into one drag sequence: beginDragging(), dragBy() for
 * each movement, endDragging(). The state they share is m_pull, the height of the gap above the
 * content; while it is above zero, movement changes the gap, otherwise it moves the scroll bar.
 * applyGap() turns that height into the list's top margin and the header's position, so it has to
 * follow each change of m_pull. The header hears of scrolls and releases, and its loading state in
 * turn decides where the content comes to rest.
 */
#include "ui/PullToRefreshGesture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "ui/YmrRefreshTableHeaderView.h"

namespace {

// A wheel that stops turning for this long ends its pull.
constexpr int kWheelEndMs = 250;

} // namespace

PullToRefreshGesture::PullToRefreshGesture(QAbstractScrollArea *list, RefreshScrollView *view, ListCalls calls)
    : m_list(list)
    , m_view(view)
    , m_calls(std::move(calls))
{
    // Presses and moves land on the rows, not on the list: the whole application's pointer events are
    // looked at, and only those over this list are kept.
    qApp->installEventFilter(m_list);
    m_wheelEnd.setSingleShot(true);
    m_wheelEnd.setInterval(kWheelEndMs);
    QObject::connect(&m_wheelEnd, &QTimer::timeout, m_list, [this] {
        if (m_wheelDrag) {
            m_wheelDrag = false;
            endDragging();
        }
    });
}

PullToRefreshGesture::~PullToRefreshGesture()
{
    qApp->removeEventFilter(m_list);
}

YmrRefreshTableHeaderView *PullToRefreshGesture::addRefreshHeader(YmrRefreshTableHeaderDelegate *delegate)
{
    // The header is made once; a later call returns the same one and ignores its delegate
    // argument.
    if (!m_header) {
        m_header = new YmrRefreshTableHeaderView(
            QRect(0, -kHeaderHeight, m_list->width(), kHeaderHeight), m_list);
        m_header->setDelegate(delegate);
        m_header->refreshLastUpdatedDate();
        applyGap();
    }
    return m_header;
}

QPointF PullToRefreshGesture::contentOffset() const
{
    if (m_pull > 0)
        return QPointF(0, -m_pull);
    return QPointF(0, m_list->verticalScrollBar()->value());
}

void PullToRefreshGesture::setContentOffset(const QPointF &offset)
{
    if (offset.y() < 0) {
        m_list->verticalScrollBar()->setValue(0);
        m_pull = -offset.y();
    } else {
        m_pull = 0;
        m_list->verticalScrollBar()->setValue(int(offset.y()));
    }
    applyGap();
    tellHeaderScrolled();
}

void PullToRefreshGesture::setContentInset(const QMarginsF &inset)
{
    m_inset = inset;
    // A list at rest at its top stands at its inset, so it follows the inset as it opens and closes.
    if (!m_dragging && atTop())
        m_pull = restingGap();
    applyGap();
}

qreal PullToRefreshGesture::restingGap() const
{
    // While the header loads the content stays at the loading height, even before the inset has opened.
    return qMax(qMax<qreal>(0, m_inset.top()),
        m_header && m_header->isLoading() ? YmrRefreshTableHeaderView::kLoadingInset : qreal(0));
}

bool PullToRefreshGesture::atTop() const
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    return bar->value() == bar->minimum();
}

void PullToRefreshGesture::tellHeaderScrolled()
{
    m_calls.didScroll();
    if (m_header)
        m_header->ymrRefreshScrollViewDidScroll(m_view);
}

void PullToRefreshGesture::beginDragging()
{
    if (m_dragging)
        return;
    m_dragging = true;
    m_calls.willBeginDragging();
    if (m_header)
        m_header->ymrRefreshScrollViewWillBeginDragging(m_view);
}

void PullToRefreshGesture::dragBy(qreal dy)
{
    QScrollBar *bar = m_list->verticalScrollBar();
    // An open gap takes the movement first. A gap of 10 moved by -25 closes to 0, and the other 15
    // is not passed on to the scroll bar.
    if (m_pull > 0 || (atTop() && dy > 0))
        m_pull = qMax<qreal>(0, m_pull + dy);
    else
        bar->setValue(bar->value() - int(dy));
    applyGap();
    tellHeaderScrolled();
}

void PullToRefreshGesture::endDragging()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    // The header is told before the resting gap is read: if it starts loading in this call, the
    // content stops at the loading height instead of closing. The minimum below only ever shrinks
    // the gap: with a rest of 60, a pull of 100 goes to 60 and one of 40 stays.
    if (m_header)
        m_header->ymrRefreshScrollViewDidEndDragging(m_view);
    m_calls.didEndDragging();
    // Released, the content goes back to where it rests.
    m_pull = qMin(m_pull, restingGap());
    applyGap();
}

bool PullToRefreshGesture::overList(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    QWidget *viewport = m_list->viewport();
    // Only the viewport and the widgets inside it count, so dragging the list's scroll bars does
    // not start a pull.
    return widget && m_list->isVisible() && (widget == viewport || viewport->isAncestorOf(widget));
}

bool PullToRefreshGesture::filterEvent(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The press is noted but still passed on, since it may turn out to be a tap on a row.
        if (mouse->button() == Qt::LeftButton && overList(watched)) {
            m_pressed = true;
            m_pressY = m_lastY = mouse->globalPosition().y();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const qreal y = mouse->globalPosition().y();
        // Below the threshold the move goes on to the row. m_lastY is left alone, so the first
        // drag step includes the travel so far: a press at 100 moved to 107 starts with 7, or 3.5
        // when pulling.
        if (!m_dragging && qAbs(y - m_pressY) < kDragStart)
            return false;
        beginDragging();
        const qreal dy = y - m_lastY;
        m_lastY = y;
        const bool pulling = m_pull > 0 || (m_list->verticalScrollBar()->value() == 0 && dy > 0);
        dragBy(pulling ? dy * kPullResistance : dy);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            return false;
        m_pressed = false;
        if (!m_dragging)
            return false;
        endDragging();
        // The drag was no tap on the row it ended over.
        return true;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!overList(watched) || m_pressed)
            return false;
        // A usual wheel step of 120 moves the content by 30.
        const qreal dy = wheel->angleDelta().y() / 4.0;
        // Ordinary scrolling is left to the list; the wheel is taken only to open a gap or to
        // change one that is already open.
        if (!(m_pull > 0 || (atTop() && dy > 0)))
            return false;
        if (!m_dragging) {
            m_wheelDrag = true;
            beginDragging();
        }
        // A drag that the wheel did not start is left alone, as the timer would not end it.
        if (!m_wheelDrag)
            return false;
        dragBy(dy);
        // Each turn restarts the wait, so the pull ends only after a pause.
        m_wheelEnd.start();
        return true;
    }
    default:
        return false;
    }
}

void PullToRefreshGesture::listScrolled()
{
    if (m_dragging)
        return; // dragBy tells the header itself
    tellHeaderScrolled();
}

void PullToRefreshGesture::applyGap()
{
    // Whole pixels only: a pull of 3.5 shows a gap of 3.
    const int gapPx = int(m_pull);
    m_calls.setTopMargin(gapPx);
    if (m_header) {
        // The header's bottom edge meets the top of the content: a gap of 60 puts its top at -400,
        // leaving the lowest 60 pixels in view.
        m_header->setGeometry(0, gapPx - kHeaderHeight, m_list->width(), kHeaderHeight);
        m_header->setVisible(gapPx > 0);
        m_header->raise();
    }
}
