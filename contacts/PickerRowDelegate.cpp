#include "contacts/PickerRowDelegate.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "contacts/SelectContactsView.h"
#include "ui/CellPainter.h"
#include "ui/ContactCell.h"
#include "ui/Image.h"

namespace {

bool isFriendMode(int mode)
{
    return mode == SelectContactsView::GroupTalk || mode == SelectContactsView::InviteToGroup;
}

bool isCheckMode(int mode)
{
    return mode == SelectContactsView::ContactCard || mode == SelectContactsView::ExceptionNumbers
        || mode == SelectContactsView::BulkSms || isFriendMode(mode);
}

QString firstNumber(const ContactInfoPtr &entry)
{
    const QStringList numbers = entry->numList();
    return numbers.isEmpty() ? QString() : numbers.first();
}

} // namespace

// The row cell with what the picker adds: the check mark and the move button.
class PickerRowDelegate::Cell : public ContactCell
{
public:
    Cell()
    {
        setFixedHeight(ContactCell::kPickerRowHeight);
        check = new QLabel(this);
        check->setObjectName(QStringLiteral("checkMark"));
        check->setGeometry(10, 14, 18, 18);
        check->setScaledContents(true);
        move = new QPushButton(this);
        move->setObjectName(QStringLiteral("moveButton"));
        move->setGeometry(moveButtonRect(QRect(0, 0, 320, ContactCell::kPickerRowHeight)));
        move->setFlat(true);
        move->setIconSize(QSize(45, 25));
        labTel()->setStyleSheet(QStringLiteral("color: #999; font-size: 13px;"));
        friendHeadImage()->setScaledContents(true);
    }

    // Style sheets re-polish the label: set only when the look changes, not for every painted row.
    void styleName(QLabel *name, bool friendMode)
    {
        const QString style = friendMode ? QStringLiteral("font-size: 15px; color: black;")
                                         : QStringLiteral("font-weight: bold; font-size: 15px; color: black;");
        if (name->styleSheet() != style)
            name->setStyleSheet(style);
    }

    QLabel *check = nullptr;
    QPushButton *move = nullptr;
};

PickerRowDelegate::PickerRowDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_cell(std::make_unique<Cell>())
    , m_faces(view)
{
}

PickerRowDelegate::~PickerRowDelegate() = default;

QRect PickerRowDelegate::moveButtonRect(const QRect &row)
{
    return { row.left() + 248, row.top() + 10, 45, 25 };
}

QSize PickerRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const PickerRowsModel *>(index.model());
    const int height = model ? PickerRowsModel::heightOf(model->row(index.row()).kind) : 0;
    return { option.rect.width(), height };
}

void PickerRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const PickerRowsModel *>(index.model());
    if (!model)
        return;
    const PickerRowsModel::Row &row = model->row(index.row());
    painter->save();
    if (row.kind == PickerRowsModel::Kind::Header)
        paintHeader(painter, option.rect, row.key);
    else if (row.kind == PickerRowsModel::Kind::Footer)
        cellpainter::paintInviteFooter(painter, option.rect);
    else if (ContactCell *cell = filledCell(row, model->look(), option.rect.width()))
        cellpainter::paintCell(painter, option.rect, cell);
    painter->restore();
}

bool PickerRowDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *rows = qobject_cast<const PickerRowsModel *>(model);
    if (!rows || event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    const PickerRowsModel::Row &row = rows->row(index.row());
    if (row.kind == PickerRowsModel::Kind::Footer) {
        if (cellpainter::inviteButtonRect(option.rect).contains(at))
            emit inviteClicked();
        return true;
    }
    if (row.kind == PickerRowsModel::Kind::Entry && row.entry
        && rows->look().mode == SelectContactsView::GroupMembers && moveButtonRect(option.rect).contains(at))
        emit moveClicked(row.entry->rcdId());
    return false;
}

ContactCell *PickerRowDelegate::filledCell(
    const PickerRowsModel::Row &shown, const PickerRowsModel::Look &look, int width) const
{
    if (shown.kind != PickerRowsModel::Kind::Entry || !shown.entry)
        return nullptr;
    Cell *row = m_cell.get();
    if (row->width() != width)
        row->resize(width, row->height());
    const ContactInfoPtr &entry = shown.entry;
    const int mode = look.mode;
    const bool friendMode = isFriendMode(mode);
    const bool checkMode = isCheckMode(mode);
    int left = checkMode ? 40 : 10;
    QString number;
    if (mode == SelectContactsView::OneKeyDial || mode == SelectContactsView::ExceptionNumbers)
        number = entry->mobileNum();
    else if (mode == SelectContactsView::BulkSms || mode == SelectContactsView::ContactCard || friendMode)
        number = firstNumber(entry);
    row->setContactInfo(entry);
    row->check->setVisible(checkMode);
    if (checkMode)
        row->check->setPixmap(
            Image::imageNamed(entry->selected() ? QStringLiteral("contact_list_choice_icon_h.png")
                                                : QStringLiteral("contact_list_choice_icon_n.png")));
    row->friendHeadImage()->setVisible(friendMode);
    if (friendMode) {
        static const QPixmap placeholder = Image::imageNamed(QStringLiteral("contact_user_head.png"));
        row->friendHeadImage()->setGeometry(40, 5, 36, 36);
        row->friendHeadImage()->setPixmap(m_faces.face(shown.faceUrl, placeholder));
        left = 84;
    }
    // Search results show the name in the search label, except in the friend and SMS modes; no part
    // of it is marked.
    const bool searchLabel = look.search && mode != SelectContactsView::BulkSms && !friendMode;
    QLabel *name = searchLabel ? row->searchLabelName() : row->labelName();
    row->labelName()->setVisible(!searchLabel);
    row->searchLabelName()->setVisible(searchLabel);
    row->styleName(name, friendMode);
    name->setText(entry->name());
    row->labelSignature()->hide();
    row->searchLabelSignature()->hide();
    row->labelMobile()->hide();
    row->birthdayImage()->hide();
    row->labTel()->setText(number);
    row->labTel()->setVisible(!number.isEmpty());
    if (number.isEmpty()) {
        name->setGeometry(left, 12, 200, 21);
    } else {
        name->setGeometry(left, 4, 200, 21);
        row->labTel()->setGeometry(left, 24, 200, 18);
    }
    row->friendIconImage()->setVisible(entry->isFriend() || friendMode);
    row->move->setVisible(mode == SelectContactsView::GroupMembers);
    if (mode == SelectContactsView::GroupMembers) {
        row->move->setIcon(Image::imageNamed(look.chosenTab ? QStringLiteral("contact_list_select_btn_n.png")
                                                            : QStringLiteral("contact_list_out_btn_n.png")));
        row->friendIconImage()->move(215, row->friendIconImage()->y());
    }
    return row;
}

void PickerRowDelegate::paintHeader(QPainter *painter, const QRect &rect, const QString &key)
{
    painter->fillRect(rect, QColor(0xee, 0xee, 0xee));
    painter->setPen(QColor(102, 102, 102));
    painter->drawText(rect.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, key);
}
