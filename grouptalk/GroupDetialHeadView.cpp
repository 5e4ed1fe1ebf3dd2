#include "grouptalk/GroupDetialHeadView.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointer>

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "platform/gui/ImageCache.h"
#include "ui/Image.h"

namespace {

constexpr int kCellWidth = 73;
constexpr int kCellHeight = 93;

GroupMemberPtr placeholder(const QString &userId)
{
    auto m = std::make_shared<GroupMember>();
    m->setUserId(userId);
    m->setGroupId(QStringLiteral("_50000"));
    return m;
}

QString loginUserId()
{
    return UserInfoManager::sharedInstance()->getLoginUserId();
}

} // namespace

const QString GroupDetialHeadView::kAddUserId = QStringLiteral("voxlinInfoAdd");
const QString GroupDetialHeadView::kCutUserId = QStringLiteral("voxlinInfoCut");

CellView::CellView(const CellViewObject &cellObject, QWidget *parent)
    : QWidget(parent)
    , m_cellObject(cellObject)
{
    const GroupMemberPtr &member = m_cellObject.groupMember;
    m_headImageView = new QLabel(this);
    m_headImageView->setGeometry(7, 8, 58, 58);
    m_headImageView->setScaledContents(true);
    m_micCallingView = new QLabel(this);
    m_micCallingView->setGeometry(50, 0, 25, 25);
    m_micCallingView->setScaledContents(true);
    m_micCallingView->setPixmap(Image::imageNamed(QStringLiteral("group_detail_calling.png")));
    if (isAddCell() || isCutCell()) {
        m_headImageView->setPixmap(Image::imageNamed(
            isAddCell() ? QStringLiteral("group_add_n.png") : QStringLiteral("group_cut_n.png")));
        m_micCallingView->hide();
        return;
    }
    m_headImageView->setPixmap(Image::imageNamed(QStringLiteral("contact_user_head.png")));
    const QString url = member->userBaseInfo() ? member->userBaseInfo()->faceUrl() : QString();
    if (!url.isEmpty()) {
        QPointer<QLabel> head(m_headImageView);
        platform::ImageCache::sharedInstance()->loadImage(url, [head](const QImage &image) {
            if (head && !image.isNull())
                head->setPixmap(QPixmap::fromImage(image));
        });
    }
    m_nameLabel = new QLabel(this);
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setGeometry(0, 73, kCellWidth - 5, 13);
    QFont font = m_nameLabel->font();
    font.setPixelSize(13);
    m_nameLabel->setFont(font);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    const QString name = member->showName();
    const Qt::TextElideMode mode = is_china_mobile_number(name) ? Qt::ElideMiddle : Qt::ElideRight;
    m_nameLabel->setText(QFontMetrics(font).elidedText(name, mode, m_nameLabel->width()));
    m_micCallingView->setVisible(m_cellObject.isCalling && !isOwnCell());
}

// Made on the first cut: a hundred members' buttons, each with a style sheet of its own, made the grid
// a tenth of a second slower to come up, and most screens never show one.
QPushButton *CellView::ensureRemoveButton()
{
    if (m_removeBtn)
        return m_removeBtn;
    m_removeBtn = new QPushButton(this);
    m_removeBtn->setGeometry(50, 0, 25, 25);
    m_removeBtn->setFlat(true);
    m_removeBtn->setIcon(QIcon(Image::builtinImageNamed(QStringLiteral("group_remove_n.png"))));
    m_removeBtn->setIconSize(QSize(25, 25));
    m_removeBtn->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    m_removeBtn->hide();
    connect(m_removeBtn, &QPushButton::clicked, this, [this] { emit removeAction(this, m_removeBtn); });
    return m_removeBtn;
}

bool CellView::isAddCell() const
{
    return m_cellObject.groupMember->userId() == GroupDetialHeadView::kAddUserId;
}

bool CellView::isCutCell() const
{
    return m_cellObject.groupMember->userId() == GroupDetialHeadView::kCutUserId;
}

bool CellView::isOwnCell() const
{
    return !m_cellObject.groupMember->userId().isEmpty() && m_cellObject.groupMember->userId() == loginUserId();
}

void CellView::setRemoveButtonHide(bool hide)
{
    if (isAddCell() || isCutCell()) {
        if (m_removeBtn)
            m_removeBtn->hide();
        return;
    }
    if (isOwnCell()) {
        if (m_removeBtn)
            m_removeBtn->hide();
        m_micCallingView->hide();
        return;
    }
    if (!hide)
        ensureRemoveButton()->raise();
    if (m_removeBtn)
        m_removeBtn->setHidden(hide);
    m_micCallingView->setVisible(hide && m_cellObject.isCalling);
}

