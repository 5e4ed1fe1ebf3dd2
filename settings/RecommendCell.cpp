/*
 * Paints one list row from the item's roles and gives its size. A row with a number gets the
 * background, tick, name and number; a row without one goes to the base delegate. Both methods
 * test the same role, so a row's height fits the way it is painted.
 */
#include "settings/RecommendCell.h"

#include <QPainter>

#include "ui/ElidingLabel.h"
#include "ui/Image.h"

void RecommendCell::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(NumberRole).toString().isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The font and pen set below must not leak into whatever this painter draws next; the restore
    // at the end undoes them.
    painter->save();
    const QRect r = option.rect;
    const QPixmap bg = Image::imageNamed(QStringLiteral("public_cell_bg_h46.png"));
    if (bg.isNull())
        painter->fillRect(r, QColor(252, 252, 252));
    else
        painter->drawPixmap(r, bg);
    const QPixmap tick = Image::imageNamed(index.data(ChosenRole).toBool()
            ? QStringLiteral("contact_list_choice_icon_h.png")
            : QStringLiteral("contact_list_choice_icon_n.png"));
    // A missing tick still reserves 22 x 22, so the texts keep their place: 12 + 22 + 10 = 44 from
    // the row's left edge.
    const QSize tickSize = tick.isNull() ? QSize(22, 22) : tick.deviceIndependentSize().toSize();
    if (!tick.isNull())
        painter->drawPixmap(
            QRect(QPoint(r.left() + 12, r.center().y() - tickSize.height() / 2), tickSize), tick);
    const int textLeft = r.left() + 12 + tickSize.width() + 10;
    QFont name = option.font;
    name.setBold(true);
    name.setPixelSize(15);
    painter->setFont(name);
    painter->setPen(QColor(51, 51, 51));
    const QString nameText = index.data(NameRole).toString();
    const QRect nameRect(textLeft, r.top() + 5, r.right() - textLeft - 40, 20);
    elided::draw(painter, nameRect, nameText);
    QFont number = option.font;
    number.setPixelSize(13);
    painter->setFont(number);
    painter->setPen(QColor(128, 128, 128));
    // A number typed on and on into the address book is shortened in its middle, keeping both its ends.
    const QString numberText = index.data(NumberRole).toString();
    elided::draw(painter, QRect(textLeft, r.top() + 25, nameRect.width(), 16), numberText, Qt::AlignLeft | Qt::AlignVCenter,
        elided::modeFor(numberText));
    painter->restore();
}

QSize RecommendCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(NumberRole).toString().isEmpty())
        return QStyledItemDelegate::sizeHint(option, index);
    // 46 holds the name at 5 to 25 and the number at 25 to 41.
    return QSize(300, 46);
}
