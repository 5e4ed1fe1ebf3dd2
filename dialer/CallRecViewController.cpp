/*
 * Shows one history group as a detail page and carries out its call, copy, contact and delete
 * actions. showCallRecView must run first: it settles the number, name, contact and call list that
 * viewDidLoad then lays out as header, number row and record row in one scrolling column. The
 * photo comes from the friend's profile when it has a picture address, otherwise from the address
 * book, and a tap on it opens the full-screen viewer. Both action sheets end in one dismiss
 * handler, which picks the action by the entry's text. Deleting asks first, then removes the
 * group, has the dial tab reload and leaves the page.
 */
#include "dialer/CallRecViewController.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "contacts/ContactHeadView.h"
#include "contacts/ContactInfoHooks.h"
#include "contacts/ContactRules.h"
#include "contacts/ContactTelCell.h"
#include "contacts/ContactsList.h"
#include "contacts/SystemContactOperate.h"
#include "core/CommonHelpers.h"
#include "shell/NavigationController.h"
#include "dialer/CallNumBL.h"
#include "dialer/CallRecDB.h"
#include "dialer/KeypadController.h"
#include "friends/FriendBL.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "models/ContactInfo.h"
#include "models/UserBaseInfo.h"
#include "platform/gui/ImageCache.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/AspectImageView.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/JXFullscreenImageViewController.h"
#include "ui/NavigationStack.h"

namespace {

// Height of one call line. The row height, the scroll height and the line positions in
// buildRecordRow are all reckoned from it, so they stay in step when it changes.
constexpr int kLineHeight = 23;
constexpr int kRecRowWidth = 320;
constexpr int kDeleteTag = 1;

// Answers an empty text for an index without a button, which matches none of the entries compared
// in the dismiss handler, so such a dismissal does nothing.
QString entryTitle(ActionSheet *sheet, int index)
{
    QPushButton *button = sheet->buttonAtIndex(index);
    return button ? button->text() : QString();
}

// The parent owns the label, so the caller need not keep the pointer. Vertical centring is added
// here; callers pass the horizontal alignment alone.
QLabel *recordLabel(QWidget *parent, const QRect &frame, const QString &text, Qt::Alignment align)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("background: transparent; color: black; font-size: 14px;"));
    return label;
}

} // namespace

// Stands in for an empty number from showCallRecView on. It is a text to show, not to dial, so the
// contact lookup and hasCallableNumber compare against it.
const QString CallRecViewController::kNoNumber = QStringLiteral("未显示号码");

CallRecViewController::CallRecViewController()
    : ViewController(QStringLiteral("CallRecViewController"))
{
}

// The observer added in viewDidLoad captures this as a plain pointer, so it has to be gone before
// the object is.
CallRecViewController::~CallRecViewController()
{
    platform::NotificationCenter::defaultCenter()->removeObserver(this);
}

// --- Texts ----------------------------------------------------------------------------------------

QString CallRecViewController::separatephoneNumber(const QString &number)
{
    return separated_phone_number(number);
}

QString CallRecViewController::getCallType(int callType)
{
    // Types not listed fall to the plain free-call text, so a new type shows that wording until it
    // gets its own case.
    switch (callType) {
    case 4:
    case 8:
    case 5204:
        return QStringLiteral("呼入");
    case 5:
    case 5205:
        return QStringLiteral("呼出");
    case 6204:
        return QStringLiteral("免费通话(呼入)");
    case 6205:
        return QStringLiteral("免费通话(呼出)");
    case 7204:
    case 7205:
        return QStringLiteral("免费多人聊天");
    default:
        return QStringLiteral("免费通话");
    }
}

