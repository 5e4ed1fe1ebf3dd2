#include "dialer/DialRowDelegate.h"

#include <QAbstractItemView>
#include <QPainter>

#include "dialer/CallRecCell.h"
#include "dialer/DialController.h"
#include "dialer/FastDialCell.h"
#include "dialer/T9SearchItem.h"
#include "ui/CellPainter.h"
#include "ui/ImageButton.h"

DialRowDelegate::DialRowDelegate(const DialController *dial, QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_dial(dial)
    , m_view(view)
{
    remakeCells();
}

DialRowDelegate::~DialRowDelegate() = default;

void DialRowDelegate::remakeCells()
{
    m_history = std::make_unique<CallRecCell>();
    m_hit = std::make_unique<FastDialCell>(FastDialCell::kReuseIdentifier);
    m_hit->setFixedHeight(DialController::kRowHeight);
}

QSize DialRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int width = m_view ? m_view->viewport()->width() : 320;
    return { width,
        index.row() == m_dial->expandedRow() ? DialController::kExpandedRowHeight : DialController::kRowHeight };
}

void DialRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The expanded row is the screen's own cell, laid over this row.
    if (index.row() == m_dial->expandedRow())
        return;
    QWidget *cell = filledRow(index.row(), option.rect.width());
    if (!cell)
        return;
    cellpainter::paintCell(painter, option.rect, cell);
}

QWidget *DialRowDelegate::filledRow(int row, int width) const
{
    if (row < 0 || row >= m_dial->rowCount())
        return nullptr;
    QWidget *cell = nullptr;
    if (m_dial->isShowingSearch()) {
        m_hit->initFastSearchData(m_dial->searchRowModel(row));
        m_hit->setRecid(m_dial->searchResult().at(row)->recordId());
        cell = m_hit.get();
    } else {
        m_history->initCallRecData(m_dial->historyRow(row));
        cell = m_history.get();
    }
    if (cell->width() != width)
        cell->resize(width, cell->height());
    return cell;
}

QRect DialRowDelegate::rightButtonRect(int row, int width) const
{
    if (row < 0 || row >= m_dial->rowCount())
        return {};
    // The button's frame follows the row's width, not what the row holds.
    if (m_dial->isShowingSearch()) {
        if (m_hit->width() != width)
            m_hit->resize(width, m_hit->height());
        return m_hit->btnFriend()->geometry();
    }
    if (m_history->width() != width)
        m_history->resize(width, m_history->height());
    return m_history->btnFriend()->geometry();
}
