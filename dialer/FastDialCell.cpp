/*
 * Draws one search hit as a row, and in the extended class adds a second half with a bar of action
 * buttons. Construction places the parts at fixed frames for a 320-point row, and later resizes
 * shift the right-hand ones. initFastSearchData() then fills the labels and keeps the hit's
 * number, which the call, message and contact actions read, so a row has to be filled before its
 * buttons are used. The record id is not part of that fill and must be set separately with
 * setRecid().
 */
#include "dialer/FastDialCell.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QVariantList>

#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoView.h"
#include "contacts/ContactsList.h"
#include "contacts/SystemContactOperate.h"
#include "core/CurrentInstanceSlots.h"
#include "shell/NavigationController.h"
#include "shell/ShellScreens.h"
#include "dialer/RowBanner.h"
#include "dialer/T9SearchItem.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/CustomLabel.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/RowParts.h"
#include "ui/StretchableImage.h"
#include "ui/SystemSmsOperate.h"
#include "ui/ThemeConfigManager.h"
#include "ui/ViewController.h"

namespace {

constexpr int kFastDialRowWidth = 320;
constexpr int kDividerTag = 20001;
constexpr int kAlignRight = 2; // the label's right alignment
const QColor kKeywordColor(255, 102, 0);

QVariantList toVariants(const QList<int> &positions)
{
    QVariantList list;
    for (int position : positions)
        list.append(position);
    return list;
}

// The size is set in pixels, so the text keeps to the fixed frames whatever the font DPI is.
QFont systemFont(int points, bool bold = false)
{
    QFont font;
    font.setPixelSize(points);
    font.setBold(bold);
    return font;
}

ViewController *fastDialScreen()
{
    return CurrentInstanceSlots::current<ViewController>(CurrentInstanceSlots::Slot::DialController);
}

} // namespace

// --- FastDialCell --------------------------------------------------------------------------------

FastDialCell::FastDialCell(const QString &reuseIdentifier, QWidget *parent)
    : FastDialCell(reuseIdentifier, kRowHeight, parent)
{
}

// The height is a parameter so that FastDialCellEx can ask for 92 while build() still lays out the
// upper 46.
FastDialCell::FastDialCell(const QString &reuseIdentifier, int height, QWidget *parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
{
    resize(kFastDialRowWidth, height);
    build();
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [this](const platform::Notification &) { onThemePackChange(); });
}

FastDialCell::~FastDialCell()
{
    // The delegate is borrowed: it is forgotten here, not deleted.
    m_clickDelegate = nullptr;
}

void FastDialCell::build()
{
    const int w = width();
    // Taken from the constant and not from height(), so in a double-height row the background and
    // divider cover only the upper half and leave the lower one to the button bar.
    const int h = kRowHeight;
    // The row's background: the themed 46-point cell picture stretched from its middle.
    auto *background = m_background = new QLabel(this);
    background->setObjectName(QStringLiteral("backgroundView"));
    background->setGeometry(0, 0, w, h);
    const QPixmap cellBg = Image::imageNamed(QStringLiteral("public_cell_bg_h46.png"));
    // Without the picture the label keeps no pixmap, and resizeEvent() then has nothing to scale.
    if (!cellBg.isNull()) {
        QPixmap stretched(w, h);
        stretched.fill(Qt::transparent);
        QPainter painter(&stretched);
        StretchableImage::draw(painter, QRect(0, 0, w, h), cellBg);
        // Painting has to end before the pixmap is handed to the label.
        painter.end();
        background->setPixmap(stretched);
    }
    NavigationController::setCellSelectedBackgroundView(this, 1);

    m_btnFriend = new ImageButton(this);
    m_btnFriend->setObjectName(QStringLiteral("btnFriend"));
    m_btnFriend->setGeometry(w - 47, 0, 47, 44);
    // Called directly to give the new button its first pictures; later calls come from the theme
    // notification. The button must exist by now.
    onThemePackChange();
    connect(m_btnFriend, &ImageButton::clicked, this, [this] { onCallClick(); });

    auto *divider = m_divider = new QLabel(this);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setProperty("tag", kDividerTag);
    divider->setGeometry(w - 48, 0, 1, h);
    // The picture is scaled to 2 by 92 pixels and marked as double density, so it covers 1 by 46
    // points.
    QPixmap line = Image::builtinImageNamed(QStringLiteral("dial_call_rec_list_divide.png"));
    if (!line.isNull())
        line = line.scaled(QSize(2, 2 * h));
    line.setDevicePixelRatio(2);
    divider->setPixmap(line);

    m_labelName = rowparts::elidingLabel(this, QStringLiteral("_labelName"), { 14, 4, 130, 23 }, 16, true, Qt::black);

    m_labelTel = new CustomLabel(this);
    m_labelTel->setObjectName(QStringLiteral("_labelTel"));
    m_labelTel->setGeometry(14, 25, 130, 18);
    m_labelTel->cnv_setUIlabelTextColor(QColor(Qt::gray), kKeywordColor, systemFont(14));
    m_labelTel->setElided(true);

    // This label and the home label below it span 138 to 266, which ends 6 points before the
    // divider at 272.
    m_labelPinyin = new CustomLabel(this);
    m_labelPinyin->setObjectName(QStringLiteral("_labelPinyin"));
    m_labelPinyin->setGeometry(138, 4, 128, 18);
    m_labelPinyin->cnv_setUIlabelTextColor(QColor(Qt::gray), kKeywordColor, systemFont(13));
    m_labelPinyin->setTextAlignment(kAlignRight);
    m_labelPinyin->setElided(true);

    m_labelHome = rowparts::elidingLabel(this, QStringLiteral("_labelHome"), { 138, 25, 128, 18 }, 13, false, Qt::gray);
    m_labelHome->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// The offsets are distances from the right edge of the 320-point layout: 182 is 320 - 138. In a
// row 400 wide the button moves to 353, the divider to 352 and the pinyin and home labels to 218.
// The name and number labels stay at the left with their widths unchanged.
void FastDialCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int right = width();
    m_btnFriend->move(right - 47, 0);
    m_divider->move(right - 48, 0);
    m_labelPinyin->move(right - 182, m_labelPinyin->y());
    m_labelHome->move(right - 182, m_labelHome->y());
    m_background->resize(right, m_background->height());
    // The background was painted for the width at construction, so a different width makes the
    // label scale that picture instead of painting a new one.
    if (const QPixmap bg = m_background->pixmap(); !bg.isNull() && bg.width() != right)
        m_background->setScaledContents(true);
}

