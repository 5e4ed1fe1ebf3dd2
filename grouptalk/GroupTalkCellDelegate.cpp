#include "grouptalk/GroupTalkCellDelegate.h"

#include <QAbstractItemView>
#include <QPainter>

#include "grouptalk/GroupTalkCellContentView.h"
#include "grouptalk/GroupTalkListModel.h"
#include "ui/CellPainter.h"
#include "ui/Image.h"

namespace {

const QColor kPinned(236, 248, 242);
const QColor kSeparator(224, 224, 224);

} // namespace

GroupTalkCellDelegate::GroupTalkCellDelegate(const GroupTalkListModel *model, QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_model(model)
    , m_painter(new GroupTalkCellContentView)
    , m_icons(view)
{
    m_painter->setAttribute(Qt::WA_DontShowOnScreen);
    m_painter->setPainterMode(true);
}

GroupTalkCellDelegate::~GroupTalkCellDelegate()
{
    delete m_painter;
}

QSize GroupTalkCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The row and its one-pixel separator.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 320, kRowHeight + 1);
}

void GroupTalkCellDelegate::load(GroupTalkCellContentView *content, int row) const
{
    const GroupObjectPtr group = m_model->group(row);
    content->setCallingFrame(m_callingFrame);
    content->setIconPixmap(group ? m_icons.face(group->icon(), QPixmap()) : QPixmap());
    content->loadData(group);
    if (!group)
        return;
    content->redDotImageView()->setVisible(m_model->hasTip(group->groupId()));
    content->setGroupChatTipMessage(m_model->tip(group->groupId()));
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, group->favoritCount() == 1 ? kPinned : QColor(Qt::white));
    content->setPalette(palette);
    content->setAutoFillBackground(true);
}

GroupTalkCellContentView *GroupTalkCellDelegate::contentFor(int row, int width) const
{
    load(m_painter, row);
    m_painter->resize(width, kRowHeight);
    return m_painter;
}

void GroupTalkCellDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    GroupTalkCellContentView *content = contentFor(index.row(), option.rect.width());
    // Child labels lay themselves out only when polished; an unshown painter is polished here.
    content->ensurePolished();
    // Rendered through an image, as every list's cells are: rendered straight into the view's painter
    // the row landed above its place, cut by the rows around it.
    cellpainter::paintCell(painter, QRect(option.rect.topLeft(), content->size()), content);
    painter->fillRect(QRect(option.rect.left(), option.rect.top() + kRowHeight, option.rect.width(), 1),
        kSeparator);
}
