#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

class CallRecCell;
class DialController;
class FastDialCell;
class QAbstractItemView;

// Paints the dial screen's rows: a history group by the one CallRecCell and a search hit by the one
// FastDialCell this delegate keeps and fills for each row it paints. The expanded row is no painting:
// the screen puts its one CallRecCellEx or FastDialCellEx, with the strip's buttons, over that row.
class DialRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    DialRowDelegate(const DialController *dial, QAbstractItemView *view);
    ~DialRowDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The cell filled as the row is painted (valid until the next row is filled); null past the end.
    QWidget *filledRow(int row, int width) const;
    // The frame of the row's right-hand button in the row, for the screen's hit test.
    QRect rightButtonRect(int row, int width) const;
    // A new theme: the cells are made again, so they read its pictures.
    void remakeCells();

private:
    const DialController *m_dial;
    QPointer<QAbstractItemView> m_view;
    std::unique_ptr<CallRecCell> m_history;
    std::unique_ptr<FastDialCell> m_hit;
};