QString FastDialCell::homeFor(const T9SearchItemWrapper &wrapper)
{
    // Mode 4 hits are looked up by number alone and don't wait for the address book's cities.
    if (wrapper.matchMode() == 4)
        return contact_home_location(wrapper.phone());
    ContactsList *list = ContactsList::current();
    // Until the cities are loaded the row shows no location; it has to be filled again afterwards
    // to get one.
    if (!list || !list->isLoadAllCityDone())
        return {};
    // A location such as 北京-东城 is shown as 北京东城.
    return list->getHomeWithNumber(wrapper.phone(), wrapper.recordId()).remove(u'-');
}

// Modes 1 and 3 colour the matched pinyin and show the number plain; the other modes colour the
// matched digits and blank the pinyin. Both branches write both labels, so a reused row keeps no
// text or colouring from its previous hit.
void FastDialCell::initFastSearchData(const T9SearchItemWrapper &wrapper)
{
    // Kept apart from the label because the click handlers dial, message and look up this value.
    m_callNum = wrapper.phone();
    m_labelName->setFullText(wrapper.name());
    m_labelName->setElideMode(elided::modeFor(wrapper.name()));
    if (wrapper.matchMode() == 1 || wrapper.matchMode() == 3) {
        m_labelPinyin->cnv_setMultiUILabelText(wrapper.pinYin(), toVariants(wrapper.pinYinPos()));
        m_labelPinyin->setTextAlignment(kAlignRight);
        m_labelTel->cnv_setUILabelText(wrapper.phone(), QString(u""_qs));
    } else {
        m_labelTel->cnv_setMultiUILabelText(wrapper.phone(), toVariants(wrapper.phonePos()));
        m_labelPinyin->cnv_setUILabelText(QString(u""_qs), QString(u""_qs));
    }
    // Always set, so a reused row never keeps the previous number's location.
    m_labelHome->setFullText(homeFor(wrapper));
}

void FastDialCell::onCallClick()
{
    // The delegate is optional. It receives the row itself, from which it can read the number and
    // record id.
    if (m_clickDelegate)
        m_clickDelegate->tableCellRightButtonClicked(this);
}

QPixmap FastDialCell::btnHLBackgroundColor() const
{
    const QColor color = ThemeConfigManager::sharedInstance()->themeColor(
        QStringLiteral("dial_callrec_cellbgc"), QColor(227, 222, 215));
    // The fill is made in device pixels so it covers the 47 by 44 point button on dense screens:
    // at a ratio of 2 it is 94 by 88 pixels.
    const qreal scale = screen() ? screen()->devicePixelRatio() : 1.0;
    QPixmap image(QSize(qRound(47 * scale), qRound(44 * scale)));
    image.setDevicePixelRatio(scale);
    image.fill(color);
    return image;
}

