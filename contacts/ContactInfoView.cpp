/*
 * Runs the detail screen of one person, who may be an address-book contact, a friend, or both.
 * showContact or showFriend stores the person and settles m_viewtype and m_infoType;
 * setContactInfoList turns that state into section sizes, initHeaderView builds the header, and
 * reloadTable makes the rows. That order matters, and a refresh after an edit or an invitation
 * repeats it. A fetched profile comes back later through profileFetched, which updates the header
 * and rebuilds the rows. Taps on rows lead to calls, messages, cards, the group chooser or the
 * editor, with m_sendMessageOrShareNameCard remembering what a number chosen later is for.
 */
#include "contacts/ContactInfoView.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVBoxLayout>

#include "contacts/ContactGroupCell.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoHooks.h"
#include "contacts/ContactRules.h"
#include "contacts/ContactTelCell.h"
#include "contacts/ContactsList.h"
#include "contacts/SystemContactOperate.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/DeploymentConfig.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "shell/ShellScreens.h"
#include "friends/FriendBL.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "friends/RankInfoManager.h"
#include "platform/Dispatch.h"
#include "platform/gui/ImageCache.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/AlertView.h"
#include "ui/AspectImageView.h"
#include "ui/AttributedString.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/JXFullscreenImageViewController.h"
#include "ui/QvProgressHUD.h"
#include "ui/RowParts.h"
#include "ui/SystemSmsOperate.h"

using Slot = CurrentInstanceSlots::Slot;

namespace {

constexpr int kRowHeight = 48;
// The invitation button takes 62 more than the plain header: 141 against 79.
constexpr int kHeaderWithInvite = 141;
constexpr int kHeaderPlain = 79;
// These two texts are both what the row shows and what didSelectRow compares to tell the action
// rows apart.
const QString kMessageRow = QStringLiteral("发送信息");
const QString kCardRow = QStringLiteral("分享名片");

// Can return empty text in spite of its name: a null string comes out empty but not null.
QString nonEmpty(const QString &text)
{
    return text.isEmpty() ? QString(QLatin1String("")) : text;
}

// One object for all detail screens, kept until the program ends, so a deletion under way does not
// depend on the screen that began it.
FriendBL &friendBL()
{
    static FriendBL bl;
    return bl;
}

} // namespace

ContactInfoView::ContactInfoView(QWidget *parent)
    : ViewController(QStringLiteral("ContactInfoView"), parent)
{
    // Set on construction, so current() finds the screen even before it is pushed.
    CurrentInstanceSlots::set(Slot::ContactInfoView, this);
}

ContactInfoView::~ContactInfoView()
{
    CurrentInstanceSlots::clear(Slot::ContactInfoView, this);
}

ContactInfoView *ContactInfoView::current()
{
    return CurrentInstanceSlots::current<ContactInfoView>(Slot::ContactInfoView);
}

// The contact is stored before the push because viewDidLoad builds the header and rows from it.
// Without a `from` screen or a navigation stack the view is still returned, just not pushed.
ContactInfoView *ContactInfoView::pushContact(
    ViewController *from, const ContactInfoPtr &contact, const QString &name)
{
    auto *view = new ContactInfoView();
    view->showContact(contact, name);
    if (NavigationStack *stack = from ? from->navigationController() : nullptr)
        stack->pushViewController(withBottomBarHidden(view), true);
    return view;
}

// Works as pushContact does, with the friend's data stored before the push; the group name ends up
// in the header beside the name.
ContactInfoView *ContactInfoView::pushFriend(
    ViewController *from, const FriendInfoPtr &friendInfo, const QString &name, const QString &groupName)
{
    auto *view = new ContactInfoView();
    view->showFriend(friendInfo, name, groupName);
    if (NavigationStack *stack = from ? from->navigationController() : nullptr)
        stack->pushViewController(withBottomBarHidden(view), true);
    return view;
}

// Null both without a friend and for a friend that has no profile yet, so callers test the result.
UserBaseInfoPtr ContactInfoView::profile() const
{
    return m_friendInfo ? m_friendInfo->userBaseInfo() : nullptr;
}

bool ContactInfoView::hasMoreButton() const
{
    return m_hasMoreButton;
}

// Shows a person as a contact (m_viewtype 1) and looks for a friend behind the numbers. It stores
// state and reads details but builds no widgets except the navigation button, so a screen already
// loaded needs setContactInfoList, initHeaderView and reloadTable afterwards. A null contact
// changes nothing.
void ContactInfoView::showContact(const ContactInfoPtr &contact, const QString &name)
{
    if (!contact)
        return;
    m_showName = name;
    m_contactInfo = contact;
    m_recordId = contact->rcdId();
    setTitle(QStringLiteral("联系人详情"));
    m_viewtype = 1;
    // showContact runs again after edits and refreshes; the flag keeps the button from being added
    // a second time.
    if (!m_hasMoreButton) {
        NavigationController::setNavigationRightMoreButton(this, [this] { onEditContact(); })
            ->setObjectName(QStringLiteral("contactMoreButton"));
        m_hasMoreButton = true;
    }
    const QStringList numbers = contact->numList();
    if (!numbers.isEmpty()) {
        // Every friend matching a number is collected first, because the choice below depends on
        // who has a picture.
        QList<FriendInfoPtr> found;
        for (const QString &number : numbers) {
            const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(number);
            if (entry && entry->friendInfo())
                found.append(entry->friendInfo());
        }
        // The first friend with a face picture wins, otherwise the first one found: with A lacking
        // a picture and B having one, B is taken; if neither has one, A is.
        FriendInfoPtr chosen;
        for (const FriendInfoPtr &candidate : found) {
            const UserBaseInfoPtr base = candidate->userBaseInfo();
            if (base && !base->faceUrl().isEmpty()) {
                chosen = candidate;
                break;
            }
        }
        if (!chosen && !found.isEmpty())
            chosen = found.first();
        m_infoType = chosen ? ContactAndFriend : ContactOnly;
        if (chosen)
            m_friendInfo = chosen;
    }
    if (ContactsList *book = ContactsList::current())
        book->getDetailContactInfo(contact);
    // The count comes from the labels in numKey, not from numList. leftButtonClick and
    // rightButtonClick go by it: 1 acts at once, more opens the number chooser, 0 does nothing.
    m_numCount = int(contact->numKey().size());
    // Runs off the GUI thread and captures nothing of this screen, which may close before the work
    // ends.
    platform::dispatch_global_async([] { ContactHooks::instance().dialUpdateCallRecord(); });
}

