#include "dialer/DialRowsView.h"

#include <QHeaderView>
#include <QResizeEvent>

#include "dialer/DialRows.h"

DialRowsView::DialRowsView(QWidget *parent)
    : QTableView(parent)
{
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    horizontalHeader()->hide();
    // The column is sized here, at the viewport's every resize: a header that stretches it would do so
    // on a timer, a frame after the scroll bar came or went.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    QHeaderView *rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(dialrows::kRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
}

void DialRowsView::setTallRow(int row, int count)
{
    QHeaderView *rows = verticalHeader();
    if (m_tallRow >= 0 && m_tallRow < count && m_tallRow != row)
        rows->resizeSection(m_tallRow, dialrows::kRowHeight);
    m_tallRow = row >= 0 && row < count ? row : -1;
    if (m_tallRow >= 0)
        rows->resizeSection(m_tallRow, dialrows::kExpandedRowHeight);
}

void DialRowsView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Also reached with the viewport's own resizes (a scroll bar coming or going): the rows are never
    // wider than what shows them, nor narrower.
    if (model() && model()->columnCount() > 0 && columnWidth(0) != viewport()->width())
        setColumnWidth(0, viewport()->width());
}
