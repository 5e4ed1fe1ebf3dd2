/*
 * Turns a call record into a row of the dial screen's history, plain or with a strip of action
 * buttons under it. lookOf settles the texts, icon and missed state; textFramesOf measures those
 * texts and shares out the width. The cell keeps the look in m_look, so a resize or a new count
 * can lay the row out again without the record. The strip's buttons act on the number and texts
 * stored by initCallRecData, which has to run first.
 */
#include "dialer/CallRecCell.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>

#include "contacts/ContactInfoView.h"
#include "contacts/ContactsList.h"
#include "contacts/SystemContactOperate.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/DeviceHardwareInfo.h"
#include "shell/NavigationController.h"
#include "shell/ShellScreens.h"
#include "dialer/CallNumBL.h"
#include "dialer/CallRecDB.h"
#include "dialer/DialRows.h"
#include "dialer/KeypadController.h"
#include "dialer/RowBanner.h"
#include "friends/FriendBL.h"
#include "platform/UserDefaults.h"
#include "ui/AttributedString.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/NavigationStack.h"
#include "ui/RowParts.h"
#include "ui/StretchableImage.h"
#include "ui/SystemSmsOperate.h"
#include "ui/ThemeConfigManager.h"
#include "ui/ViewController.h"

namespace {

constexpr int kGap = 4;

void setTextColor(QLabel *label, const QColor &color)
{
    label->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(color.name()));
}

// The width a text takes in the row's system font, with a pixel for its last glyph's overhang.
int advance(int pixels, bool bold, const QString &text)
{
    return text.isEmpty() ? 0 : QFontMetrics(systemFont(pixels, bold)).horizontalAdvance(text) + 1;
}

ViewController *dialScreen()
{
    return CurrentInstanceSlots::current<ViewController>(CurrentInstanceSlots::Slot::DialController);
}

// The strip's buttons: the theme's pictures, or a titled plain button while a theme lacks them.
void skinStripButton(ImageButton *button, const QString &stem, const QString &title)
{
    const QPixmap normal = Image::imageNamed(stem + QStringLiteral("_n.png"));
    button->setBackgroundImages(normal, Image::imageNamed(stem + QStringLiteral("_h.png")));
    // The normal picture alone decides this; a theme that lacks just the _h picture gets no title.
    if (normal.isNull()) {
        button->setText(title);
        button->setTitleColor(QColor(60, 60, 60));
        button->setFillColor(QColor(236, 236, 236));
    }
}

// Type 6204 counts as incoming by itself, 4 and 8 just while isGetSystemCallLog() answers true.
// Otherwise such a call gets the outgoing icon and is not marked missed, even at 0 seconds.
bool isIncoming(int callType)
{
    if (callType == 6204)
        return true;
    return (callType == 4 || callType == 8) && DeviceHardwareInfo::isGetSystemCallLog();
}

} // namespace

CallRecCell::CallRecCell(QWidget *parent)
    : CallRecCell(kRowHeight, parent)
{
}

// The height is fixed here, but build() uses just the top kRowHeight points, which leaves the
// lower half of a 92-point expanded row free for its strip.
CallRecCell::CallRecCell(int height, QWidget *parent)
    : QWidget(parent)
{
    resize(kRowWidth, height);
    setFixedHeight(height);
    build();
}

