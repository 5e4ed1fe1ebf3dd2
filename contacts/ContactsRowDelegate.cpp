#include "contacts/ContactsRowDelegate.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "contacts/ContactFriendCell.h"
#include "contacts/ContactsList.h"
#include "contacts/ContactsView.h"
#include "core/UserInfoManager.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "ui/CellPainter.h"
#include "ui/ContactCell.h"
#include "ui/Image.h"
#include "ui/ImageFrameAnimation.h"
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

ContactsRowDelegate::ContactsRowDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_cell(std::make_unique<ContactCell>())
    , m_members(std::make_unique<ContactFriendCell>())
    , m_ownPictures(kPictureCacheRows)
    , m_faces(view, kPictureCacheRows)
{
    m_cell->setFixedHeight(ContactCell::kListRowHeight);
    m_members->setFixedHeight(ContactCell::kListRowHeight);
    // The members row stands on the list's white like every other row.
    QPalette white = m_members->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_members->setPalette(white);
    m_members->setAutoFillBackground(true);
}

ContactsRowDelegate::~ContactsRowDelegate() = default;

QSize ContactsRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto kind = ContactsListModel::Kind(index.data(ContactsListModel::KindRole).toInt());
    const int width = m_view ? m_view->viewport()->width() : 320;
    return { width, ContactsListModel::heightOf(kind) };
}

void ContactsRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ContactsListModel *>(index.model());
    if (!model)
        return;
    const ContactsListModel::Row &row = model->row(index.row());
    painter->save();
    if (row.kind == ContactsListModel::Kind::Header) {
        paintHeader(painter, option.rect, row.key);
    } else if (row.kind == ContactsListModel::Kind::Footer) {
        cellpainter::paintInviteFooter(painter, option.rect);
    } else if (QWidget *cell = filledCell(row, model->isSearch(), option.rect.width())) {
        cellpainter::paintCell(painter, option.rect, cell);
    }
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
    if (mouse->button() == Qt::LeftButton && cellpainter::inviteButtonRect(option.rect).contains(mouse->position().toPoint()))
        emit inviteClicked();
    return true;
}

QWidget *ContactsRowDelegate::filledCell(const ContactsListModel::Row &row, bool search, int width) const
{
    QWidget *cell = nullptr;
    if (row.kind == ContactsListModel::Kind::Members) {
        fillMembers();
        cell = m_members.get();
    } else if (row.kind == ContactsListModel::Kind::Person && row.contact) {
        fillPerson(row.contact, search);
        cell = m_cell.get();
    }
    if (cell && cell->width() != width)
        cell->resize(width, cell->height());
    return cell;
}

void ContactsRowDelegate::forgetPictures()
{
    m_ownPictures.clear();
}

void ContactsRowDelegate::fillMembers() const
{
    ContactFriendCell *cell = m_members.get();
    cell->nameLabel()->setText(ContactsView::kMembersName);
    cell->friendNewIcon()->setVisible(UserInfoManager::sharedInstance()->getContactRedDotIcon() == 1);
    const int birthdays = int(FriendList::sharedInstance()->allBirthdayFriendListArray().size());
    if (birthdays > 0) {
        cell->tipsLabel()->setText(QStringLiteral("最近%1个好友过生日").arg(birthdays));
        cell->tipsLabel()->show();
        cell->birthdayImage()->show();
        cell->nameLabel()->move(cell->nameLabel()->x(), 7);
    } else {
        cell->tipsLabel()->hide();
        cell->birthdayImage()->hide();
        cell->nameLabel()->move(cell->nameLabel()->x(), 15);
    }
}

void ContactsRowDelegate::fillPerson(const ContactInfoPtr &contact, bool isSearch) const
{
    ContactCell *cell = m_cell.get();
    cell->prepareForReuse();
    cell->setContactInfo(contact);
    QLabel *name = isSearch ? cell->searchLabelName() : cell->labelName();
    QLabel *signature = isSearch ? cell->searchLabelSignature() : cell->labelSignature();
    (isSearch ? cell->labelName() : cell->searchLabelName())->hide();
    (isSearch ? cell->labelSignature() : cell->searchLabelSignature())->hide();
    name->show();
    const FriendInfoPtr info = friendOf(contact);
    const UserBaseInfoPtr profile = info ? info->userBaseInfo() : nullptr;
    cell->setFriendInfo(info);
    QString shown = contact->name();
    if (!profile) {
        cell->friendIconImage()->hide();
        cell->hideCake();
        signature->hide();
        name->move(name->x(), (ContactCell::kListRowHeight - name->height()) / 2);
    } else {
        cell->friendIconImage()->setPixmap(Image::imageNamed(QStringLiteral("viconBig.png")));
        cell->friendIconImage()->show();
        if (!contact->userHaveSetUserName())
            shown = !profile->nickname().isEmpty() ? profile->nickname() : profile->phoneNum();
        if (!profile->signature().isEmpty()) {
            signature->setText(profile->signature());
            signature->show();
            name->move(name->x(), 6);
        } else {
            signature->hide();
            name->move(name->x(), (ContactCell::kListRowHeight - name->height()) / 2);
        }
        QString birthday = profile->birthday();
        if (birthday.isEmpty()) {
            const QDateTime date = ContactsList::stringToDate(contact->birthday());
            birthday = date.isValid() ? ContactsList::dateToString(date) : QString();
        }
        const int state
            = birthday.isEmpty() ? ContactsList::BirthdayNotSoon : ContactsList::isBirthday(birthday);
        if (state == ContactsList::BirthdayToday) {
            // A painted row shows the cake's still frame; the shared cell must not run an animation.
            cell->showCake(true);
            ImageFrameAnimation::stop(cell->birthdayImage());
            cell->birthdayImage()->setPixmap(Image::builtinImageNamed(QStringLiteral("contact_friend_cake")));
        } else if (state == ContactsList::BirthdaySoon) {
            cell->showCake(false);
        } else {
            cell->hideCake();
        }
    }
    name->setText(shown);
    cell->friendHeadImage()->setPixmap(pictureOf(contact));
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