void CellView::setCalling(bool calling)
{
    m_cellObject.isCalling = calling;
    // The mark and the remove button share the corner: a shown remove button keeps it.
    m_micCallingView->setVisible(calling && !isAddCell() && !isCutCell() && !isOwnCell() && removeButtonIsHide());
}

void CellView::mousePressEvent(QMouseEvent *event)
{
    if (isAddCell() || isCutCell())
        m_headImageView->setPixmap(Image::imageNamed(
            isAddCell() ? QStringLiteral("group_add_h.png") : QStringLiteral("group_cut_h.png")));
    event->accept();
}

void CellView::mouseReleaseEvent(QMouseEvent *event)
{
    if (isAddCell() || isCutCell())
        m_headImageView->setPixmap(Image::imageNamed(
            isAddCell() ? QStringLiteral("group_add_n.png") : QStringLiteral("group_cut_n.png")));
    if (rect().contains(event->position().toPoint()))
        emit headAction(this);
}

GroupDetialHeadView::GroupDetialHeadView(
    const GroupObjectPtr &group, const QStringList &meetIds, bool showAddAndCutButton, QWidget *parent)
    : QWidget(parent)
    , m_group(group)
    , m_meetIds(meetIds)
{
    m_dataArray = buildEntries(group, showAddAndCutButton, loginUserId());
    setGeometry(14, 0, 300, gridHeight(int(m_dataArray.size())));
    for (int k = 0; k < m_dataArray.size(); ++k) {
        auto *cell = new CellView(cellObjectByMemberObject(m_dataArray.at(k)), this);
        cell->setGeometry(kCellWidth * (k % 4), kCellHeight * (k / 4), kCellWidth, kCellHeight);
        connect(cell, &CellView::headAction, this, &GroupDetialHeadView::cellHeadAction);
        connect(
            cell, &CellView::removeAction, this, [this](CellView *c, QPushButton *b) {
                if (m_delegate)
                    m_delegate->headerTapRemoveMember(c->member(), b);
            });
        m_cells.append(cell);
    }
}

void GroupDetialHeadView::setMeetIds(const QStringList &meetIds)
{
    m_meetIds = meetIds;
    for (CellView *cell : std::as_const(m_cells))
        cell->setCalling(cellObjectByMemberObject(cell->member()).isCalling);
}

CellViewObject GroupDetialHeadView::cellObjectByMemberObject(const GroupMemberPtr &member) const
{
    return { member, member && !member->userId().isEmpty() && m_meetIds.contains(member->userId()) };
}

QList<GroupMemberPtr> GroupDetialHeadView::buildEntries(
    const GroupObjectPtr &group, bool showAddAndCutButton, const QString &loginUserId)
{
    QList<GroupMemberPtr> entries;
    QStringList seen;
    for (const GroupMemberPtr &m : group ? group->members() : QList<GroupMemberPtr>()) {
        if (!m)
            continue;
        const QString id = m->userId();
        if (!id.isEmpty()) {
            if (seen.contains(id))
                continue;
            seen.append(id);
        }
        entries.append(m);
    }
    const QString creator = group ? group->creatorUsersID() : QString();
    for (int i = 0; i < entries.size(); ++i) {
        if (!creator.isEmpty() && entries.at(i)->userId() == creator) {
            entries.swapItemsAt(0, i);
            break;
        }
    }
    if (showAddAndCutButton) {
        entries.append(placeholder(kAddUserId));
        if (!creator.isEmpty() && creator == loginUserId)
            entries.append(placeholder(kCutUserId));
    }
    return entries;
}

int GroupDetialHeadView::gridHeight(int n)
{
    int rows = n / 4;
    if (n >= 5 && n % 4 != 0)
        ++rows;
    return rows == 0 ? kCellHeight : kCellHeight * rows;
}

void GroupDetialHeadView::cellHeadAction(CellView *cell)
{
    if (cell->isAddCell()) {
        setCellViewRemoveBtnHide();
        if (m_delegate)
            m_delegate->headerViewBtnAdd();
    } else if (cell->isCutCell()) {
        cutButtonAction();
    } else if (m_delegate) {
        m_delegate->headerTapToCell(cell->member());
    }
}

void GroupDetialHeadView::cutButtonAction()
{
    const bool hidden = m_cells.size() >= 2 ? m_cells.at(1)->removeButtonIsHide() : false;
    for (CellView *cell : m_cells)
        cell->setRemoveButtonHide(!hidden);
}

void GroupDetialHeadView::setCellViewRemoveBtnHide()
{
    for (CellView *cell : m_cells)
        cell->setRemoveButtonHide(true);
}
