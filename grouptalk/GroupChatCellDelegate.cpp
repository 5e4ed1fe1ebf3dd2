#include "grouptalk/GroupChatCellDelegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "core/CommonHelpers.h"
#include "ui/AttributedString.h"
#include "ui/Image.h"

namespace {

const QColor kSeparator(224, 224, 224);
const QColor kStatusGrey(180, 180, 180);

QFont nameFont()
{
    return systemFont(16, true);
}

QFont statusFont()
{
    return systemFont(14);
}

QPixmap placeholder()
{
    return Image::imageNamed(QStringLiteral("contact_p2p_user_head.png"));
}

} // namespace

GroupChatCellDelegate::GroupChatCellDelegate(const GroupChatListModel *model, QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_model(model)
    , m_view(view)
    , m_faces(view)
{
}

GroupChatCellDelegate::~GroupChatCellDelegate() = default;

// A row is as wide as the list shows, beside its scroll bar when it has one.
QSize GroupChatCellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const int width = m_view ? m_view->viewport()->width() : 0;
    return QSize(width > 0 ? width : 320, kRowHeight + 1);
}

GroupChatCellDelegate::Layout GroupChatCellDelegate::layout(const GroupChatListModel::Seen &seen, int width)
{
    Layout l;
    l.head = QRect(10, 7, 36, 36);
    // 17 x 17 about (41, 38): five points in from the avatar's lower right corner.
    l.creator = QRect(33, 30, 17, 17);
    const int statusRight = width - kStatusRightMargin;
    int statusWidth = 0;
    if (!seen.status.isEmpty()) {
        // Measured in fractions: a whole-pixel advance can fall short of what the eliding measures, and
        // a state that fits would lose its end.
        const QFontMetricsF metrics(statusFont());
        statusWidth = std::min(int(std::ceil(metrics.horizontalAdvance(seen.status))) + 1, kStatusMaxWidth);
        l.statusText = metrics.elidedText(seen.status, Qt::ElideRight, statusWidth);
    }
    l.status = QRect(statusRight - statusWidth, 7, statusWidth, 36);
    const int nameRight = seen.status.isEmpty() ? statusRight : l.status.left() - kGap;
    l.name = QRect(kNameLeft, 7, std::max(0, std::min(kNameWidth, nameRight - kNameLeft)), 36);
    // A mobile number keeps both its ends readable.
    const Qt::TextElideMode elide = is_china_mobile_number(seen.name) ? Qt::ElideMiddle : Qt::ElideRight;
    l.nameText = QFontMetricsF(nameFont()).elidedText(seen.name, elide, l.name.width());
    return l;
}

QPixmap GroupChatCellDelegate::face(int row) const
{
    return m_faces.face(m_model->seen(row).faceUrl, placeholder());
}

void GroupChatCellDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row(option.rect.topLeft(), QSize(option.rect.width(), kRowHeight));
    painter->save();
    // Nothing of a row reaches past its own slot.
    painter->setClipRect(row, Qt::IntersectClip);
    painter->fillRect(row, Qt::white);
    const GroupChatListModel::Seen seen = m_model->seen(index.row());
    const Layout l = layout(seen, row.width());
    const QPoint at = row.topLeft();
    painter->setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    {
        painter->save();
        QPainterPath corners;
        corners.addRoundedRect(QRectF(l.head.translated(at)), 3, 3);
        painter->setClipPath(corners, Qt::IntersectClip);
        painter->drawPixmap(l.head.translated(at), face(index.row()));
        painter->restore();
    }
    if (seen.creator)
        painter->drawPixmap(l.creator.translated(at), Image::imageNamed(QStringLiteral("group_creatorIcon.png")));
    // Names and states are drawn as plain text: a member's name is never read as markup.
    if (!l.nameText.isEmpty()) {
        painter->setFont(nameFont());
        painter->setPen(Qt::black);
        painter->drawText(l.name.translated(at), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.nameText);
    }
    if (!l.statusText.isEmpty()) {
        painter->setFont(statusFont());
        painter->setPen(kStatusGrey);
        painter->drawText(
            l.status.translated(at), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, l.statusText);
    }
    painter->restore();
    painter->fillRect(QRect(option.rect.left(), option.rect.top() + kRowHeight, option.rect.width(), 1), kSeparator);
}
