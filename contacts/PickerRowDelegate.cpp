/*
 * Draws the rows of a PickerRowsModel and reports clicks on their two buttons. paint sends a
 * header or footer to its own painter and an entry to paintedRow, which lays it out by the
 * picker's mode at a fixed width before it is fitted to the real rectangle. editorEvent tests the
 * release for the move button with moveButtonRect, which the layout uses too, so the two have to
 * change together.
 */
#include "contacts/PickerRowDelegate.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

#include "contacts/SelectContactsView.h"
#include "ui/CellPainter.h"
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

PickerRowDelegate::PickerRowDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_faces(view)
{
}

PickerRowDelegate::~PickerRowDelegate() = default;

QRect PickerRowDelegate::moveButtonRect(const QRect &row)
{
    // Where the painted row puts it: at its distance from the row's right edge.
    return PaintedRow::placed(QRect(248, 10, 45, 25), row.width()).translated(row.topLeft());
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
    // paintHeader changes the pen, and the view goes on to use this painter for other rows, hence
    // the save and restore.
    painter->save();
    if (row.kind == PickerRowsModel::Kind::Header)
        paintHeader(painter, option.rect, row.key);
    else if (row.kind == PickerRowsModel::Kind::Footer)
        cellpainter::paintInviteFooter(painter, option.rect);
    else if (const auto shown = paintedRow(row, model->look()))
        shown->paint(painter, option.rect);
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
    // The whole footer counts the release as handled, on its button or beside it.
    if (row.kind == PickerRowsModel::Kind::Footer) {
        if (cellpainter::inviteButtonRect(option.rect).contains(at))
            emit inviteClicked();
        return true;
    }
    // `row` refers into the model's list, and a slot may call setRows, so nothing may read it
    // after the emit. The result stays false even on a hit, which leaves the release to the view's
    // own handling.
    if (row.kind == PickerRowsModel::Kind::Entry && row.entry
        && rows->look().mode == SelectContactsView::GroupMembers && moveButtonRect(option.rect).contains(at))
        emit moveClicked(row.entry->rcdId());
    return false;
}

std::optional<PaintedRow> PickerRowDelegate::paintedRow(
    const PickerRowsModel::Row &shown, const PickerRowsModel::Look &look) const
{
    if (shown.kind != PickerRowsModel::Kind::Entry || !shown.entry)
        return std::nullopt;
    const ContactInfoPtr &entry = shown.entry;
    const int mode = look.mode;
    const bool friendMode = isFriendMode(mode);
    PaintedRow row;
    // Text starts at 10, at 40 beside a check mark (10 to 28), and at 84 beside a picture (40 to
    // 76). Friend modes are check modes too, so for them 84 replaces the 40.
    int left = 10;
    if (isCheckMode(mode)) {
        row.check = { Image::imageNamed(entry->selected() ? QStringLiteral("contact_list_choice_icon_h.png")
                                                          : QStringLiteral("contact_list_choice_icon_n.png")),
            { 10, 14, 18, 18 } };
        left = 40;
    }
    if (friendMode) {
        static const QPixmap placeholder = Image::imageNamed(QStringLiteral("contact_user_head.png"));
        row.head = personrow::head(m_faces.face(shown.faceUrl, placeholder), { 40, 5, 36, 36 });
        left = 84;
    }
    // The group-members mode matches neither branch, so its number stays empty. firstNumber can
    // also give an empty one, for a card without numbers.
    QString number;
    if (mode == SelectContactsView::OneKeyDial || mode == SelectContactsView::ExceptionNumbers)
        number = entry->mobileNum();
    else if (mode == SelectContactsView::BulkSms || mode == SelectContactsView::ContactCard || friendMode)
        number = firstNumber(entry);
    // The name alone stands in the middle; with a number it stands above it.
    row.name = personrow::name(entry->name(), { left, number.isEmpty() ? 12 : 4, 200, 21 }, 15);
    // The number runs from 24 to 42 under a name from 4 to 25; without a number the name sits at
    // 12 to 33 of the row's 46.
    if (!number.isEmpty())
        row.number = { number, { left, 24, 200, 18 }, PaintedRow::font(13, false), QColor(0x99, 0x99, 0x99) };
    const bool groupMembers = mode == SelectContactsView::GroupMembers;
    // The mark moves from 270 to 215 in the group-members mode, where the move button covers 248
    // to 293.
    if (entry->isFriend() || friendMode)
        row.mark = personrow::memberMark(Image::builtinImageNamed(QStringLiteral("viconBig.png")),
            PickerRowsModel::kEntryHeight, groupMembers ? 215 : 270);
    // Given in the coordinates of a row kLaidOutWidth wide at the origin, like the other parts;
    // the real row's width and position come in when the PaintedRow is painted.
    if (groupMembers)
        row.button = { Image::imageNamed(look.chosenTab ? QStringLiteral("contact_list_select_btn_n.png")
                                                        : QStringLiteral("contact_list_out_btn_n.png")),
            moveButtonRect(QRect(0, 0, PaintedRow::kLaidOutWidth, PickerRowsModel::kEntryHeight)), 0, true };
    return row;
}

void PickerRowDelegate::paintHeader(QPainter *painter, const QRect &rect, const QString &key)
{
    painter->fillRect(rect, QColor(0xee, 0xee, 0xee));
    painter->setPen(QColor(102, 102, 102));
    painter->drawText(rect.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, key);
}
