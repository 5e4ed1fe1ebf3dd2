#include "dialer/CallRecCell.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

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
#include "friends/FriendBL.h"
#include "platform/UserDefaults.h"
#include "ui/AttributedString.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/NavigationStack.h"
#include "ui/RowParts.h"
#include "ui/StretchableImage.h"
#include "ui/SystemSmsOperate.h"
#include "ui/ThemeConfigManager.h"
#include "ui/ViewController.h"

namespace {

void setTextColor(QLabel *label, const QColor &color)
{
    label->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(color.name()));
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
    if (normal.isNull()) {
        button->setText(title);
        button->setTitleColor(QColor(60, 60, 60));
        button->setFillColor(QColor(236, 236, 236));
    }
}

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
    auto *background = new QLabel(this);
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
    m_labelName = rowparts::label(this, QStringLiteral("_labelName"), kNameFrame, 16, true, Qt::gray);
    m_labelTel = rowparts::label(this, QStringLiteral("_labelTel"), kTelFrame, 14, false, Qt::gray);
    m_labelHome = rowparts::label(this, QStringLiteral("_labelHome"), kHomeFrame, 12, false, Qt::gray);
    m_labelHome->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labelTime
        = rowparts::label(this, QStringLiteral("_labelTime"), kTimeFrame, 13, false, Qt::gray);
    m_labelTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_headerLabel
        = rowparts::label(this, QStringLiteral("_headerLabel"), { 0, 3, 40, 23 }, 15, false, Qt::gray);
    m_headerLabel->setProperty("tag", kCountTag);
    m_headerLabel->hide();
    m_imgCallDir = new QLabel(this);
    m_imgCallDir->setObjectName(QStringLiteral("_imgCallDir"));
    m_imgCallDir->setGeometry(kCallDirFrame);
    m_imgCallDir->setScaledContents(true);
    m_dirImage = QStringLiteral("dial_call_rec_callout.png");
    m_imgCallDir->setPixmap(Image::imageNamed(m_dirImage));

    auto *divide = new QLabel(this);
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
    arrow.setDevicePixelRatio(2);
    m_btnFriend->setImages(arrow, arrow);
    QPixmap hl(47, 44);
    hl.fill(ThemeConfigManager::sharedInstance()->themeColor(
        QStringLiteral("dial_callrec_cellbgc"), QColor(227, 222, 215)));
    m_btnFriend->setBackgroundImages(QPixmap(), hl, true);
    connect(m_btnFriend, &ImageButton::clicked, this, [this] { emit rightButtonClicked(this); });
}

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
        const QString known = list->getNameByPhoneNumber(look.callNum);
        if (known == look.callNum && record.name == known) {
            look.name = record.phone;
            lone = true;
        } else {
            look.name = known != look.callNum ? known : record.name;
        }
    } else {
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
    look.missed = isIncoming(record.callType) && record.seconds == 0;
    look.dirImage = !isIncoming(record.callType) ? QStringLiteral("dial_call_rec_callout.png")
        : look.missed                            ? QStringLiteral("dial_call_rec_misscall.png")
                                                 : QStringLiteral("dial_call_rec_callin.png");
    return look;
}

QRect CallRecCell::countFrame(const QRect &nameFrame, const QString &name)
{
    const int textWidth = QFontMetrics(systemFont(16, true))
                              .boundingRect(QRect(0, 0, kRowWidth, kRowHeight), Qt::TextWordWrap, name)
                              .width();
    const int x = textWidth <= nameFrame.width() ? nameFrame.x() + textWidth + 12
                                                 : nameFrame.x() + nameFrame.width() + 3;
    return { x, nameFrame.y(), 40, nameFrame.height() };
}

void CallRecCell::initCallRecData(const CallRecord &record)
{
    const Look look = lookOf(record);
    m_callNum = look.callNum;
    m_labelName->setText(look.name);
    m_labelName->setGeometry(look.nameFrame);
    // The number stays in its label (the record screen reads it) while the row shows only the name.
    m_labelTel->setText(record.phone);
    m_labelTel->setVisible(!look.tel.isEmpty());
    m_labelHome->setText(look.home);
    m_labelTime->setText(look.time);
    addGroupCountLabel(record.groupCount);
    m_dirImage = look.dirImage;
    m_imgCallDir->setPixmap(Image::imageNamed(m_dirImage));
    setTextColor(m_labelName, look.missed ? QColor(QRgb(kMissedRed)) : QColor(Qt::black));
}

void CallRecCell::addGroupCountLabel(int count)
{
    if (count < 2) {
        m_headerLabel->hide();
        return;
    }
    m_headerLabel->setText(QStringLiteral("(%1)").arg(count));
    m_headerLabel->setGeometry(countFrame(m_labelName->geometry(), m_labelName->text()));
    m_headerLabel->show();
}

// --- CallRecCellEx -------------------------------------------------------------------------------

CallRecCellEx::CallRecCellEx(QWidget *parent)
    : CallRecCell(2 * kRowHeight, parent)
{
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
    m_detail->show();
}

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

void CallRecCellEx::onCallRecClick()
{
    ViewController *dial = dialScreen();
    const auto &make = KeypadHooks::instance().makeCallRecViewController;
    if (!dial || !dial->navigationController())
        return;
    if (ViewController *screen = make(m_record, _labelTel()->text(), _labelName()->text()))
        dial->navigationController()->pushViewController(withBottomBarHidden(screen), true);
}

void CallRecCellEx::onShowContactInfoClick()
{
    ContactsList *list = ContactsList::current();
    if (const ContactInfoPtr contact = list ? list->getContactInfoByNumber(_callNum()) : nullptr) {
        ContactInfoView::pushContact(dialScreen(), contact, _labelName()->text());
        return;
    }
    if (const FriendInfoPtr friendInfo = FriendBL().getFriendByPhoneNum(_callNum()))
        ContactInfoView::pushFriend(dialScreen(), friendInfo, _labelName()->text(), QString());
}

void CallRecCellEx::onAddButtonClick()
{
    if (SystemContactOperate *editor = SystemContactOperate::getShareSystemContactOperate(dialScreen()))
        editor->addOneContact(_callNum());
}