// Shows a person as a friend (m_viewtype 0) and looks for an address-book contact behind the
// numbers. m_isMyFriend decides later whether the phone section has number and message rows or the
// card row alone. A null friend still sets the title, the names and the button, then returns with
// m_infoType as it was.
void ContactInfoView::showFriend(
    const FriendInfoPtr &friendInfo, const QString &name, const QString &groupName)
{
    if (title().isEmpty())
        setTitle(QStringLiteral("好友详情"));
    m_isMyFriend = false;
    m_showName = name;
    m_groupName = groupName;
    m_viewtype = 0;
    const QString id = friendInfo ? friendInfo->voxlinId() : QString();
    // The user's own profile counts as a friend, so it gets the number and message rows, but no
    // button is added that would offer to delete it.
    if (friendInfo && id == UserInfoManager::sharedInstance()->getLoginUserId()) {
        m_isMyFriend = true;
    } else {
        if (!m_hasMoreButton) {
            NavigationController::setNavigationRightMoreButton(this, [this] { onEditFriend(); })
                ->setObjectName(QStringLiteral("contactMoreButton"));
            m_hasMoreButton = true;
        }
        m_isMyFriend = friendInfo && FriendList::sharedInstance()->getFriendByVoxLinId(id) != nullptr;
    }
    if (!friendInfo)
        return;
    // The profile's number is tried first, then the two formatted ones; the first that the
    // contacts list knows decides the contact. With no contacts list open the person stays a
    // friend only.
    QStringList candidates;
    if (const UserBaseInfoPtr base = friendInfo->userBaseInfo())
        candidates << base->phoneNum();
    candidates << friendInfo->phoneNumFormat1() << friendInfo->phoneNumFormat2();
    ContactInfoPtr contact;
    if (ContactsList *book = ContactsList::current()) {
        for (const QString &number : std::as_const(candidates)) {
            if (!number.isEmpty() && (contact = book->getContactInfoByNumber(number)))
                break;
        }
    }
    m_friendInfo = friendInfo;
    m_infoType = contact ? ContactAndFriend : FriendOnly;
    if (contact)
        m_contactInfo = contact;
}

