#include "ui/PickerList.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

#include "ui/ElidingLabel.h"

PickerListView::PickerListView(QWidget *parent)
    : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
}

void PickerListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    unseen();
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, &PickerListView::unseen);
}

void PickerListView::unseen()
{
    ++m_rowsGeneration;
    m_painted = false;
    m_takesTaps = false;
}

void PickerListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    // Input the window system had already queued when this paint ran was made before the user saw
    // these rows: the rows open to taps only once the event loop has gone round after the paint.
    const int generation = m_rowsGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_rowsGeneration && m_painted)
                m_takesTaps = true;
        },
        Qt::QueuedConnection);
}

void PickerListView::hideEvent(QHideEvent *event)
{
    QListView::hideEvent(event);
    unseen();
}

bool PickerListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (!m_takesTaps) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

namespace pickerrow {

void paintText(QPainter *painter, const QRect &row, const QString &text, const QFont &font, const QColor &color,
    int left, int right)
{
    const QRect frame(row.left() + left, row.top(), std::max(0, row.width() - left - right), row.height());
    painter->setFont(font);
    painter->setPen(color);
    elided::draw(painter, frame, text);
}

void paintSeparator(QPainter *painter, const QRect &row, const QColor &color)
{
    painter->setPen(color);
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
}

} // namespace pickerrow
