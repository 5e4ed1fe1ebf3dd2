#pragma once

#include <QStyledItemDelegate>

// The row of the invitation list, painted: the choice tick, the name in bold 15 px and the number in
// 13 px below it, on the cell background picture. The row's entry travels in the item's roles below;
// rows without a number (the letter headers) are painted plainly.
class RecommendCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, NumberRole, ChosenRole };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