// Builds the screen from state stored earlier. The table layout and m_userHeadImageView must exist
// before initHeaderView, which inserts the header into the one and puts the large photo into the
// other. reloadTable comes last, since it needs the section list and treats the first layout item
// as the header.
void ContactInfoView::viewDidLoad()
{
    auto *center = platform::NotificationCenter::defaultCenter();
    // A notification without the time or money entry plays with 0 for it, as the map answers an
    // empty value.
    center->addObserver(this, QStringLiteral("nfPlaySaveMoneyAnimationForContactInfoView"),
        [this](const platform::Notification &n) {
            const QVariantMap info = n.object.toMap();
            ContactInfoHooks::instance().playSaveMoneyAnima(this, info.value(QStringLiteral("time")).toInt(),
                    info.value(QStringLiteral("money")).toDouble());
        });
    center->addObserver(this, QStringLiteral("nfEditContact"), [this](const platform::Notification &n) {
        const auto contact = n.object.value<ContactInfoPtr>();
        if (!contact)
            return;
        // The contact's own name replaces the earlier m_showName, so a changed name reaches the
        // header. The three calls after it bring sections, header and rows into line with the new
        // data.
        showContact(contact, contact->name());
        setContactInfoList();
        initHeaderView();
        reloadTable();
    });
    center->addObserver(this, QStringLiteral("nfAddNewFriendInfo"),
        [this](const platform::Notification &n) { addFriendInfo(n.object, n.userInfo); });

    setAutoFillBackground(true);
    QPalette bg = palette();
    bg.setColor(QPalette::Window, QColor(252, 252, 252));
    setPalette(bg);

    m_tableView = new QScrollArea(this);
    m_tableView->setObjectName(QStringLiteral("_tableView"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setWidgetResizable(true);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableContent = new QWidget;
    m_tableContent->setObjectName(QStringLiteral("tableContent"));
    m_tableContent->setStyleSheet(QStringLiteral("#tableContent { background: transparent; }"));
    m_tableLayout = new QVBoxLayout(m_tableContent);
    m_tableLayout->setContentsMargins(0, 0, 0, 0);
    m_tableLayout->setSpacing(0);
    m_tableView->setWidget(m_tableContent);
    m_tableView->setStyleSheet(QStringLiteral("QScrollArea { background: rgb(252,252,252); }"));
    m_tableView->setGeometry(rect());

    // Stays hidden on this screen: it holds the large photo that onTouchUsrHead hands to the
    // full-screen viewer.
    m_userHeadImageView = new AspectImageView(this);
    m_userHeadImageView->setObjectName(QStringLiteral("userHeadImageView"));
    m_userHeadImageView->hide();

    initHeaderView();
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    setContactInfoList();
    reloadTable();
}

void ContactInfoView::viewWillAppear(bool)
{
    if (m_tableView)
        m_tableView->setGeometry(rect());
}

void ContactInfoView::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // The rows were built while the screen had no window yet (640 wide): they follow the size it gets
    // there, or the home locations, laid out from the right, stand outside the first display.
    if (m_tableView)
        m_tableView->setGeometry(rect());
}

// Acts when an invitation still waits for its answer. Clearing m_isInviteFriend makes
// addFriendInfo ignore that answer, so no message is offered from a screen the user has left.
void ContactInfoView::viewWillDisappear(bool)
{
    if (!m_isInviteFriend)
        return;
    // A running upload goes on, but its answer no longer reaches this screen.
    if (QvProgressHUD *hud = QvProgressHUD::existingInstance())
        hud->hideProgress();
    m_isInviteFriend = false;
}

// Works out the sections and their row counts, which reloadTable and the tap handling index by
// position. The phone section is first in every case, and makePhoneRow relies on that when it
// reads entry 0.
void ContactInfoView::setContactInfoList()
{
    m_contactInfoArray.clear();
    int phoneRows = 0;
    // A contact gets one row per number plus the message and card rows, so three numbers make five
    // rows. In friend mode a friend has number, message and card (3), anyone else the card alone
    // (1).
    if (m_viewtype == 1)
        phoneRows = int(m_contactInfo ? m_contactInfo->numList().size() : 0) + 2;
    else
        phoneRows = m_isMyFriend ? 3 : 1;
    m_contactInfoArray.append({ phoneRows, kPhoneSection });
    const UserBaseInfoPtr base = profile();
    // The second friend row holds the signature and exists when there is one to show.
    const int friendRows = base && !base->signature().isEmpty() ? 2 : 1;
    if (m_contactInfo && m_friendInfo) {
        m_contactInfoArray.append({ friendRows, kFriendSection });
        m_contactInfoArray.append({ 2, kGroupSection });
    } else if (m_contactInfo) {
        m_contactInfoArray.append({ 2, kGroupSection });
    } else if (m_friendInfo) {
        m_contactInfoArray.append({ friendRows, kFriendSection });
    } else {
        // A section of no rows stands in when neither contact nor friend is set; reloadTable then
        // adds its spacing and nothing else.
        m_contactInfoArray.append({ 0, QString() });
    }
}

// Replaces the header with a new one matching m_infoType and asks for the current profile. The new
// header goes in at layout position 0, ahead of the old one's item, and the next reloadTable
// clears whatever follows it, so callers run reloadTable afterwards.
void ContactInfoView::initHeaderView()
{
    if (m_headView)
        m_headView->deleteLater();
    const int height = m_infoType == ContactOnly ? kHeaderWithInvite : kHeaderPlain;
    auto *head = new ContactHeadView(QRect(0, 0, 320, height));
    m_headView = head;
    if (m_infoType == ContactOnly)
        head->setInviteBtn();
    UserBaseInfoPtr shown;
    if (m_infoType == ContactAndFriend || m_infoType == FriendOnly) {
        const UserBaseInfoPtr base = profile();
        const QString phone = base ? nonEmpty(base->phoneNum()) : QString(QLatin1String(""));
        const QString country = base ? nonEmpty(base->country()) : QString(QLatin1String(""));
        const bool both = !phone.isEmpty() && !country.isEmpty();
        // For a contact who is also a friend, number and country are passed together or not at
        // all; for a friend alone, whatever is known is passed. With a number but no country, the
        // first case sends two empty texts and the second sends the number and an empty country.
        const QString mobile = m_infoType == FriendOnly || both ? phone : QString(QLatin1String(""));
        const QString countryArg = m_infoType == FriendOnly || both ? country : QString(QLatin1String(""));
        if (const auto &fetch = ContactInfoHooks::instance().getLocalAndNetFriendInfoById) {
            // The answer can arrive after the screen is gone; the guarded pointer then drops it.
            QPointer<ContactInfoView> self(this);
            shown = fetch(m_friendInfo->voxlinId(), mobile, countryArg,
                [self](const UserBaseInfoPtr &fetched, int code) {
                    if (self)
                        self->profileFetched(fetched, code);
                });
        }
        // No cached profile, or no profile hook installed, leaves the one stored with the friend
        // to be shown, which may itself be null.
        if (!shown)
            shown = base;
        head->setHeadInfo(shown, m_infoType == ContactAndFriend ? m_contactInfo : nullptr);
        // In friend mode the favourite button is hidden, since favourites are kept by address-book
        // record id.
        if (m_viewtype == 0 && head->collectionButton())
            head->collectionButton()->hide();
        if (head->sexicon())
            head->sexicon()->setVisible(m_infoType == ContactAndFriend);
    } else {
        head->setHeadInfo(nullptr, nullptr);
        head->nameLabel()->setFullText(m_contactInfo ? m_contactInfo->name() : QString());
    }
    head->setName(m_showName, m_groupName);
    // Must come before loadLargePhoto below, which borrows the header's picture until the large
    // one arrives.
    fillHeaderPhoto(shown);
    if (m_viewtype == 1)
        setCollectionButton();
    head->setDelegate(this);
    // Without a loaded table there is no layout yet, so the header is built but placed nowhere.
    if (m_tableLayout)
        m_tableLayout->insertWidget(0, head);
    head->setFixedHeight(height);
    loadLargePhoto(shown, true);
}

// Picks the header picture in order: the profile's face picture, the contact's own image, the
// address book's thumbnail, then the placeholder. A face address ends the search even if its
// download fails, and the placeholder then stays.
void ContactInfoView::fillHeaderPhoto(const UserBaseInfoPtr &base)
{
    const QPixmap placeholder = Image::imageNamed(QStringLiteral("contact_user_head.png"));
    AspectImageView *photo = m_headView->ivHead();
    if (base && !base->faceUrl().isEmpty()) {
        photo->setPixmap(placeholder);
        // Guards the picture widget rather than the screen, because initHeaderView may replace the
        // header while the image loads.
        QPointer<AspectImageView> target(photo);
        platform::ImageCache::sharedInstance()->loadImage(base->faceUrl(), [target](const QImage &image) {
            if (target && !image.isNull())
                target->setPixmap(QPixmap::fromImage(image));
        });
        return;
    }
    QImage image = m_contactInfo ? m_contactInfo->image() : QImage();
    ContactsList *book = ContactsList::current();
    if (image.isNull() && m_contactInfo && book)
        image = book->getThumbnailImageByRecordId(m_contactInfo->rcdId(), book->openAddressBook());
    photo->setPixmap(image.isNull() ? placeholder : QPixmap::fromImage(image));
}

// Fills the hidden large photo, preferring the profile's large picture, then its face picture,
// then the address book's big image. With `announce`, a loaded picture also sets
// m_userBigImageHaveDoownloaded, and one loaded by address is reported by notification as well.
void ContactInfoView::loadLargePhoto(const UserBaseInfoPtr &base, bool announce)
{
    const QString url = base ? (!base->large().isEmpty() ? base->large() : base->faceUrl()) : QString();
    if (!url.isEmpty()) {
        // The header's picture serves until the download ends, and stays if the download yields no
        // image.
        m_userHeadImageView->setPixmap(m_headView->ivHead()->pixmap());
        QPointer<ContactInfoView> self(this);
        platform::ImageCache::sharedInstance()->loadImage(url, [self, url, announce](const QImage &image) {
            if (!self || image.isNull())
                return;
            self->m_userHeadImageView->setPixmap(QPixmap::fromImage(image));
            if (announce) {
                platform::NotificationCenter::defaultCenter()->postNotification(
                    QStringLiteral("nfUserBaseInfo.large"), url);
                self->m_userBigImageHaveDoownloaded = true;
            }
        });
        return;
    }
    // Reached when the profile gives no address. If the book has no big image either, the hidden
    // view keeps what it held, and a view without a picture makes onTouchUsrHead do nothing.
    ContactsList *book = ContactsList::current();
    const QImage big = m_contactInfo && book ? book->getBigImageByContactInfo(m_contactInfo) : QImage();
    if (!big.isNull()) {
        m_userHeadImageView->setPixmap(QPixmap::fromImage(big));
        if (announce)
            m_userBigImageHaveDoownloaded = true;
    }
}

// Takes the answer to the request made in initHeaderView. Success needs code 0 and a profile; then
// the friend's stored profile, the header and both photos are replaced. On failure the old profile
// stays. The sections are counted again either way, because a new signature adds a row.
void ContactInfoView::profileFetched(const UserBaseInfoPtr &fetched, int errorCode)
{
    if (!m_headView || !m_friendInfo)
        return;
    const bool ok = errorCode == 0 && fetched;
    if (m_infoType == ContactAndFriend || (m_infoType == FriendOnly && ok)) {
        if (ok) {
            m_friendInfo->setUserBaseInfo(fetched);
            m_headView->setHeadInfo(fetched, m_infoType == ContactAndFriend ? m_contactInfo : nullptr);
            if (m_viewtype == 1)
                setCollectionButton();
            fillHeaderPhoto(fetched);
            // For a contact who is also a friend the large photo is replaced without a
            // notification; initHeaderView already asked for one with its own load.
            loadLargePhoto(fetched, m_infoType == FriendOnly);
        }
        if (m_viewtype == 0 && m_headView->collectionButton())
            m_headView->collectionButton()->hide();
        if (m_headView->sexicon())
            m_headView->sexicon()->setVisible(m_infoType == ContactAndFriend);
    }
    setContactInfoList();
    reloadTable();
}

// Marks the button when the record id, written as decimal text, is a key of the stored favourites.
// It does not clear a mark, so it is meant for a header whose button starts unmarked.
void ContactInfoView::setCollectionButton()
{
    const QVariantMap favourites = UserInfoManager::sharedInstance()->getCollection().value_or(QVariantMap());
    if (favourites.contains(QString::number(m_recordId)) && m_headView->collectionButton())
        m_headView->collectionButton()->setChecked(true);
}

// Adds or removes the person as a favourite: the button is flipped, the stored map is read,
// changed and written back whole, and the contacts tab is told last.
void ContactInfoView::collectionButtonClick(QAbstractButton *button)
{
    if (!button)
        return;
    // The flip is done here, so a button that also flipped itself on a click would end up where it
    // began.
    button->setChecked(!button->isChecked());
    const bool selected = button->isChecked();
    const QString key = QString::number(m_recordId);
    QVariantMap favourites = UserInfoManager::sharedInstance()->getCollection().value_or(QVariantMap());
    if (selected) {
        AnimationWithView(button);
        // The key is stored as its own value; setCollectionButton looks at the keys alone.
        favourites.insert(key, key);
        RankInfoManager::sharedInstance()->addEventNormal(RankInfoManager::kEventFavouriteAdded);
    } else {
        favourites.remove(key);
        RankInfoManager::sharedInstance()->addEventNormal(RankInfoManager::kEventFavouriteRemoved);
    }
    UserInfoManager::sharedInstance()->setCollection(favourites);
    // The contacts tab's favourites section is the GUI thread's: it changes here, in the order of the taps.
    if (const auto build = ContactInfoHooks::instance().buildTableContentsCollection.function())
        build(m_recordId, !selected);
}

void ContactInfoView::AnimationWithView(QWidget *view)
{
    // A pulse to 1.3 times and back, about the view's centre.
    const QRect base = view->geometry();
    // The corner moves from the centre by half the grown size, 13/20 of the old one: a 40 by 40
    // button becomes 52 by 52 with its corner 26 left of and above the centre.
    const QRect grown(base.center() - QPoint(base.width() * 13 / 20, base.height() * 13 / 20),
        QSize(base.width() * 13 / 10, base.height() * 13 / 10));
    auto *group = new QSequentialAnimationGroup(view);
    group->setObjectName(QStringLiteral("FrameScaleAnimation"));
    // Two steps of 350 ms run one after the other, out and back. The group takes ownership of
    // both, deletes itself when done, and goes with the view if that is destroyed first.
    for (const auto &[from, to] : { std::pair { base, grown }, std::pair { grown, base } }) {
        auto *step = new QPropertyAnimation(view, "geometry");
        step->setDuration(350);
        step->setEasingCurve(QEasingCurve::InOutQuad);
        step->setStartValue(from);
        step->setEndValue(to);
        group->addAnimation(step);
    }
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Rebuilds every row from m_contactInfoArray. Before viewDidLoad there is no layout and it returns
// at once. Old rows are deleted later rather than on the spot, so a row whose event led here can
// finish handling it.
void ContactInfoView::reloadTable()
{
    if (!m_tableLayout)
        return;
    for (const auto &section : std::as_const(m_rows))
        for (QWidget *row : section)
            row->deleteLater();
    m_rows.clear();
    // The header stays first; every other item is rebuilt.
    while (m_tableLayout->count() > 1) {
        // Deleting the layout item frees the item but not its widget; the rows were given to
        // deleteLater above, and an old header in initHeaderView.
        QLayoutItem *item = m_tableLayout->takeAt(1);
        delete item;
    }
    for (int s = 0; s < m_contactInfoArray.size(); ++s) {
        QList<QWidget *> rows;
        if (s > 0)
            m_tableLayout->addSpacing(20);
        // m_rows is filled in the same order as the sections, so rowAt(s, r) finds the widget made
        // for section s, row r.
        for (int r = 0; r < m_contactInfoArray[s].rowCount; ++r) {
            QWidget *row = makeRow(s, r);
            // White rows on the grey screen, whatever style the table's own sheet hands down.
            row->setAttribute(Qt::WA_StyledBackground, true);
            row->setStyleSheet(
                QStringLiteral("%1 { background: white; }").arg(row->metaObject()->className()));
            rows.append(row);
            m_tableLayout->addWidget(row);
        }
        m_rows.append(rows);
    }
    // The stretch takes the spare height, keeping short tables at the top. It is removed with the
    // other items at the next reload.
    m_tableLayout->addStretch(1);
}

QWidget *ContactInfoView::rowAt(int section, int row) const
{
    if (section < 0 || section >= m_rows.size() || row < 0 || row >= m_rows[section].size())
        return nullptr;
    return m_rows[section][row];
}

// Gives the text shown at the left of a row, or an empty string for a position outside the table.
// didSelectRow uses it to recognise the message and card rows.
QString ContactInfoView::rowTitle(int section, int row) const
{
    QWidget *widget = rowAt(section, row);
    if (auto *tel = qobject_cast<ContactTelCell *>(widget))
        return tel->lblValueMask()->fullText();
    if (auto *group = qobject_cast<ContactGroupCell *>(widget))
        return group->_lblName()->text();
    return QString();
}

QWidget *ContactInfoView::makeRow(int section, int row)
{
    const QString type = m_contactInfoArray[section].cellType;
    if (type == kPhoneSection)
        return makePhoneRow(row);
    if (type == kFriendSection)
        return makeFriendRow(row);
    return makeGroupRow(row);
}

// The numbers come first, then the message row, then the card row. A contact with two numbers has
// four rows: 0 and 1 are numbers, 2 is the message, 3 is the card. In friend mode a friend has its
// number at row 0, while anyone else has numberRows 0 and row 0 becomes the card.
QWidget *ContactInfoView::makePhoneRow(int row)
{
    auto *cell = new ContactTelCell;
    cell->setFixedHeight(kRowHeight);
    const int phoneRows = m_contactInfoArray[0].rowCount;
    const int numberRows = m_viewtype == 1 ? phoneRows - 2 : (m_isMyFriend ? 1 : 0);
    QString title;
    QString raw;
    QString home;
    QString icon = QStringLiteral("contact_user_phone_icon.png");
    if (row < numberRows) {
        if (m_viewtype == 1) {
            // value() answers empty text if the list has become shorter than the row count worked
            // out earlier.
            raw = m_contactInfo->numList().value(row);
            home = m_contactInfo->numHomeAt(row);
            title = separated_phone_number(raw);
            // A number that belongs to a friend gets a different icon from an ordinary one.
            if (FriendList::sharedInstance()->getFriendByPhoneNum(raw))
                icon = QStringLiteral("vicon.png");
        } else {
            const UserBaseInfoPtr base = profile();
            raw = base ? base->phoneNum() : QString();
            home = contact_home_location(raw);
            title = raw;
            icon = QStringLiteral("vicon.png");
        }
    } else {
        // Past the numbers, the first row is the message row unless the person is opened as
        // someone who is not a friend; then the card row is the only one.
        const bool message = row == numberRows && (m_viewtype == 1 || m_isMyFriend);
        title = message ? kMessageRow : kCardRow;
        icon = message ? QStringLiteral("contact_user_msg_icon.png")
                       : QStringLiteral("contact_user_card_icon.png");
    }
    cell->setIcon(Image::imageNamed(icon));
    // The unformatted number is kept in this label, while the title may be split into groups for
    // reading. rawNumberOfRow reads it back for calls and copying. It stays empty on the message
    // and card rows, which is how taps tell them from numbers.
    cell->lblValue()->setText(raw);
    cell->setLblFrame(title, home);
    NavigationController::setCellSelectedBackgroundView(cell, 1);
    connect(cell, &ContactTelCell::clicked, this, [this, row] { didSelectRow(0, row); });
    connect(cell, &ContactTelCell::longPressed, this, [this, row] { contactCellLongPress(0, row); });
    return cell;
}

// Row 0 is the region, row 1 the signature. These rows connect no tap handler.
QWidget *ContactInfoView::makeFriendRow(int row)
{
    auto *cell = new ContactGroupCell;
    cell->_imageIcon()->hide();
    const UserBaseInfoPtr base = profile();
    if (row == 0) {
        cell->_lblName()->setText(QStringLiteral("地区"));
        const QString province = base ? base->province() : QString();
        const QString city = base ? base->city() : QString();
        QString region = QStringLiteral("未设置");
        // The city is shown only together with a province: a province alone stands by itself, and
        // a city without one leaves the not-set text.
        if (!province.isEmpty())
            region = city.isEmpty() ? province : province + city;
        cell->_lblValue()->setFullText(region);
        cell->setFixedHeight(kRowHeight);
    } else {
        cell->_lblName()->setText(QStringLiteral("签名"));
        const QString signature = base ? base->signature() : QString();
        cell->setSign(signature);
        cell->setNeedsLayout();
        // The row grows with the signature, so a long one is not cut to kRowHeight.
        cell->setFixedHeight(int(ContactGroupCell::heightForString(signature, 15, 230)) + 25);
    }
    return cell;
}

// Joins the names of the contact's groups in the order of its ids. With ids 3 and 7 named Family
// and Work the text is "Family , Work" followed by two spaces. An id that matches no group adds
// nothing; the ungrouped text appears when there are no ids at all.
QString ContactInfoView::groupNamesText() const
{
    const QStringList ids = m_contactInfo ? m_contactInfo->groupDateArray() : QStringList();
    if (ids.isEmpty())
        return QStringLiteral("未分组");
    ContactsList *book = ContactsList::current();
    const QList<GroupInfo> groups = book ? book->groupKeyList() : QList<GroupInfo>();
    QString text;
    for (int i = 0; i < ids.size(); ++i) {
        for (const GroupInfo &group : groups) {
            if (QString::number(group.groupID) == ids[i]) {
                text
                    += group.groupName + (i == ids.size() - 1 ? QStringLiteral("  ") : QStringLiteral(" , "));
                break;
            }
        }
    }
    return text;
}

// Row 0 shows the groups. Row 1 shows the note under its own heading, or the company when there is
// no note, so the two are not seen together.
QWidget *ContactInfoView::makeGroupRow(int row)
{
    auto *cell = new ContactGroupCell;
    cell->setFixedHeight(kRowHeight);
    if (row == 0) {
        cell->_lblName()->setText(QStringLiteral("分组"));
        cell->_lblValue()->setFullText(groupNamesText());
    } else {
        const QString remark = m_contactInfo ? m_contactInfo->remark() : QString();
        cell->_lblName()->setText(remark.isEmpty() ? QStringLiteral("公司") : QStringLiteral("备注"));
        cell->_lblValue()->setFullText(
            remark.isEmpty() ? (m_contactInfo ? m_contactInfo->company() : QString()) : remark);
    }
    cell->setCursor(Qt::PointingHandCursor);
    // The whole row is one tap target: its labels pass the clicks to it.
    for (QWidget *part : cell->findChildren<QWidget *>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    cell->installEventFilter(this);
    // eventFilter recognises the row by this property and reads the row number from it.
    cell->setProperty("groupRow", row);
    return cell;
}

// Turns a mouse release on a group row into a selection. The section is looked up by type because
// its index varies: 1 for a plain contact, 2 when a friend section comes before it. The release is
// consumed; other events go on to the base class.
bool ContactInfoView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched->property("groupRow").isValid()) {
        const int row = watched->property("groupRow").toInt();
        for (int section = 0; section < m_contactInfoArray.size(); ++section) {
            if (m_contactInfoArray[section].cellType != kGroupSection)
                continue;
            // After the event: the chooser's way back rebuilds the rows, this one among them.
            QMetaObject::invokeMethod(
                this, [this, section, row] { didSelectRow(section, row); }, Qt::QueuedConnection);
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

// Empty for the message and card rows, for rows of other sections and for positions outside the
// table, so an empty answer means there is nothing to call.
QString ContactInfoView::rawNumberOfRow(int section, int row) const
{
    auto *tel = qobject_cast<ContactTelCell *>(rowAt(section, row));
    return tel ? tel->lblValue()->text() : QString();
}

// Sends a tap to its action. In the phone section a row with a raw number calls it, and rows
// without one are told apart by title. The group section opens the group chooser from row 0 and
// the editor from row 1. Friend rows match neither branch.
void ContactInfoView::didSelectRow(int section, int row)
{
    if (section < 0 || section >= m_contactInfoArray.size())
        return;
    // Taken afresh from the contact, because the group chooser and the editor both work by
    // m_recordId.
    if ((m_infoType == ContactOnly || m_infoType == ContactAndFriend) && m_contactInfo)
        m_recordId = m_contactInfo->rcdId();
    const QString type = m_contactInfoArray[section].cellType;
    if (type == kPhoneSection) {
        const QString title = rowTitle(section, row);
        if (title == kMessageRow && rawNumberOfRow(section, row).isEmpty())
            leftButtonClick();
        else if (title == kCardRow && rawNumberOfRow(section, row).isEmpty())
            rightButtonClick();
        else if (!rawNumberOfRow(section, row).isEmpty())
            callNumber(rawNumberOfRow(section, row), m_foribitCallfriend);
    } else if (type == kGroupSection) {
        if (row == 0) {
            const auto &make = ContactInfoHooks::instance().makeContactGroupManage;
            ViewController *screen
                = m_contactInfo ? make(m_contactInfo->groupDateArray(), m_recordId) : nullptr;
            // The chooser is pushed when the hook gave a screen and this view is on a navigation
            // stack; otherwise the tap has no effect.
            if (screen && navigationController())
                navigationController()->pushViewController(withBottomBarHidden(screen), true);
        } else {
            editContact();
        }
    }
}

// With askFirst the user must first agree to leave the current group chat. Button 1 is the
// confirming one, and any other answer drops the call.
void ContactInfoView::callNumber(const QString &number, bool askFirst)
{
    if (!askFirst) {
        startCall(number);
        return;
    }
    auto *alert = new AlertView(QvProgressHUD::promptTitle(),
        QStringLiteral("继续拨打将会退出当前群聊，确定要这么做吗"), nullptr, QStringLiteral("取消"),
        { QStringLiteral("确定") });
    QPointer<ContactInfoView> self(this);
    connect(alert, &AlertView::clickedButtonAtIndex, this, [self, number](int index) {
        if (self && index == 1)
            self->startCall(number);
    });
    alert->show();
}

// Calls from a tapped row and from the long-press sheet both end here, so both leave this screen's
// name under CURRENTDIALVIEW.
void ContactInfoView::startCall(const QString &number)
{
    ShellScreens::instance().startCall(number);
    platform::UserDefaults::standard()->setValue(
        QStringLiteral("CURRENTDIALVIEW"), QStringLiteral("ContactInfoView"));
}

// The chooser is shared between screens, so this one registers itself before showing it. The
// choice returns through GiveSelectedNum, which goes by m_sendMessageOrShareNameCard; that must be
// set beforehand.
void ContactInfoView::showNumberChooser()
{
    MultiSelectNumView::sharedInstance()->setDelegate(this);
    MultiSelectNumView::sharedInstance()->showSelectView(
        m_contactInfo ? m_contactInfo->numList() : QStringList());
}

// Starts a text message. One number is used at once and several open the chooser. In friend mode
// the profile's number is used, and nothing happens without one.
void ContactInfoView::leftButtonClick()
{
    m_sendMessageOrShareNameCard = ForMessage;
    if (m_viewtype == 1) {
        if (m_numCount == 1) {
            const QString number = m_contactInfo->numList().value(0);
            if (!number.isEmpty())
                SystemSmsOperate::sharedInstance()->sendSystemSMS(number);
        } else if (m_numCount > 1) {
            showNumberChooser();
        }
        return;
    }
    const UserBaseInfoPtr base = profile();
    if (base && !base->phoneNum().isEmpty())
        SystemSmsOperate::sharedInstance()->sendSystemSMS(base->phoneNum());
}

// Shares the person's card, choosing the number as leftButtonClick does. The card carries the
// contact's name, or the profile's nickname in friend mode.
void ContactInfoView::rightButtonClick()
{
    m_sendMessageOrShareNameCard = ForCard;
    if (m_viewtype == 1) {
        if (m_numCount == 1) {
            const QString number = m_contactInfo->numList().value(0);
            if (!number.isEmpty())
                pushCardPicker(number, m_contactInfo->name());
        } else if (m_numCount > 1) {
            showNumberChooser();
        }
        return;
    }
    const UserBaseInfoPtr base = profile();
    if (base && !base->phoneNum().isEmpty())
        pushCardPicker(base->phoneNum(), base->nickname());
}

void ContactInfoView::pushCardPicker(const QString &number, const QString &name)
{
    const auto &make = ContactInfoHooks::instance().makeSelectContactsView;
    // Mode 2 is the picker's card-sending mode.
    ViewController *picker = make(2, number, name);
    if (picker && navigationController())
        navigationController()->pushViewController(withBottomBarHidden(picker), true);
}

// The configured text and link are used only as a pair; if either is empty, both give way to the
// built-in text and address.
QString ContactInfoView::inviteSmsBody()
{
    const QString message = UserInfoManager::sharedInstance()->getSmsSharedMsg();
    const QString link = UserInfoManager::sharedInstance()->getSmsSharedUrl();
    if (!message.isEmpty() && !link.isEmpty())
        return message + QLatin1Char(' ') + link;
    // The built-in recommendation and the service's web address.
    return QStringLiteral("我在用Voxlin打免费电话，你也来试试吧") + QLatin1Char(' ')
        + DeploymentConfig::webBaseUrl();
}

void ContactInfoView::inviteFriendButton(QAbstractButton *)
{
    inviteFriend();
}

// Uploads this contact to learn whether the person already uses the service. The answer arrives as
// the nfAddNewFriendInfo notification and is handled in addFriendInfo; until then m_isInviteFriend
// marks the wait and the progress display stays up.
void ContactInfoView::inviteFriend()
{
    m_sendMessageOrShareNameCard = ForInvitation;
    QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("正在添加..."));
    ContactHooks::instance().upOneContact(QString::number(m_recordId));
    m_isInviteFriend = true;
}

// Settles a waiting invitation. An empty friend list means the upload found nobody, so an
// invitation text is offered instead; otherwise the contact is marked as a friend and the screen
// is rebuilt.
void ContactInfoView::addFriendInfo(const QVariant &object, const QVariantMap &userInfo)
{
    if (!m_isInviteFriend)
        return;
    // Only the answer of this person's own upload: another screen's or an earlier upload's answer
    // would otherwise settle the invitation.
    if (userInfo.value(QStringLiteral("rcdId")).toString() != QString::number(m_recordId))
        return;
    if (QvProgressHUD *hud = QvProgressHUD::existingInstance())
        hud->hideProgress();
    // Cleared before acting, so a repeated notification for the same person is ignored.
    m_isInviteFriend = false;
    const QList<FriendInfoPtr> friends = object.value<QList<FriendInfoPtr>>();
    if (friends.isEmpty()) {
        sendSMS();
        return;
    }
    if (m_contactInfo)
        m_contactInfo->setIsFriend(true);
    refreshContactInfo();
}

// Goes by the size of numList: exactly one number gets the text directly, any other count, zero
// included, opens the chooser.
void ContactInfoView::sendSMS()
{
    const QStringList numbers = m_contactInfo ? m_contactInfo->numList() : QStringList();
    if (numbers.size() == 1) {
        if (!numbers[0].isEmpty())
            SystemSmsOperate::sharedInstance()->sendSystemSMSBody(numbers[0], inviteSmsBody());
        return;
    }
    showNumberChooser();
}

// Finishes what was begun before the chooser opened: an invitation text, a card, or by default a
// plain message.
void ContactInfoView::GiveSelectedNum(const QString &number)
{
    switch (m_sendMessageOrShareNameCard) {
    case ForInvitation:
        SystemSmsOperate::sharedInstance()->sendSystemSMSBody(number, inviteSmsBody());
        break;
    case ForCard:
        pushCardPicker(number, m_contactInfo ? m_contactInfo->name() : QString());
        break;
    default:
        SystemSmsOperate::sharedInstance()->sendSystemSMS(number);
        break;
    }
}

// In contact mode the friend search runs again through showContact, so a person who has just
// become a friend gains the friend section. In friend mode the stored sections are reused and just
// the header and rows are rebuilt.
void ContactInfoView::refreshContactInfo()
{
    if (m_viewtype == 1 && m_contactInfo) {
        showContact(m_contactInfo, m_showName);
        setContactInfoList();
    }
    initHeaderView();
    reloadTable();
}

void ContactInfoView::onEditContact()
{
    m_sheetFlag = 0;
    // Record id 0 is treated as no record, so there is nothing to edit or delete and no sheet
    // opens.
    if (m_recordId == 0)
        return;
    auto *sheet = new ActionSheet(QString(), this, QStringLiteral("取消"),
        { QStringLiteral("编辑联系人"), QStringLiteral("删除该联系人") });
    sheet->showInView(window());
}

void ContactInfoView::onEditFriend()
{
    // Marks the sheet as the friend's; actionSheetDidDismissWithButtonIndex checks it before
    // deleting, 0 standing for a contact and 1 for a friend.
    m_sheetFlag = 1;
    auto *sheet = new ActionSheet(QString(), this, QStringLiteral("取消"), { QStringLiteral("删除该好友") });
    sheet->showInView(window());
}

// Serves all three sheets of this screen and goes by the button's text, so the texts here must
// stay equal to those given in onEditContact, onEditFriend and contactCellLongPress. The cancel
// button, or an index without a button, matches nothing.
void ContactInfoView::actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex)
{
    QPushButton *button = sheet->buttonAtIndex(buttonIndex);
    const QString title = button ? button->text() : QString();
    if (title == QStringLiteral("编辑联系人"))
        editContact();
    else if (title == QStringLiteral("删除该联系人") && m_sheetFlag == 0)
        confirmDelete(true);
    else if (title == QStringLiteral("删除该好友") && m_sheetFlag == 1)
        confirmDelete(false);
    else if (title == QStringLiteral("Voxlin呼出"))
        startCall(m_phoneNum);
    else if (title == QStringLiteral("手机呼出")) {
        ContactInfoHooks::instance().systemCalling(m_phoneNum);
    } else if (title == QStringLiteral("复制号码")) {
        QGuiApplication::clipboard()->setText(m_phoneNum);
    }
}

void ContactInfoView::editContact()
{
    SystemContactOperate::getShareSystemContactOperate(this)->onEditContact(m_recordId);
}

// One question serves both deletions; `contact` picks deleteContact or deleteFriend once button 1
// is pressed.
void ContactInfoView::confirmDelete(bool contact)
{
    auto *alert = new AlertView(QString(), QStringLiteral("是否确定删除?"), nullptr, QStringLiteral("取消"),
        { QStringLiteral("确定") });
    QPointer<ContactInfoView> self(this);
    connect(alert, &AlertView::clickedButtonAtIndex, this, [self, contact](int index) {
        if (!self || index != 1)
            return;
        if (contact)
            self->deleteContact();
        else
            self->deleteFriend();
    });
    alert->show();
}

void ContactInfoView::deleteContact()
{
    // Read once at the start, so the address book and both search indexes are given the same
    // record id.
    const int rcdId = m_contactInfo ? m_contactInfo->rcdId() : m_recordId;
    SystemContactOperate::getShareSystemContactOperate(this)->onDelContact(rcdId);
    ContactHooks::instance().t9DeleteOneSearchItem(rcdId);
    ContactHooks::instance().dialDeleteSearchItemByRecId(rcdId);
    // Posted after the removals, so that observers looking at the search indexes come after the
    // requests to drop the person.
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfDeleteContact"));
    goBack();
}

// Asks the server to delete the friend and leaves the screen without waiting. The answer therefore
// captures the id and not the screen: success is announced with that id, failure shows its
// message.
void ContactInfoView::deleteFriend()
{
    if (!m_friendInfo)
        return;
    const QString id = m_friendInfo->voxlinId();
    friendBL().deleteFriendById(id, [id](const ApiError &error) {
        if (error.isSuccess()) {
            platform::NotificationCenter::defaultCenter()->postNotification(
                QStringLiteral("nfDeleteFriend"), id);
            return;
        }
        const QString text = error.description;
        // Tied to the application object, since this screen has normally been left by the time the
        // half second is over.
        QTimer::singleShot(500, qApp, [text] { QvProgressHUD::shareInstance()->showFailWithMessage(text); });
    });
    goBack();
}

// Offers the actions for a pressed number; the message and card rows have none and open no sheet.
// The number is kept in m_phoneNum because the sheet answers later, after the row may have been
// rebuilt.
void ContactInfoView::contactCellLongPress(int section, int row)
{
    const QString number = rawNumberOfRow(section, row);
    if (number.isEmpty())
        return;
    m_phoneNum = number;
    QStringList buttons { QStringLiteral("复制号码") };
    // The free call is listed only when the number belongs to a friend and the network allows one.
    if (FriendList::sharedInstance()->getFriendExistsByPhoneNum(number) && network_allows_free_call())
        buttons << QStringLiteral("Voxlin呼出");
    buttons << QStringLiteral("手机呼出");
    auto *sheet = new ActionSheet(QString(), this, QStringLiteral("取消"), buttons);
    sheet->setTag(2);
    sheet->showInView(window());
}

void ContactInfoView::headButtonClick(QObject *)
{
    onTouchUsrHead();
}

// Opens the photo full screen, starting from the header picture. The viewer is told whether a
// large picture was already loaded and is given the profile's large address, empty if there is
// none.
void ContactInfoView::onTouchUsrHead()
{
    if (m_userHeadImageView->pixmap().isNull() || !m_headView)
        return;
    const UserBaseInfoPtr base = profile();
    JXFullscreenImageViewController::presentFromPhoto(m_userHeadImageView, m_headView->ivHead(), this,
        m_userBigImageHaveDoownloaded, base ? base->large() : QString());
}

void ContactInfoView::goBack()
{
    // The slot is emptied before the animated pop instead of waiting for the destructor, so
    // current() stops answering with a screen on its way out.
    CurrentInstanceSlots::clear(Slot::ContactInfoView, this);
    if (NavigationStack *stack = navigationController())
        stack->popViewController(true);
}