void CallRecCell::build()
{
    const int h = kRowHeight;
    auto *background = m_background = new QLabel(this);
    background->setObjectName(QStringLiteral("backgroundView"));
    background->setGeometry(0, 0, kRowWidth, h);
    background->setScaledContents(true);
    const QPixmap cellBg = Image::imageNamed(QStringLiteral("public_cell_bg_h46.png"));
    if (!cellBg.isNull()) {
        QPixmap stretched(kRowWidth, h);
        stretched.fill(Qt::transparent);
        QPainter painter(&stretched);
        StretchableImage::draw(painter, QRect(0, 0, kRowWidth, h), cellBg);
        painter.end();
        background->setPixmap(stretched);
    }
    m_labelName = rowparts::elidingLabel(this, QStringLiteral("_labelName"), kNameFrame, 16, true, Qt::gray);
    m_labelTel = rowparts::elidingLabel(this, QStringLiteral("_labelTel"), kTelFrame, 14, false, Qt::gray);
    m_labelHome = rowparts::elidingLabel(this, QStringLiteral("_labelHome"), kHomeFrame, 12, false, Qt::gray);
    m_labelHome->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labelTime = rowparts::elidingLabel(this, QStringLiteral("_labelTime"), kTimeFrame, 13, false, Qt::gray);
    m_labelTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_headerLabel
        = rowparts::elidingLabel(this, QStringLiteral("_headerLabel"), { 0, 3, 40, 23 }, 15, false, Qt::gray);
    m_headerLabel->setProperty("tag", kCountTag);
    m_headerLabel->hide();
    m_imgCallDir = new QLabel(this);
    m_imgCallDir->setObjectName(QStringLiteral("_imgCallDir"));
    m_imgCallDir->setGeometry(kCallDirFrame);
    m_imgCallDir->setScaledContents(true);
    m_dirImage = QStringLiteral("dial_call_rec_callout.png");
    m_imgCallDir->setPixmap(Image::imageNamed(m_dirImage));

    auto *divide = m_divide = new QLabel(this);
    divide->setObjectName(QStringLiteral("divide"));
    divide->setGeometry(kDivideFrame);
    divide->setScaledContents(true);
    divide->setPixmap(Image::builtinImageNamed(QStringLiteral("dial_call_rec_list_divide.png")));

    m_btnFriend = new ImageButton(this);
    m_btnFriend->setObjectName(QStringLiteral("btnFriend"));
    m_btnFriend->setGeometry(kRightButtonFrame);
    QPixmap arrow = Image::imageNamed(QStringLiteral("button_call_record_accessview.png"));
    if (!arrow.isNull())
        arrow = arrow.scaled(QSize(94, 88), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // At a ratio of 2 the 94 by 88 pixels cover 47 by 44 points, the size of the button.
    arrow.setDevicePixelRatio(2);
    m_btnFriend->setImages(arrow, arrow);
    QPixmap hl(47, 44);
    hl.fill(ThemeConfigManager::sharedInstance()->themeColor(
        QStringLiteral("dial_callrec_cellbgc"), QColor(227, 222, 215)));
    m_btnFriend->setBackgroundImages(QPixmap(), hl, true);
    connect(m_btnFriend, &ImageButton::clicked, this, [this] { emit rightButtonClicked(this); });
}

// Touches no widget, so painted rows can use it too. When the number is all there is to show, it
// takes the name's place, and tel is cleared so that it does not appear twice.
CallRecCell::Look CallRecCell::lookOf(const CallRecord &record)
{
    Look look;
    // The number as dialled keeps its IP prefix on screen; calls and lookups use the bare number.
    look.callNum = dialrows::callNumber(record);
    look.tel = record.phone;
    look.nameFrame = kNameFrame;
    bool lone = false;
    if (record.phone.isEmpty()) {
        look.name = QStringLiteral("未显示号码");
        lone = true;
    } else if (ContactsList *list = ContactsList::current(); list && list->isLoadAllDone()) {
        // An answer equal to the number means that no contact was found. A contact's name wins
        // over the one stored with the call, so older calls follow a renamed contact; the stored
        // name is the fallback.
        const QString known = list->getNameByPhoneNumber(look.callNum);
        if (known == look.callNum && record.name == known) {
            look.name = record.phone;
            lone = true;
        } else {
            look.name = known != look.callNum ? known : record.name;
        }
    } else {
        // Until the contacts are loaded the stored name has to do, and one equal to the number
        // counts as no name.
        look.name = record.name.isEmpty() ? record.phone : record.name;
        lone = record.name.isEmpty() || record.name == record.phone;
    }
    if (lone) {
        look.tel.clear();
        look.nameFrame = kLoneNameFrame;
    }
    look.home = look.callNum.isEmpty() ? QString()
                                       : CallNumBL().phoneNumberAttributionTo(look.callNum).remove(u'-');
    look.time = relative_day_label(record.tick, CallRecDB::nowSecs());
    if (record.groupCount >= 2)
        look.count = QStringLiteral("(%1)").arg(record.groupCount);
    // Zero seconds means missed just for an incoming call; an unanswered outgoing one keeps the
    // callout icon and the black name.
    look.missed = isIncoming(record.callType) && record.seconds == 0;
    look.dirImage = !isIncoming(record.callType) ? QStringLiteral("dial_call_rec_callout.png")
        : look.missed                            ? QStringLiteral("dial_call_rec_misscall.png")
                                                 : QStringLiteral("dial_call_rec_callin.png");
    return look;
}

// Puts the count 12 points behind a name that fits, or 3 points behind the frame of one that does
// not. With kNameFrame a 60-point name gives 14 + 60 + 12 = 86, a 200-point one 14 + 170 + 3 =
// 187.
QRect CallRecCell::countFrame(const QRect &nameFrame, const QString &name)
{
    const int textWidth = QFontMetrics(systemFont(16, true))
                              .boundingRect(QRect(0, 0, kRowWidth, kRowHeight), Qt::TextWordWrap, name)
                              .width();
    const int x = textWidth <= nameFrame.width() ? nameFrame.x() + textWidth + 12
                                                 : nameFrame.x() + nameFrame.width() + 3;
    return { x, nameFrame.y(), 40, nameFrame.height() };
}

// Shares out the first line from the right: the time takes its text's width, the count is reserved
// next and the name gets the rest. The font sizes measured here have to match those build() gives
// the labels, or texts are cut or spaced wrongly.
CallRecCell::TextFrames CallRecCell::textFramesOf(const Look &look, int width)
{
    TextFrames frames;
    const int shift = width - kRowWidth;
    const QRect timeSlot = kTimeFrame.translated(shift, 0);
    // The time may grow left past its 40-point slot, up to a limit that keeps some room for the
    // name: 253 - 14 - 40 = 199 in a 320-point row.
    const int timeWidth = std::min(advance(13, false, look.time), timeSlot.right() - look.nameFrame.x() - 40);
    // QRect::right() is x + width - 1, hence the + 1: a time 80 points wide starts at 174 and
    // still ends at 253.
    frames.time = QRect(timeSlot.right() - timeWidth + 1, timeSlot.y(), timeWidth, timeSlot.height());

    const int nameRoom = (look.time.isEmpty() ? timeSlot.right() : frames.time.left()) - kGap - look.nameFrame.x();
    frames.name = look.nameFrame;
    if (look.count.isEmpty()) {
        frames.name.setWidth(std::min(frames.name.width(), nameRoom));
    } else {
        // The count follows the name; a long name is elided so that the count still shows.
        const int countWidth = advance(15, false, look.count);
        // With the time starting at 174, nameRoom is 174 - 4 - 14 = 156. A count 25 points wide
        // then leaves a long name 156 - 25 - 4 = 127 points, though its frame allows 170.
        frames.name.setWidth(
            std::min({ advance(16, true, look.name), look.nameFrame.width(), nameRoom - countWidth - kGap }));
        frames.count = countFrame(frames.name, look.name);
        // Pulls the count in to at most kGap behind the name. In the example the name ends at 140,
        // countFrame gives 144 and the limit is 145, so 144 stays. setLeft keeps the right edge
        // and so changes the width, which is why the width is set afterwards.
        frames.count.setLeft(std::min(frames.count.left(), frames.name.right() + 1 + kGap));
        frames.count.setWidth(std::min(countWidth, nameRoom + look.nameFrame.x() - frames.count.left()));
    }
    frames.tel = kTelFrame;
    // The home stands at the right of the second line and may reach left up to the number before it.
    const QRect homeSlot = kHomeFrame.translated(shift, 0);
    // A number 90 points wide lets the home text start at 14 + 90 + 8 = 112 in place of 136. One
    // that fills its 130 points would give 152, so the slot's own left edge holds.
    const int homeLeft = std::min(
        homeSlot.left(), kTelFrame.x() + std::min(advance(14, false, look.tel), kTelFrame.width()) + 2 * kGap);
    frames.home = QRect(homeLeft, homeSlot.y(), homeSlot.right() - homeLeft + 1, homeSlot.height());
    return frames;
}

// m_look is replaced before anything else because addGroupCountLabel already lays the row out from
// it.
void CallRecCell::initCallRecData(const CallRecord &record)
{
    m_look = lookOf(record);
    m_callNum = m_look.callNum;
    m_labelName->setFullText(m_look.name);
    // The number stays in its label (the record screen reads it) while the row shows only the name.
    m_labelTel->setFullText(record.phone);
    m_labelTel->setVisible(!m_look.tel.isEmpty());
    m_labelHome->setFullText(m_look.home);
    m_labelTime->setFullText(m_look.time);
    addGroupCountLabel(record.groupCount);
    m_dirImage = m_look.dirImage;
    m_imgCallDir->setPixmap(Image::imageNamed(m_dirImage));
    setTextColor(m_labelName, m_look.missed ? QColor(QRgb(kMissedRed)) : QColor(Qt::black));
    layoutParts();
}

// Also works alone on a row that is already filled: it rewrites the count in m_look and lays out
// again, since the count's width decides how much of the name fits.
void CallRecCell::addGroupCountLabel(int count)
{
    m_look.count = count < 2 ? QString() : QStringLiteral("(%1)").arg(count);
    m_headerLabel->setFullText(m_look.count);
    m_headerLabel->setVisible(!m_look.count.isEmpty());
    layoutParts();
}

void CallRecCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void CallRecCell::layoutParts()
{
    if (!m_labelName)
        return; // resized while being built
    const TextFrames frames = textFramesOf(m_look, width());
    m_labelName->setGeometry(frames.name);
    m_headerLabel->setGeometry(frames.count);
    m_labelTel->setGeometry(frames.tel);
    m_labelHome->setGeometry(frames.home);
    m_labelTime->setGeometry(frames.time);
    const int shift = width() - kRowWidth;
    m_imgCallDir->setGeometry(kCallDirFrame.translated(shift, 0));
    m_divide->setGeometry(kDivideFrame.translated(shift, 0));
    m_btnFriend->setGeometry(kRightButtonFrame.translated(shift, 0));
    // The width follows the row but the height stays at 46, so the background does not reach under
    // an expanded row's strip.
    m_background->setGeometry(0, 0, width(), kRowHeight);
}

// --- CallRecCellEx -------------------------------------------------------------------------------

CallRecCellEx::CallRecCellEx(QWidget *parent)
    : CallRecCell(2 * kRowHeight, parent)
{
    // The strip takes the lower 46 points of the row. Three buttons are made once, at 0, 80 and
    // 160; the place at 240 depends on the record and is filled by initCallRecData.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("_fuctionBanner"));
    m_banner->setGeometry(0, 46, kRowWidth, 46);
    auto button = [this](int x, const QString &stem, const QString &name, void (CallRecCellEx::*action)()) {
        auto *b = new ImageButton(m_banner);
        b->setObjectName(name);
        b->setGeometry(x, 0, 80, 45);
        skinStripButton(b, stem,
            b->objectName() == u"_myBtnCall"_qs      ? QStringLiteral("呼叫")
                : b->objectName() == u"_myBtnSMS"_qs ? QStringLiteral("短信")
                                                     : QStringLiteral("记录"));
        connect(b, &ImageButton::clicked, this, [this, action] { (this->*action)(); });
        return b;
    };
    button(0, QStringLiteral("dial_call_rec_dial_small"), QStringLiteral("_myBtnCall"),
        &CallRecCellEx::onCallClick2);
    button(80, QStringLiteral("dial_call_rec_sms_small"), QStringLiteral("_myBtnSMS"),
        &CallRecCellEx::onSMSClick);
    button(160, QStringLiteral("dial_call_rec_record_small"), QStringLiteral("_myBtnCallRec"),
        &CallRecCellEx::onCallRecClick);
}

// The base call comes first, as _callNum() answers the previous number until then. The fourth
// button is deleted and made anew for the record, because its name, picture and action depend on
// whether the address book has the number.
void CallRecCellEx::initCallRecData(const CallRecord &record)
{
    CallRecCell::initCallRecData(record);
    m_record = record;
    delete m_detail;
    ContactsList *list = ContactsList::current();
    const bool known = list && list->isInAddressBookByNumber(_callNum());
    const QString stem = known ? QStringLiteral("dial_call_rec_contact_info_small")
                               : QStringLiteral("dial_call_rec_contact_add_small");
    m_detail = new ImageButton(m_banner);
    m_detail->setObjectName(known ? QStringLiteral("_myBtnDetail") : QStringLiteral("_myBtnAdd"));
    m_detail->setProperty("tag", kDetailTag);
    m_detail->setGeometry(240, 0, 80, 45);
    skinStripButton(m_detail, stem, known ? QStringLiteral("详情") : QStringLiteral("添加"));
    if (known)
        connect(m_detail, &ImageButton::clicked, this, [this] { onShowContactInfoClick(); });
    else
        connect(m_detail, &ImageButton::clicked, this, [this] { onAddButtonClick(); });
    // A child created after its parent is already on screen stays hidden until it is shown
    // explicitly.
    m_detail->show();
    fitRowBanner(m_banner, width());
}

void CallRecCellEx::resizeEvent(QResizeEvent *event)
{
    CallRecCell::resizeEvent(event);
    if (m_banner)
        fitRowBanner(m_banner, width());
}

// Dials the bare number without the IP prefix, then saves the dial screen's name under
// CURRENTDIALVIEW.
void CallRecCellEx::onCallClick2()
{
    KeypadController::sharedInstance()->startCall(_callNum());
    platform::UserDefaults::standard()->setValue(
        QStringLiteral("CURRENTDIALVIEW"), QStringLiteral("DialController"));
    platform::UserDefaults::standard()->synchronize();
}

void CallRecCellEx::onSMSClick()
{
    SystemSmsOperate::sharedInstance()->sendSystemSMS(_callNum());
}

// Hands over the labels' full texts, not the elided ones; the number is there even while its label
// is hidden. Nothing is pushed when the hook answers null.
void CallRecCellEx::onCallRecClick()
{
    ViewController *dial = dialScreen();
    const auto &make = KeypadHooks::instance().makeCallRecViewController;
    if (!dial || !dial->navigationController())
        return;
    if (ViewController *screen = make(m_record, _labelTel()->fullText(), _labelName()->fullText()))
        dial->navigationController()->pushViewController(withBottomBarHidden(screen), true);
}

// Looks the number up again, as the contacts may have changed since the button was made. A contact
// goes before a friend, and when neither is found nothing opens.
void CallRecCellEx::onShowContactInfoClick()
{
    ContactsList *list = ContactsList::current();
    if (const ContactInfoPtr contact = list ? list->getContactInfoByNumber(_callNum()) : nullptr) {
        ContactInfoView::pushContact(dialScreen(), contact, _labelName()->fullText());
        return;
    }
    if (const FriendInfoPtr friendInfo = FriendBL().getFriendByPhoneNum(_callNum()))
        ContactInfoView::pushFriend(dialScreen(), friendInfo, _labelName()->fullText(), QString());
}

void CallRecCellEx::onAddButtonClick()
{
    if (SystemContactOperate *editor = SystemContactOperate::getShareSystemContactOperate(dialScreen()))
        editor->addOneContact(_callNum());
}
