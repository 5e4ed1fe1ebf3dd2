/*
 * Turns each row of the contacts list into drawing calls. paint() takes the row from the model and
 * fills a header, paints the invite footer, or has paintedRow() lay the row out as a PaintedRow
 * that then draws itself. The layout is made anew at each paint from the contact, the roster and
 * the stored dots, so a repaint is enough to show a change there; pictures alone are cached. The
 * footer is paint too, so editorEvent() finds hits on its button by geometry.
 */
#include "contacts/ContactsRowDelegate.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

#include "contacts/ContactsList.h"
#include "contacts/ContactsSections.h"
#include "contacts/ContactsView.h"
#include "core/UserInfoManager.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "ui/CellPainter.h"
#include "ui/Image.h"
#include "ui/RowParts.h"
#include "ui/ThemeConfigManager.h"

namespace {

// Pictures kept for the rows last painted: a screen and a half of rows scrolled back and forth.
constexpr int kPictureCacheRows = 256;
// The row's head, in points.
constexpr int kHeadSide = 36;

// The friend of the first number of the contact the roster's number cache knows.
FriendInfoPtr friendOf(const ContactInfoPtr &contact)
{
    for (const QString &number : contact->numList()) {
        const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(number);
        if (entry && entry->friendInfo())
            return entry->friendInfo();
    }
    return nullptr;
}

// The first of the contact's numbers whose friend has a picture address.
QString faceUrlOf(const ContactInfoPtr &contact)
{
    // Unlike friendOf(), this goes on past a friend without a picture. With two numbers, the first
    // friend having no address and the second having one, the name and signature come from the
    // first and the picture from the second.
    for (const QString &number : contact->numList()) {
        const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(number);
        const FriendInfoPtr info = entry ? entry->friendInfo() : nullptr;
        const UserBaseInfoPtr profile = info ? info->userBaseInfo() : nullptr;
        if (profile && !profile->faceUrl().isEmpty())
            return profile->faceUrl();
    }
    return {};
}

} // namespace

// The view is the parent and so deletes the delegate. m_view is a guarded pointer that turns null
// when the view goes, which sizeHint() allows for.
ContactsRowDelegate::ContactsRowDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_ownPictures(kPictureCacheRows)
    , m_faces(view, kPictureCacheRows)
{
}

ContactsRowDelegate::~ContactsRowDelegate() = default;

QSize ContactsRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The height comes from the same heightOf() with which the model sums up its row tops. Were
    // the two to differ, rowTop() would no longer name the place where the view draws the row.
    const auto kind = ContactsListModel::Kind(index.data(ContactsListModel::KindRole).toInt());
    const int width = m_view ? m_view->viewport()->width() : 320;
    return { width, ContactsListModel::heightOf(kind) };
}

void ContactsRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast needs the list model itself: with a proxy model in between nothing would be
    // painted.
    const auto *model = qobject_cast<const ContactsListModel *>(index.model());
    if (!model)
        return;
    const ContactsListModel::Row &row = model->row(index.row());
    // The view uses one painter for many rows; the font and pen that paintHeader() sets must not
    // reach the next row.
    painter->save();
    if (row.kind == ContactsListModel::Kind::Header)
        paintHeader(painter, option.rect, row.key);
    else if (row.kind == ContactsListModel::Kind::Footer)
        cellpainter::paintInviteFooter(painter, option.rect);
    else if (const auto shown = paintedRow(row, model->isSearch()))
        shown->paint(painter, option.rect);
    painter->restore();
}

bool ContactsRowDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease
        || ContactsListModel::Kind(index.data(ContactsListModel::KindRole).toInt())
            != ContactsListModel::Kind::Footer)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // The button's place is worked out from the row's rectangle by the painter's own helper
    // module, so nothing has to be kept between painting and the click.
    if (mouse->button() == Qt::LeftButton && cellpainter::inviteButtonRect(option.rect).contains(mouse->position().toPoint()))
        emit inviteClicked();
    // A release anywhere on the footer counts as handled, whether or not it hit the button.
    return true;
}

std::optional<PaintedRow> ContactsRowDelegate::paintedRow(
    const ContactsListModel::Row &row, bool search) const
{
    if (row.kind == ContactsListModel::Kind::Members)
        return members();
    if (row.kind == ContactsListModel::Kind::Person && row.contact)
        return person(row.contact, search);
    // A person row without a contact ends here too, as does the default row that the model returns
    // for an index out of range.
    return std::nullopt;
}

void ContactsRowDelegate::forgetPictures()
{
    // Pictures read from the cards are dropped; those in m_faces, looked up by address, stay.
    m_ownPictures.clear();
}