void FastDialCell::onThemePackChange()
{
    // Pictures come at twice the point size.
    QPixmap call = Image::imageNamed(QStringLiteral("button_call_record_accessview"));
    // Fitting into 94 by 88 at a ratio of 2 gives at most 47 by 44 points, within the button's
    // frame. The aspect ratio is kept, so one side may come out shorter.
    if (!call.isNull())
        call = call.scaled(QSize(94, 88), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    call.setDevicePixelRatio(2);
    m_btnFriend->setImages(call, call);
    // The same call picture is passed for both images, so only the background differs between the
    // button's states.
    m_btnFriend->setBackgroundImages(QPixmap(), btnHLBackgroundColor(), true);
}

// Finds the contact by the row's number, unlike onShowContactInfoClick(), which goes by record id.
// Nothing opens when there is no match.
void FastDialCell::onShowContactInfoView()
{
    ContactsList *list = ContactsList::current();
    const ContactInfoPtr contact = list ? list->getContactInfoByNumber(m_callNum) : nullptr;
    if (contact)
        ContactInfoView::pushContact(fastDialScreen(), contact, m_labelName->fullText());
}

// --- FastDialCellEx ------------------------------------------------------------------------------

FastDialCellEx::FastDialCellEx(const QString &reuseIdentifier, QWidget *parent)
    : FastDialCell(reuseIdentifier, 2 * kRowHeight, parent)
{
    m_fuctionBanner = new QWidget(this);
    m_fuctionBanner->setObjectName(QStringLiteral("_fuctionBanner"));
    // Starts at 46, directly below the part laid out by the base class.
    m_fuctionBanner->setGeometry(0, 46, 320, 46);
    // Creates one bar button. Taking the action as a member pointer lets the buttons share this
    // setup; at x 0, 107 and 214 with a width of 106 they leave one point between neighbours.
    auto button = [this](int x, const QString &stem, const QString &name, void (FastDialCellEx::*action)()) {
        auto *b = new ImageButton(m_fuctionBanner);
        b->setObjectName(name);
        b->setGeometry(x, 0, 106, 45);
        b->setBackgroundImages(Image::imageNamed(stem + QStringLiteral("_n.png")),
            Image::imageNamed(stem + QStringLiteral("_h.png")));
        connect(b, &ImageButton::clicked, this, [this, action] { (this->*action)(); });
        return b;
    };
    button(
        0, QStringLiteral("dial_call_rec_dial"), QStringLiteral("callButton"), &FastDialCellEx::onCallClick2);
    button(
        107, QStringLiteral("dial_call_rec_sms"), QStringLiteral("smsButton"), &FastDialCellEx::onSMSClick);
}

// The other two buttons carry no tag, so their property reads as 0 and they are passed over.
// Returns null before the first fill.
ImageButton *FastDialCellEx::thirdButton() const
{
    for (auto *b : m_fuctionBanner->findChildren<ImageButton *>(Qt::FindDirectChildrenOnly)) {
        if (b->property("tag").toInt() == kThirdButtonTag)
            return b;
    }
    return nullptr;
}

void FastDialCellEx::initFastSearchData(const T9SearchItemWrapper &wrapper)
{
    // The base fill comes first because it stores the number that the address book test below
    // reads.
    FastDialCell::initFastSearchData(wrapper);
    // Deleted at once and not later, so that thirdButton() can't find the old button beside the
    // new one. On the first fill this deletes null, which does nothing.
    delete thirdButton();
    ContactsList *list = ContactsList::current();
    // Decides whether the third button opens the contact's details or adds the number as a new
    // contact. Without a contact list the number counts as unknown.
    const bool known = list && list->isInAddressBookByNumber(_callNum());
    auto *b = new ImageButton(m_fuctionBanner);
    b->setProperty("tag", kThirdButtonTag);
    b->setGeometry(214, 0, 106, 45);
    const QString stem
        = known ? QStringLiteral("dial_call_rec_contact_info") : QStringLiteral("dial_call_rec_contact_add");
    b->setObjectName(known ? QStringLiteral("contactInfoButton") : QStringLiteral("addContactButton"));
    b->setBackgroundImages(Image::imageNamed(stem + QStringLiteral("_n.png")),
        Image::imageNamed(stem + QStringLiteral("_h.png")));
    if (known)
        connect(b, &ImageButton::clicked, this, [this] { onShowContactInfoClick(); });
    else
        connect(b, &ImageButton::clicked, this, [this] { onAddButtonClick(); });
    // A child added to a parent that is already visible stays hidden until it is shown.
    b->show();
    // The new button was placed for a 320-point bar, so the bar is fitted again to the row's
    // present width.
    fitRowBanner(m_fuctionBanner, width());
}

void FastDialCellEx::resizeEvent(QResizeEvent *event)
{
    FastDialCell::resizeEvent(event);
    if (m_fuctionBanner)
        fitRowBanner(m_fuctionBanner, width());
}

void FastDialCellEx::onCallClick2()
{
    ShellScreens::instance().startCall(_callNum());
    platform::UserDefaults::standard()->setValue(
        QStringLiteral("CURRENTDIALVIEW"), QStringLiteral("DialController"));
    platform::UserDefaults::standard()->synchronize();
}

void FastDialCellEx::onSMSClick()
{
    SystemSmsOperate::sharedInstance()->sendSystemSMS(_callNum());
}

void FastDialCellEx::onShowContactInfoClick()
{
    ContactsList *list = ContactsList::current();
    // Depends on setRecid() having been called for this hit; a row that was refilled but not given
    // a new id would still look up the earlier contact.
    const ContactInfoPtr contact = list ? list->getContactInfoByRcdId(recid()) : nullptr;
    if (contact)
        ContactInfoView::pushContact(fastDialScreen(), contact, _labelName()->fullText());
}

void FastDialCellEx::onAddButtonClick()
{
    if (SystemContactOperate *editor = SystemContactOperate::getShareSystemContactOperate(fastDialScreen()))
        editor->addOneContact(_callNum());
}
