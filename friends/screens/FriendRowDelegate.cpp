/*
 * Draws friend-list rows directly from the Row that FriendRowsModel holds for an index, and
 * handles the mouse only for the invite footer. paint() picks by row kind: headers and the empty
 * notice share paintHeader(), the footer goes to cellpainter, and friend rows are first laid out
 * by paintedRow(). That layout needs a picture and a birthday, and both try the friend's profile
 * before the linked contact found by phone number. Contact pictures stay in a cache filled during
 * painting, until forgetPictures() or eviction drops them, and the cake depends on a frame counter
 * that the owner advances.
 */
#include "friends/screens/FriendRowDelegate.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "friends/screens/FriendContactServices.h"
#include "models/UserBaseInfo.h"
#include "ui/CellPainter.h"
#include "ui/Image.h"
#include "ui/ThemeConfigManager.h"

namespace {

// The row's head, in points.
constexpr int kHeadSide = 36;

QString rowPhoneOf(const FriendInfoPtr &f)
{
    // A friend without a profile gives an empty number, and the contact lookups below still run
    // with it.
    return f->userBaseInfo() ? f->userBaseInfo()->phoneNum() : QString();
}

// The birthday text of a friend: the profile's, else the linked contact's printed again as "yyyy-MM-dd".
QString birthdayTextOf(const FriendInfoPtr &f)
{
    const QString own = f->userBaseInfo() ? f->userBaseInfo()->birthday() : QString();
    if (!own.isEmpty())
        return own;
    // Reached when the profile is missing or has a blank birthday. Either a missing entry or an
    // entry without a contact ends in an empty string, so callers need no null check of their own.
    const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(rowPhoneOf(f));
    const ContactInfoPtr contact = entry ? entry->contact() : nullptr;
    return contact ? FriendContactServices::instance().cardBirthday(contact->birthday()) : QString();
}

} // namespace

// Cached pictures are inserted at QCache's default cost of 1, so kCachedRows is a number of
// pictures, not a size in bytes.
FriendRowDelegate::FriendRowDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_faces(view)
    , m_ownPictures(RowFaces::kCachedRows)
{
}

FriendRowDelegate::~FriendRowDelegate() = default;

QSize FriendRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const FriendRowsModel *>(index.model());
    // With a model of another type the cast gives null and the row gets height 0, matching
    // paint(), which draws nothing for it.
    return { option.rect.width(), model ? FriendRowsModel::heightOf(model->row(index.row())) : 0 };
}

void FriendRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const FriendRowsModel *>(index.model());
    if (!model)
        return;
    const FriendRowsModel::Row &row = model->row(index.row());
    painter->save();
    switch (row.kind) {
    case FriendRowsModel::Kind::Header:
    case FriendRowsModel::Kind::Empty:
        paintHeader(painter, option.rect, row.text);
        break;
    case FriendRowsModel::Kind::Footer:
        cellpainter::paintInviteFooter(painter, option.rect);
        break;
    case FriendRowsModel::Kind::Strip:
        // The strip is the one row that keeps a widget of its own, laid over the row.
        painter->fillRect(option.rect, Qt::white);
        break;
    default:
        // A friend row without friend info yields no layout, so nothing is drawn for it here.
        if (const auto shown = paintedRow(row))
            shown->paint(painter, option.rect);
        break;
    }
    // Undoes the font and pen that paintHeader() sets. Without the save and restore pair they
    // would leak into the rows painted next with the same painter.
    painter->restore();
}

bool FriendRowDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *rows = qobject_cast<const FriendRowsModel *>(model);
    if (!rows || event->type() != QEvent::MouseButtonRelease
        || rows->row(index.row()).kind != FriendRowsModel::Kind::Footer)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // The hit area is computed from the same option.rect that paint() passes for the footer, so
    // the two stay aligned when the row moves or resizes.
    if (mouse->button() == Qt::LeftButton
        && cellpainter::inviteButtonRect(option.rect).contains(mouse->position().toPoint()))
        emit inviteClicked();
    // A release elsewhere on the footer, or with another button, is also reported as handled, but
    // it emits nothing.
    return true;
}