// Takes Unix seconds and gives the local hour and minute, each padded to two digits: five past
// nine in the morning reads 09:05.
QString CallRecViewController::ConvertDateToHour(qint64 tick)
{
    const QTime time = QDateTime::fromSecsSinceEpoch(tick).time();
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// Zero or negative seconds read as not connected, and 1 to 59 are shown as seconds. From 60 on, a
// started minute counts as a whole one: 60 gives 1, 61 gives 60 / 60 + 1 = 2, and 120 gives 2.
QString CallRecViewController::ConvertSecondsAndDirToStr(int seconds)
{
    if (seconds < 1)
        return QStringLiteral("未接通");
    if (seconds < 60)
        return QStringLiteral("%1秒    ").arg(seconds);
    return QStringLiteral("%1分钟").arg(seconds / 60 + (seconds % 60 ? 1 : 0));
}

// 70 holds the day word, the margins and the first line; each further record adds 23. Four records
// give 3 * 23 + 70 = 139. From five on the height stays at 240 and the list scrolls inside it,
// except for a group talk, whose row keeps growing: ten records give 277.
int CallRecViewController::recordRowHeight(int records, bool groupTalk)
{
    if (!groupTalk && records > 4)
        return 240;
    return (records - 1) * kLineHeight + 70;
}

// Up to four records the view is exactly as high as its lines, 92 for four. From five on it is
// 190, which holds eight lines (184), so scrolling starts to matter at the ninth (207).
int CallRecViewController::recordScrollHeight(int records)
{
    return records < 5 ? records * kLineHeight : 190;
}

// --- Opening --------------------------------------------------------------------------------------

bool CallRecViewController::isGroupTalk() const
{
    // These two types have no single other party: the page then leaves out the number row, and the
    // tap and long-press handlers return at once.
    return _callrec.callType == 7204 || _callrec.callType == 7205;
}

// Gathers everything the page is built from, so it has to run before viewDidLoad reads the number,
// the name and the call list. The day word later comes from this record's own tick, and deleting
// uses its group id.
void CallRecViewController::showCallRecView(
    const CallRecord &record, const QString &contactNum, const QString &name)
{
    const QString number = contactNum.isEmpty() ? kNoNumber : contactNum;
    _callrec = record;
    m_tick = record.tick;
    m_groupId = record.groupID;
    const auto cached = FriendContactMapObj::instance()->getDataByPhoneNumber(number);
    _contactInfo = cached ? cached->contact() : nullptr;
    // The number cache holds only the numbers the roster linked to friends; a person of the book who
    // is no friend is still this number's person, to edit rather than to add again.
    ContactsList *book = ContactsList::current();
    // The placeholder text is kept out of the book lookup, since it is no number and could not
    // name a person.
    if (!_contactInfo && book && number != kNoNumber)
        _contactInfo = book->getContactInfoByNumber(number);
    _name = name;
    // Cleared first because getCallRecords is handed this same list to fill, and a group with one
    // of the skipped types must not keep earlier rows.
    _dataArray.clear();
    // Types 4, 5 and 8 do not load their group. The list then stays empty and buildRecordRow works
    // with n = 0: a row of 47 and a scroll view of height 0, with the day word still shown.
    if (record.callType != 4 && record.callType != 5 && record.callType != 8)
        CallRecDB().getCallRecords(_dataArray, m_groupId);
    _contactNum = number;
    // _recordId is set exactly when a contact was found, and the edit entry is offered under the
    // same condition, so the editor gets the id of that contact.
    if (_contactInfo) {
        if (book)
            book->getDetailContactInfo(_contactInfo);
        _recordId = _contactInfo->rcdId();
    }
    // The dial tab reloads its history on its own thread hand-over; this screen does not wait for it.
    KeypadHooks::instance().updateCallRecord();
}

// The order of the steps matters. The table layout must exist before the rows are added,
// buildHeader before loadPhoto, which draws into the header, and friendinfo must be settled before
// loadPhoto and buildNumberRow, which both choose by it.
void CallRecViewController::viewDidLoad()
{
    if (ContactsList *book = ContactsList::current())
        book->openAddressBook();
    setTitle(QStringLiteral("通话详情"));
    platform::NotificationCenter::defaultCenter()->addObserver(this,
        QStringLiteral("nfPlaySaveMoneyAnimationForCallRecViewController"),
        [this](const platform::Notification &n) {
            // The notification's object is a map; a missing time or money reads as 0.
            const QVariantMap info = n.object.toMap();
            playAnimation(
                info.value(QStringLiteral("time")).toInt(), info.value(QStringLiteral("money")).toDouble());
        });

    m_table = new QScrollArea(this);
    m_table->setObjectName(QStringLiteral("_tableView"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setWidgetResizable(true);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("tableContent"));
    content->setStyleSheet(QStringLiteral("#tableContent { background: rgb(244, 243, 239); }"));
    m_tableLayout = new QVBoxLayout(content);
    m_tableLayout->setContentsMargins(0, 0, 0, 0);
    m_tableLayout->setSpacing(0);
    m_table->setWidget(content);

    buildHeader();
    _userHeadImageView = new AspectImageView(this);
    _userHeadImageView->hide();
    // The number cache is asked first. FriendBL is the second source, for a number that is not in
    // the cache or whose cached entry carries no friend.
    friendinfo = FriendContactMapObj::instance()->getDataByPhoneNumber(_contactNum)
        ? FriendContactMapObj::instance()->getDataByPhoneNumber(_contactNum)->friendInfo()
        : nullptr;
    if (!friendinfo)
        friendinfo = FriendBL().getFriendByPhoneNum(_contactNum);
    loadPhoto();
    if (!isGroupTalk()) {
        m_tableLayout->addSpacing(15);
        buildNumberRow();
    }
    m_tableLayout->addSpacing(15);
    buildRecordRow();
    m_tableLayout->addSpacing(40);
    m_tableLayout->addStretch();

    NavigationController::setNavigationRightMoreButton(this, [this] { onEditContact(); })
        ->setObjectName(QStringLiteral("callRecMoreButton"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
}

// A resize can arrive before viewDidLoad has made the table, hence the null check. The table fills
// the page, while its rows keep their fixed width of 320.
void CallRecViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    if (m_table)
        m_table->setGeometry(rect());
}

void CallRecViewController::buildHeader()
{
    _headView = new ContactHeadView(QRect(0, 0, kRecRowWidth, 79));
    _headView->setHeadInfo(nullptr, nullptr);
    _headView->setFixedHeight(79);
    _headView->setName(_name, QString());
    _headView->collectionButton()->hide();
    // A transparent button laid over the header's left part takes the tap that opens the picture.
    // It is a child of the header, so it scrolls and goes away with it.
    auto *touch = new QPushButton(_headView);
    touch->setGeometry(14, 14, 53, 53);
    touch->setFlat(true);
    touch->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(touch, &QPushButton::clicked, this, &CallRecViewController::onTouchUsrHead);
    m_tableLayout->addWidget(_headView);
}

// Tries the sources in order: the friend's picture address, the image already held by the contact,
// then the thumbnail read from the address book by record id. The first that applies ends the
// search, and the placeholder is the last resort. Besides the header picture it prepares
// _userHeadImageView, which the full-screen viewer starts from, and the flag telling the viewer
// whether the large picture is there.
void CallRecViewController::loadPhoto()
{
    const QPixmap placeholder = Image::imageNamed(QStringLiteral("contact_user_head.png"));
    AspectImageView *photo = _headView->ivHead();
    const UserBaseInfoPtr base = friendinfo ? friendinfo->userBaseInfo() : nullptr;
    if (base && !base->faceUrl().isEmpty()) {
        // The placeholder stands until the picture arrives, and stays if the load gives a null
        // image.
        photo->setPixmap(placeholder);
        // The loads may finish after the page is closed, so their blocks hold guarded pointers and
        // check them before touching a view.
        QPointer<AspectImageView> header(photo);
        QPointer<CallRecViewController> self(this);
        platform::ImageCache::sharedInstance()->loadImage(base->faceUrl(), [header](const QImage &image) {
            if (header && !image.isNull())
                header->setPixmap(QPixmap::fromImage(image));
        });
        const QString large = base->large();
        // Without a large picture _userHeadImageView gets no pixmap here, and onTouchUsrHead does
        // nothing while its pixmap is null.
        if (large.isEmpty())
            return;
        // Lends the viewer whatever the header shows at this moment, until the large picture
        // replaces it.
        _userHeadImageView->setPixmap(photo->pixmap());
        platform::ImageCache::sharedInstance()->loadImage(large, [self, large](const QImage &image) {
            if (!self || image.isNull())
                return;
            self->_userHeadImageView->setPixmap(QPixmap::fromImage(image));
            platform::NotificationCenter::defaultCenter()->postNotification(
                QStringLiteral("nfUserBaseInfo.large"), large);
            self->_userBigImageHaveDoownloaded = true;
        });
        return;
    }
    ContactsList *book = ContactsList::current();
    // Captures by reference, which holds because it is called only inside this method and never
    // stored. When the book has no big image, _userHeadImageView is left as it is.
    const auto showPerson = [&](const QImage &thumbnail) {
        photo->setPixmap(QPixmap::fromImage(thumbnail));
        const QImage big = book ? book->getBigImageByContactInfo(_contactInfo) : QImage();
        if (!big.isNull())
            _userHeadImageView->setPixmap(QPixmap::fromImage(big));
        _userBigImageHaveDoownloaded = true;
    };
    if (_contactInfo && !_contactInfo->image().isNull()) {
        showPerson(_contactInfo->image());
        return;
    }
    // There is nothing to download for a picture from the address book, so the flag is set even
    // when no thumbnail turns up.
    _userBigImageHaveDoownloaded = true;
    const QImage thumbnail = _contactInfo && book
        ? book->getThumbnailImageByRecordId(_contactInfo->rcdId(), book->openAddressBook())
        : QImage();
    if (!thumbnail.isNull())
        showPerson(thumbnail);
    else
        photo->setPixmap(placeholder);
}

void CallRecViewController::buildNumberRow()
{
    m_numberRow = new ContactTelCell;
    m_numberRow->setFixedSize(kRecRowWidth, 50);
    m_numberRow->setIcon(Image::imageNamed(
        friendinfo ? QStringLiteral("vicon.png") : QStringLiteral("contact_user_phone_icon.png")));
    QString home = CallNumBL().phoneNumberAttributionTo(_contactNum);
    home.remove(u'-');
    // The hidden label keeps the number as plain text, and setLblFrame gets the separated form for
    // display. The tap and long-press handlers read the hidden label back, so the separators do
    // not get into a dialled or copied number.
    m_numberRow->lblValue()->setText(_contactNum);
    m_numberRow->lblValue()->hide();
    m_numberRow->setLblFrame(separatephoneNumber(_contactNum), home);
    // Blue marks a number without a contact in the book.
    if (!_contactInfo)
        m_numberRow->lblValueMask()->setStyleSheet(QStringLiteral("color: rgb(0, 141, 220);"));
    NavigationController::setCellSelectedBackgroundView(m_numberRow, 4);
    connect(m_numberRow, &ContactTelCell::clicked, this, &CallRecViewController::didSelectNumberRow);
    connect(m_numberRow, &ContactTelCell::longPressed, this, &CallRecViewController::contactCellLongPress);
    m_tableLayout->addWidget(m_numberRow);
}

// Builds one row for the whole group, with the calls as lines in a scroll view of their own. Lines
// follow the order of _dataArray, which the store fills newest first.
void CallRecViewController::buildRecordRow()
{
    const int n = int(_dataArray.size());
    m_recordRow = new QWidget;
    m_recordRow->setObjectName(QStringLiteral("callCellIdentifier"));
    m_recordRow->setFixedSize(kRecRowWidth, recordRowHeight(n, isGroupTalk()));
    auto *panel = new QWidget(m_recordRow);
    // The white panel follows the background's own height, which grows 20 a record where the row grows 23.
    const int background = n < 5 ? n * 20 + 70 : 240;
    panel->setGeometry(0, 7, kRecRowWidth, background - 27);
    panel->setStyleSheet(QStringLiteral("background: white;"));
    auto *day = new QLabel(relative_day_word(m_tick), m_recordRow);
    day->setGeometry(15, 12, 320, 20);
    day->setStyleSheet(
        QStringLiteral("background: transparent; color: black; font-size: 15px; font-weight: bold;"));

    m_recordScroll = new QScrollArea(m_recordRow);
    m_recordScroll->setProperty("tag", 836913);
    m_recordScroll->setGeometry(0, 34, 310, recordScrollHeight(n));
    m_recordScroll->setFrameShape(QFrame::NoFrame);
    m_recordScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_recordScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *lines = new QWidget;
    // The full height of all lines, even beyond the scroll view's; the difference is what can be
    // scrolled.
    lines->setFixedSize(300, n * kLineHeight);
    lines->setStyleSheet(QStringLiteral("background: transparent;"));
    for (int i = 0; i < n; ++i) {
        const CallRecord &record = _dataArray.at(i);
        const int y = i * kLineHeight;
        recordLabel(lines, QRect(15, y, 120, kLineHeight), getCallType(record.callType), Qt::AlignLeft);
        recordLabel(lines, QRect(200, y, 40, kLineHeight), ConvertDateToHour(record.tick), Qt::AlignLeft);
        // Right-aligned because this frame starts at 226, inside the time's frame, which runs to
        // 240. A short text thus keeps clear of the time.
        recordLabel(
            lines, QRect(226, y, 75, kLineHeight), ConvertSecondsAndDirToStr(record.seconds), Qt::AlignRight);
    }
    m_recordScroll->setWidget(lines);
    m_tableLayout->addWidget(m_recordRow);
}

// --- Actions --------------------------------------------------------------------------------------

bool CallRecViewController::hasCallableNumber() const
{
    return !_contactNum.isEmpty() && _contactNum != kNoNumber;
}

void CallRecViewController::startFreeCall(const QString &number)
{
    KeypadController::sharedInstance()->startCall(number);
    // The call screen's money-saved notice comes back to this screen by this mark.
    auto *defaults = platform::UserDefaults::standard();
    defaults->setValue(QStringLiteral("CURRENTDIALVIEW"), QStringLiteral("CallRecViewController"));
    defaults->synchronize();
}

void CallRecViewController::didSelectNumberRow()
{
    if (isGroupTalk() || !m_numberRow)
        return;
    startFreeCall(m_numberRow->lblValue()->text());
}

// Remembers the pressed number in m_phoneNum before the sheet opens, since the copy and
// mobile-call entries act on it later. The free-call entry is offered only for a friend's number
// while the network allows such a call, so the entry after it sits at index 1 or 2.
void CallRecViewController::contactCellLongPress()
{
    if (isGroupTalk() || !m_numberRow)
        return;
    m_phoneNum = m_numberRow->lblValue()->text();
    QStringList entries { QStringLiteral("复制号码") };
    if (FriendList::sharedInstance()->getFriendExistsByPhoneNum(m_phoneNum) && network_allows_free_call())
        entries << QStringLiteral("Voxlin呼出");
    entries << QStringLiteral("手机呼出");
    m_sheet = new ActionSheet(QString(), this, QStringLiteral("取消"), entries);
    m_sheet->showInView(window());
}

// The second entry edits or adds, depending on whether showCallRecView found a contact. The texts
// must stay the same as those compared in the dismiss handler, or an entry stops working.
void CallRecViewController::onEditContact()
{
    m_sheet = new ActionSheet(QString(), this, QStringLiteral("取消"),
        { QStringLiteral("呼叫"), _contactInfo ? QStringLiteral("编辑联系人") : QStringLiteral("添加联系人"),
            QStringLiteral("删除通话记录") });
    // Index 2 is the delete entry. The colour is appended to the button's own style, which would
    // otherwise be replaced.
    if (QPushButton *remove = m_sheet->buttonAtIndex(2))
        remove->setStyleSheet(
            remove->styleSheet() + QStringLiteral("QPushButton { color: rgb(252, 61, 57); }"));
    m_sheet->showInView(window());
}

void CallRecViewController::actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex)
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // Goes by text and not by index because both sheets end here and their entries vary: index 1
    // can be edit, add, free call or mobile call.
    const QString entry = entryTitle(sheet, buttonIndex);
    if (entry == u"编辑联系人") {
        SystemContactOperate::getShareSystemContactOperate(this)->onEditContact(_recordId);
    } else if (entry == u"删除通话记录") {
        deleteCallRec();
    } else if (entry == u"添加联系人") {
        if (hasCallableNumber())
            SystemContactOperate::getShareSystemContactOperate(this)->addOneContact(_contactNum);
    } else if (entry == u"呼叫") {
        if (hasCallableNumber())
            KeypadController::sharedInstance()->systemCalling(_contactNum);
    } else if (entry == u"Voxlin呼出") {
        if (hasCallableNumber())
            startFreeCall(_contactNum);
    } else if (entry == u"手机呼出") {
        KeypadController::sharedInstance()->systemCalling(m_phoneNum);
    } else if (entry == u"复制号码") {
        copyWith();
    }
}

void CallRecViewController::copyWith()
{
    // The text is null until the first long press, and the clipboard is then left alone.
    if (!m_phoneNum.isNull())
        QGuiApplication::clipboard()->setText(m_phoneNum);
}

void CallRecViewController::deleteCallRec()
{
    auto *alert = new AlertView(
        QString(), QStringLiteral("是否确定删除?"), this, QStringLiteral("取消"), { QStringLiteral("确定") });
    alert->setProperty("tag", kDeleteTag);
    alert->show();
}

void CallRecViewController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // The tag ties the answer to the delete question, and button 1 is the one that confirms. Any
    // other button leaves the history untouched.
    if (alert->property("tag").toInt() != kDeleteTag || buttonIndex != 1)
        return;
    // The store waits until the rows are deleted, so the reload asked for next no longer finds the
    // group.
    CallRecDB().deleteCallRecord(m_groupId);
    KeypadHooks::instance().updateCallRecord();
    goBack();
}