PaintedRow ContactsRowDelegate::members()
{
    PaintedRow row;
    row.head = personrow::head(Image::imageNamed(QStringLiteral("contact_friend_head")));
    row.arrow
        = { Image::builtinImageNamed(QStringLiteral("contact_user_arrow_icon.png")), { 290, 21, 8, 14 } };
    if (UserInfoManager::sharedInstance()->getContactRedDotIcon() == 1)
        row.badge
            = { Image::builtinImageNamed(QStringLiteral("public_cell_new_icon.png")), { 243, 17, 38, 21 } };
    const contacts::MembersTip tip = contacts::membersRowTip();
    // With a tip the name moves up to make room for the tip line under it.
    row.name = personrow::name(ContactsView::kMembersName, { 51, tip.text.isEmpty() ? 15 : 7, 230, 21 }, 16);
    if (tip.cake)
        row.cake = { Image::builtinImageNamed(QStringLiteral("contact_smallCake")), { 52, 30, 12, 15 } };
    if (!tip.text.isEmpty()) {
        // The cake covers 52 to 64, so the text starts at 67 beside it, or at 52 without one. The
        // width follows from it: 317 - 67 = 250 or 317 - 52 = 265, both ending at 317.
        const int left = tip.cake ? 67 : 52;
        row.tips
            = { tip.text, { left, 28, 317 - left, 21 }, PaintedRow::font(13, false), rowparts::grey(0.4863) };
    }
    return row;
}

PaintedRow ContactsRowDelegate::person(const ContactInfoPtr &contact, bool isSearch) const
{
    const int height = ContactsListModel::heightOf(ContactsListModel::Kind::Person);
    // The search results' names are a point smaller.
    const int nameSize = isSearch ? 15 : 16;
    // (56 - 21) / 2 gives 17 in whole numbers. With a signature the name moves up to 6 and ends at
    // 27, just above the signature's top at 28.
    const int centred = (height - 21) / 2;
    PaintedRow row;
    row.head = personrow::head(pictureOf(contact));
    const FriendInfoPtr info = friendOf(contact);
    const UserBaseInfoPtr profile = info ? info->userBaseInfo() : nullptr;
    QString shown = contact->name();
    // Without a friend's profile the row is picture and name: no mark, no signature, and no cake
    // even when the card has a birthday.
    if (!profile) {
        row.name = personrow::name(shown, { 51, centred, 230, 21 }, nameSize);
        return row;
    }
    row.mark = personrow::memberMark(Image::imageNamed(QStringLiteral("viconBig.png")), height);
    if (!contact->userHaveSetUserName())
        shown = !profile->nickname().isEmpty() ? profile->nickname() : profile->phoneNum();
    const bool hasSignature = !profile->signature().isEmpty();
    row.name = personrow::name(shown, { 51, hasSignature ? 6 : centred, 230, 21 }, nameSize);
    if (hasSignature)
        row.signature = personrow::signature(profile->signature(), { 51, 28, 250, 21 });
    QString birthday = profile->birthday();
    // The profile's birthday wins and is taken as it is. The card's is rewritten with two digits
    // first: "1990-3-7" becomes "1990-03-07", of which isBirthday() compares "03-07"; the raw
    // "3-7" would match no day.
    if (birthday.isEmpty()) {
        const QDateTime date = ContactsList::stringToDate(contact->birthday());
        birthday = date.isValid() ? ContactsList::dateToString(date) : QString();
    }
    const int state = birthday.isEmpty() ? ContactsList::BirthdayNotSoon : ContactsList::isBirthday(birthday);
    // A painted row shows today's cake as its still frame.
    if (state == ContactsList::BirthdayToday || state == ContactsList::BirthdaySoon)
        row.cake = personrow::cake(Image::builtinImageNamed(QStringLiteral("contact_friend_cake")),
            state == ContactsList::BirthdayToday, { 240, 13, 15, 18 });
    return row;
}

QPixmap ContactsRowDelegate::pictureOf(const ContactInfoPtr &contact) const
{
    static const QPixmap placeholder = Image::imageNamed(QStringLiteral("contact_user_head.png"));
    // The friend's picture when one of the numbers has it, else the card's own.
    const QString url = faceUrlOf(contact);
    if (!url.isEmpty())
        return m_faces.face(url, placeholder);
    const QPixmap own = m_ownPictures.of(contact, kHeadSide);
    return own.isNull() ? placeholder : own;
}

void ContactsRowDelegate::paintHeader(QPainter *painter, const QRect &rect, const QString &key)
{
    painter->fillRect(rect, QColor(0xee, 0xee, 0xee));
    const QColor color = ThemeConfigManager::sharedInstance()->themeColor(
        QStringLiteral("contact_column_font_color"), QColor::fromRgbF(0.4, 0.4, 0.4));
    QFont font = painter->font();
    font.setPixelSize(16);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, key);
}