std::optional<PaintedRow> FriendRowDelegate::paintedRow(const FriendRowsModel::Row &shown) const
{
    using Kind = FriendRowsModel::Kind;
    if ((shown.kind != Kind::Letter && shown.kind != Kind::Birthday && shown.kind != Kind::Search)
        || !shown.friendInfo)
        return std::nullopt;
    const FriendInfoPtr &f = shown.friendInfo;
    PaintedRow row;
    row.head = personrow::head(pictureOf(f));
    row.mark = personrow::memberMark(
        Image::imageNamed(QStringLiteral("viconBig.png")), FriendRowsModel::kFriendHeight);
    // The search results' names are a point smaller.
    const int nameSize = shown.kind == Kind::Search ? 15 : 16;
    const QString signature = f->userBaseInfo() ? f->userBaseInfo()->signature() : QString();
    if (signature.isEmpty()) {
        // Without a signature the name stands alone near the middle of the 56-point row, covering
        // 16 to 37.
        row.name = personrow::name(shown.text, { 51, 16, 230, 21 }, nameSize);
    } else {
        // With a signature there are two lines: the name covers 6 to 27 and the signature 28 to
        // 49, still inside the 56-point row.
        row.name = personrow::name(shown.text, { 51, 6, 230, 21 }, nameSize);
        // A birthday row keeps the signature clear of its cake.
        row.signature
            = personrow::signature(signature, { 51, 28, shown.kind == Kind::Birthday ? 200 : 215, 21 });
    }
    if (shown.kind == Kind::Birthday) {
        // Today's cake shows the frame the screen's clock has reached; the coming days' stand faded.
        const bool today = birthdayToday(f);
        // Today's cake alternates: m_cakeFrame 0 picks the animation picture and 1 picks the still
        // one. A coming birthday gets the still one at either value, so advancing the counter
        // changes nothing in its row.
        const QString still = QStringLiteral("contact_friend_cake");
        const QString frame
            = today && m_cakeFrame == 0 ? QStringLiteral("contact_friend_animation_cake") : still;
        row.cake = personrow::cake(Image::builtinImageNamed(frame), today, { 250, 18, 15, 18 });
    }
    return row;
}

bool FriendRowDelegate::birthdayToday(const FriendInfoPtr &f)
{
    return RosterAddressBook::instance().isBirthdayToday(birthdayTextOf(f));
}

QPixmap FriendRowDelegate::pictureOf(const FriendInfoPtr &f) const
{
    // Loaded on the first call and then shared by all later ones, so painting a row does not look
    // the image up again.
    static const QPixmap placeholder = Image::imageNamed(QStringLiteral("contact_user_head.png"));
    const QString url = f->userBaseInfo() ? f->userBaseInfo()->faceUrl() : QString();
    // A profile address takes precedence, and the contact's picture is not consulted even while
    // the face is still to be fetched.
    if (!url.isEmpty())
        return m_faces.face(url, placeholder);
    const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(rowPhoneOf(f));
    const ContactInfoPtr contact = entry ? entry->contact() : nullptr;
    if (!contact)
        return placeholder;
    const QPixmap own = ownPictureOf(contact);
    return own.isNull() ? placeholder : own;
}

QPixmap FriendRowDelegate::ownPictureOf(const ContactInfoPtr &contact) const
{
    // A hit may be a null pixmap, meaning the contact was already read and had no picture.
    // pictureOf() turns that into the placeholder, and the contact is not read again on each
    // repaint.
    if (const QPixmap *kept = m_ownPictures.object(contact->rcdId()))
        return *kept;
    const QImage image = FriendContactServices::instance().ownPicture(contact, kHeadSide);
    auto *kept = new QPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    // The cache owns the pixmap from here and may delete it on a later insert or clear. Callers
    // therefore get a copy, which is cheap because QPixmap shares its data.
    m_ownPictures.insert(contact->rcdId(), kept);
    return *kept;
}

void FriendRowDelegate::paintHeader(QPainter *painter, const QRect &rect, const QString &text)
{
    painter->fillRect(rect, QColor(236, 236, 236));
    // The fallback grey, 0.4 per channel or about 102 of 255, applies when the theme gives no
    // colour under this key.
    const QColor color = ThemeConfigManager::sharedInstance()->themeColor(
        QStringLiteral("contact_column_font_color"), QColor::fromRgbF(0.4, 0.4, 0.4));
    QFont font = painter->font();
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
}