void CallRecViewController::onTouchUsrHead()
{
    if (!_userHeadImageView || _userHeadImageView->pixmap().isNull() || !_headView)
        return;
    // The header picture sits inside the scrolling table while _userHeadImageView is a child of
    // the page, so the position is mapped to page coordinates and follows any scrolling. The
    // viewer is then presented over exactly that spot.
    const QRect frame(_headView->ivHead()->mapTo(this, QPoint(0, 0)), _headView->ivHead()->size());
    _userHeadImageView->setGeometry(frame);
    _userHeadImageView->setContentMode(AspectImageView::ScaleAspectFit);
    _userHeadImageView->show();
    auto *viewer = new JXFullscreenImageViewController();
    viewer->setBigImageHaveDownloaded(_userBigImageHaveDoownloaded);
    const UserBaseInfoPtr base = friendinfo ? friendinfo->userBaseInfo() : nullptr;
    viewer->setLarge(base ? base->large() : QString());
    // The viewer may finish after the page has gone, so the block checks the view before hiding
    // it.
    QPointer<AspectImageView> lifted(_userHeadImageView);
    viewer->setFinishBlock([lifted] {
        if (lifted)
            lifted->hide();
    });
    viewer->presentOver(_userHeadImageView);
}

void CallRecViewController::playAnimation(int minutes, double money)
{
    ContactInfoHooks::instance().playSaveMoneyAnima(this, minutes, money);
}

void CallRecViewController::goBack()
{
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}
