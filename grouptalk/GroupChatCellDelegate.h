#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>

#include "grouptalk/GroupChatListModel.h"
#include "ui/RowFaces.h"

class GroupChatCell;

// Paints the member rows of a running group call straight with the painter, as GroupChatCell shows a
// row: the avatar with its rounded corners, the creator mark at its lower right, the name and, at the
// row's right edge, the call state. Everything is laid out from the row's width and every text is
// elided with "…" to its frame (a mobile number in the middle, a name at its end). No row owns a
// widget; avatars come from the image cache and the list is repainted as they arrive.
class GroupChatCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The row, then its one-pixel separator.
    static constexpr int kRowHeight = 50;
    static constexpr int kNameLeft = 56;
    static constexpr int kNameWidth = 163;
    // The state keeps this far from the row's right edge, and takes at most this much of the row.
    static constexpr int kStatusRightMargin = 10;
    static constexpr int kStatusMaxWidth = 120;
    // Between the name and the state.
    static constexpr int kGap = 4;

    // Where a row's parts stand in a row of some width, from the row's top left, and the texts as
    // they fit there.
    struct Layout
    {
        QRect head;
        QRect creator;
        QRect name;
        QRect status;
        QString nameText;
        QString statusText;
    };

    GroupChatCellDelegate(const GroupChatListModel *model, QAbstractItemView *view);
    ~GroupChatCellDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static Layout layout(const GroupChatListModel::Seen &seen, int width);
    // The avatar a row shows now: the member's picture once it has come, else the placeholder.
    QPixmap face(int row) const;

private:
    const GroupChatListModel *m_model;
    QPointer<QAbstractItemView> m_view;
    mutable RowFaces m_faces;
};
