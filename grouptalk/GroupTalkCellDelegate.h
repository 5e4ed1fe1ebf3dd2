#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

#include "grouptalk/GroupObject.h"
#include "ui/RowFaces.h"

class GroupTalkCellContentView;
class GroupTalkListModel;

// Paints the group tab's rows: each row is drawn by one GroupTalkCellContentView, the row's content as
// the tab has always shown it, loaded with that row's group and rendered in place; no row keeps a
// widget. Group pictures are fetched once each and the list is repainted as they come.
class GroupTalkCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;

    GroupTalkCellDelegate(const GroupTalkListModel *model, QAbstractItemView *view);
    ~GroupTalkCellDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The painter loaded with a row as it is drawn (also the content of a row while it is swiped).
    GroupTalkCellContentView *contentFor(int row, int width) const;
    // Fills a row's content view as the painter would.
    void load(GroupTalkCellContentView *content, int row) const;
    // Advances the talking animation of the rows with a running call.
    void nextCallingFrame() { ++m_callingFrame; }

private:
    const GroupTalkListModel *m_model;
    GroupTalkCellContentView *m_painter;
    mutable RowFaces m_icons;
    int m_callingFrame = 0;
};
