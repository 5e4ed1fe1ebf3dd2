#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

struct CallRecord;
class DialRowsModel;
class QAbstractItemView;
class T9SearchItemWrapper;

// Paints the dial screen's rows from their model: a history group as CallRecCell lays it out, a search
// hit as FastDialCell does, with the matched characters in the match colour. No widget per row; the
// expanded row is no painting either: the screen puts its one CallRecCellEx or FastDialCellEx, with
// the strip's buttons, over that row.
class DialRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    DialRowDelegate(const DialRowsModel *rows, QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The frame of the row's right-hand button in a row that wide, for the screen's hit test.
    QRect rightButtonRect(int row, int width) const;
    // A new theme: the rows' pictures are read again.
    void themeChanged();

private:
    void paintHistory(QPainter *painter, int width, const CallRecord &record) const;
    void paintHit(QPainter *painter, int width, const T9SearchItemWrapper &hit) const;
    void paintBackground(QPainter *painter, int width) const;

    const DialRowsModel *m_rows;
    QPointer<QAbstractItemView> m_view;
    // The theme's cell picture stretched over a 320-point row, the divider and the right-hand button's.
    QPixmap m_background;
    QPixmap m_divider;
    QPixmap m_button;
    // The theme's colour of the typed letters, looked up once per theme rather than once per row painted.
    QColor m_keyColor;
};
