#pragma once

#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QEvent;
class SwipeableCell;

// A sideways drag over a row of a painted list hands that row its swipeable cell, which takes the drag
// from there; a drag up or down stays the list's scroll and a press without a drag stays its tap. The
// list's viewport events are put through filter().
class RowSwipe
{
public:
    // How far a drag goes sideways before it is a swipe.
    static constexpr int kSwipeStart = 8;
    // The row's cell, made for the swipe; null when the row has none.
    using CellFor = std::function<SwipeableCell *(int row)>;

    explicit RowSwipe(CellFor cellFor)
        : m_cellFor(std::move(cellFor))
    {
    }

    // True when the event is the swipe's and goes no further.
    bool filter(QAbstractItemView *list, QEvent *event);
    // The rows were laid out again: the press and any swipe under way are forgotten.
    void reset()
    {
        m_pressRow = -1;
        m_swiping = nullptr;
    }
    SwipeableCell *swiping() const { return m_swiping; }

private:
    CellFor m_cellFor;
    int m_pressRow = -1;
    QPoint m_pressPos;
    QPointer<SwipeableCell> m_swiping;
};
