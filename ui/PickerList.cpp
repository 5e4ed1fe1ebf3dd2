/*
 * Configures a list view that scrolls by pixel and neither selects, edits nor takes focus, and
 * ties it to a tap gate. Setting a model, or a reset of that model, marks the rows unseen again.
 * The free functions draw a row's text and its separator.
 */
#include "ui/PickerList.h"

#include <QPainter>

#include <algorithm>

#include "ui/ElidingLabel.h"
#include "ui/TapGate.h"

PickerListView::PickerListView(QWidget *parent)
    : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    m_gate = TapGate::guard(this);
}

void PickerListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    m_gate->unseen();
    if (model)
        connect(model, &QAbstractItemModel::modelReset, m_gate, &TapGate::unseen);
}

bool PickerListView::takesTaps() const
{
    return m_gate->takesTaps();
}

namespace pickerrow {

void paintText(QPainter *painter, const QRect &row, const QString &text, const QFont &font, const QColor &color,
    int left, int right)
{
    // Margins wider than the row give a width of 0, not a negative one: 15 and 30 leave 275 of a
    // 320-wide row.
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
