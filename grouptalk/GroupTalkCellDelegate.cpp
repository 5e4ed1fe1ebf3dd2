#include "grouptalk/GroupTalkCellDelegate.h"

#include <QPainter>

#include "grouptalk/GroupTalkCellContentView.h"
#include "grouptalk/GroupTalkListModel.h"
#include "platform/ImageCache.h"
#include "ui/Image.h"

namespace {

const QColor kPinned(236, 248, 242);
const QColor kSeparator(224, 224, 224);

} // namespace

GroupTalkCellDelegate::GroupTalkCellDelegate(const GroupTalkListModel *model, QWidget *view)
    : QStyledItemDelegate(view)
    , m_model(model)
    , m_view(view)
    , m_painter(new GroupTalkCellContentView)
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

QPixmap GroupTalkCellDelegate::icon(const QString &url) const
{
    if (url.isEmpty())
        return {};
    const auto known = m_icons.constFind(url);
    if (known != m_icons.constEnd())
        return *known;
    if (!m_pending.contains(url)) {
        m_pending.insert(url);
        QPointer<QWidget> view = m_view;
        auto *self = const_cast<GroupTalkCellDelegate *>(this);
        QPointer<GroupTalkCellDelegate> alive(self);
        platform::ImageCache::sharedInstance()->loadImage(url, [alive, view, url](const QImage &image) {
            if (!alive)
                return;
            alive->m_pending.remove(url);
            alive->m_icons.insert(url, image.isNull() ? QPixmap() : QPixmap::fromImage(image));
            if (view)
                view->update();
        });
    }
    return {};
}

void GroupTalkCellDelegate::load(GroupTalkCellContentView *content, int row) const
{
    const GroupObjectPtr group = m_model->group(row);
    content->setCallingFrame(m_callingFrame);
    content->setIconPixmap(group ? icon(group->icon()) : QPixmap());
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
    painter->save();
    // Child labels lay themselves out only when polished; an unshown painter is polished here.
    content->ensurePolished();
    content->render(painter, option.rect.topLeft(), QRegion(),
        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->fillRect(QRect(option.rect.left(), option.rect.top() + kRowHeight, option.rect.width(), 1),
        kSeparator);
    painter->restore();
}
