/*
 * Tells a sideways swipe from a scroll or a tap. The press is only remembered and passed on; a
 * move far enough sideways fetches the row's cell, which then takes the moves until the release
 * ends its drag.
 */
#include "ui/RowSwipe.h"

#include <QAbstractItemView>
#include <QMouseEvent>

#include <cstdlib>

#include "ui/SwipeableCell.h"

bool RowSwipe::filter(QAbstractItemView *list, QEvent *event)
{
    const auto rowTopLeft = [&] { return list->visualRect(list->model()->index(m_pressRow, 0)).topLeft(); };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressPos = mouse->position().toPoint();
            m_pressRow = list->indexAt(m_pressPos).row();
            m_swiping = nullptr;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || m_pressRow < 0 || !list->model())
            return false;
        const QPoint at = mouse->position().toPoint();
        if (!m_swiping) {
            const QPoint moved = at - m_pressPos;
            // With a start of 8, a move of (9, 4) is a swipe, (7, 0) is still too short and (9, 9)
            // stays a scroll.
            if (std::abs(moved.x()) < kSwipeStart || std::abs(moved.x()) <= std::abs(moved.y()))
                return false;
            m_swiping = m_cellFor(m_pressRow);
            if (!m_swiping)
                return false;
            m_swiping->beginDrag(m_pressPos - rowTopLeft());
        }
        m_swiping->dragTo(at - rowTopLeft());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        m_pressRow = -1;
        if (SwipeableCell *cell = m_swiping) {
            // Cleared before endDrag(), so whatever the cell sets off there already finds no swipe
            // under way.
            m_swiping = nullptr;
            // The cell slides open or back; once it rests closed its owner lets it go.
            cell->endDrag();
            // A swipe is no tap on the row.
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
