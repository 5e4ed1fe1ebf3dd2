#include "friends/screens/FriendRowDelegate.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "friends/screens/FriendContactServices.h"
#include "models/UserBaseInfo.h"
#include "ui/CellPainter.h"
#include "ui/ContactCell.h"
#include "ui/Image.h"
#include "ui/ImageFrameAnimation.h"
#include "ui/ThemeConfigManager.h"

namespace {

// The row's head, in points.
constexpr int kHeadSide = 36;

QString rowPhoneOf(const FriendInfoPtr &f)
{
    return f->userBaseInfo() ? f->userBaseInfo()->phoneNum() : QString();
}

// The birthday text of a friend: the profile's, else the linked contact's printed again as "yyyy-MM-dd".
QString birthdayTextOf(const FriendInfoPtr &f)
{
    const QString own = f->userBaseInfo() ? f->userBaseInfo()->birthday() : QString();
    if (!own.isEmpty())
        return own;
    const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(rowPhoneOf(f));
    const ContactInfoPtr contact = entry ? entry->contact() : nullptr;
    return contact ? FriendContactServices::instance().cardBirthday(contact->birthday()) : QString();
}

} // namespace

FriendRowDelegate::FriendRowDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_cell(std::make_unique<ContactCell>())
    , m_faces(view)
    , m_ownPictures(RowFaces::kCachedRows)
{
    m_cell->setFixedHeight(ContactCell::kListRowHeight);
}

FriendRowDelegate::~FriendRowDelegate() = default;

QSize FriendRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const FriendRowsModel *>(index.model());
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
        if (ContactCell *cell = filledCell(row, option.rect.width()))
            cellpainter::paintCell(painter, option.rect, cell);
        break;
    }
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
    if (mouse->button() == Qt::LeftButton
        && cellpainter::inviteButtonRect(option.rect).contains(mouse->position().toPoint()))
        emit inviteClicked();
    return true;
}

ContactCell *FriendRowDelegate::filledCell(const FriendRowsModel::Row &row, int width) const
{
    using Kind = FriendRowsModel::Kind;
    if ((row.kind != Kind::Letter && row.kind != Kind::Birthday && row.kind != Kind::Search) || !row.friendInfo)
        return nullptr;
    ContactCell *cell = m_cell.get();
    if (cell->width() != width)
        cell->resize(width, cell->height());
    const FriendInfoPtr &f = row.friendInfo;
    const bool isSearch = row.kind == Kind::Search;
    cell->prepareForReuse();
    QLabel *nameLabel = isSearch ? cell->searchLabelName() : cell->labelName();
    QLabel *signatureLabel = isSearch ? cell->searchLabelSignature() : cell->labelSignature();
    (isSearch ? cell->labelName() : cell->searchLabelName())->hide();
    (isSearch ? cell->labelSignature() : cell->searchLabelSignature())->hide();
    nameLabel->setText(row.text);
    nameLabel->show();
    const QString signature = f->userBaseInfo() ? f->userBaseInfo()->signature() : QString();
    if (!signature.isEmpty()) {
        nameLabel->setGeometry(51, 6, 230, 21);
        signatureLabel->setGeometry(51, 28, row.kind == Kind::Birthday ? 200 : 215, 21);
        signatureLabel->setText(signature);
        signatureLabel->show();
    } else {
        signatureLabel->hide();
        nameLabel->setGeometry(51, 16, 230, 21);
    }
    cell->setFriendInfo(f);
    cell->friendIconImage()->setPixmap(Image::imageNamed(QStringLiteral("viconBig.png")));
    cell->friendIconImage()->show();
    cell->friendHeadImage()->setScaledContents(true);
    cell->friendHeadImage()->setPixmap(pictureOf(f));
    if (row.kind == Kind::Birthday) {
        // Today's cake shows the frame the screen's clock has reached; the coming days' stand faded.
        cell->birthdayImage()->setGeometry(250, 18, 15, 18);
        const bool today = birthdayToday(f);
        cell->showCake(today);
        if (today) {
            ImageFrameAnimation::stop(cell->birthdayImage());
            cell->birthdayImage()->setPixmap(Image::builtinImageNamed(m_cakeFrame == 0
                    ? QStringLiteral("contact_friend_animation_cake")
                    : QStringLiteral("contact_friend_cake")));
        }
    }
    return cell;
}

bool FriendRowDelegate::birthdayToday(const FriendInfoPtr &f)
{
    return RosterAddressBook::instance().isBirthdayToday(birthdayTextOf(f));
}

QPixmap FriendRowDelegate::pictureOf(const FriendInfoPtr &f) const
{
    static const QPixmap placeholder = Image::imageNamed(QStringLiteral("contact_user_head.png"));
    const QString url = f->userBaseInfo() ? f->userBaseInfo()->faceUrl() : QString();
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
    if (const QPixmap *kept = m_ownPictures.object(contact->rcdId()))
        return *kept;
    const QImage image = FriendContactServices::instance().ownPicture(contact, kHeadSide);
    auto *kept = new QPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    m_ownPictures.insert(contact->rcdId(), kept);
    return *kept;
}

void FriendRowDelegate::paintHeader(QPainter *painter, const QRect &rect, const QString &text)
{
    painter->fillRect(rect, QColor(236, 236, 236));
    const QColor color = ThemeConfigManager::sharedInstance()->themeColor(
        QStringLiteral("contact_column_font_color"), QColor::fromRgbF(0.4, 0.4, 0.4));
    QFont font = painter->font();
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
}
