#include "dialer/DialController.h"

#include <QChildEvent>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>
#include <cstdlib>

#include "models/ContactInfo.h"
#include "contacts/ContactsList.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/DeviceHardwareInfo.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "contacts/SystemContactOperate.h"
#include "shell/TabBarController.h"
#include "shell/TabBarPanel.h"
#include "shell/VoxlAppDelegate.h"
#include "dialer/CallNumBL.h"
#include "dialer/CallRecCell.h"
#include "dialer/CallRecDB.h"
#include "dialer/DialRowDelegate.h"
#include "dialer/DialRowsModel.h"
#include "dialer/DialRowsView.h"
#include "dialer/KeypadController.h"
#include "dialer/KeypadView.h"
#include "dialer/SaveMoneyAnimaView.h"
#include "dialer/SystemCallLog.h"
#include "dialer/T9SearchManager.h"
#include "friends/FriendList.h"
#include "platform/Dispatch.h"
#include "platform/GuiThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/AspectImageView.h"
#include "ui/CustomPageControl.h"
#include "ui/Image.h"
#include "ui/QvProgressHUD.h"
#include "ui/SwitchButton.h"
#include "ui/ThemeConfigManager.h"

using CurrentInstanceSlots::Slot;

namespace {

// The setting a new registration sets: the next count of online friends is shown (unset is "0").
bool onlineFlagIsSet()
{
    return UserInfoManager::getOnlineFlag().toString() == QLatin1String("1");
}

QStringList bannerTexts()
{
    return {
        QStringLiteral("Voxlin采用最先进的语音编解码技术，通话质量超越传统电话3倍。"),
        QStringLiteral(
            "拒绝冰冷的文字聊天，拿起Voxlin和父母、三五好友随时随地语音群聊吧，让我们一起重拾那份温情。"),
        QStringLiteral("Voxlin实现好友间免费通话，非好友间便捷通讯，替换系统拨号器首选！"),
        QStringLiteral(
            "您和您的朋友都使用Voxlin，同时在线可尽情享受免费不限时的高清通话。好友自动匹配，无需添加。"),
        QStringLiteral(
            "Voxlin使用T9搜索技术，您只需要在拨号键盘上输入姓名全拼、简拼、中间字拼音、号码、公司名称等，"
            "就能在众多联系人中秒搜到TA。"),
        QStringLiteral(
            "Voxlin支持主题换肤，键盘背景自由设置，不一样的电话界面，耳目一新的时尚键盘，想怎么换就怎么换！"),
        QStringLiteral("拨号时就像在弹奏《致爱丽丝》钢琴曲！还有《欢乐颂》、《梦中的婚礼》、《卡农》、《雨的"
                       "印记》等神曲……，"
                       "告别单调乏味的按键音。"),
    };
}

constexpr int kLengthFlagMs = 1000;

bool addressBookLoaded()
{
    const ContactsList *list = ContactsList::current();
    return list && list->isLoadAllDone();
}

TabBarController *tabBarController(const QWidget *from)
{
    for (QWidget *w = from->parentWidget(); w; w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<TabBarController *>(w))
            return tabs;
    }
    return nullptr;
}

void postKeypadVisibility(bool hide)
{
    const QVariantMap flags { { QStringLiteral("visbleflag"), hide }, { QStringLiteral("aniflag"), true } };
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfHideKeypadView002"), flags);
}

QEvent::Type buildTipsEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

QStringList DialController::firstPictureNames()
{
    return { QStringLiteral("public_nav_add_n.png"), QStringLiteral("public_nav_add_h.png"),
        QStringLiteral("public_pulldown_triangle.png"), QStringLiteral("public_cell_bg_h46.png"),
        QStringLiteral("dial_call_rec_list_divide.png"), QStringLiteral("button_call_record_accessview.png") };
}

DialController::DialController()
    : ViewController(QStringLiteral("DialController"))
{
    setObjectName(QStringLiteral("DialController"));
    setFocusPolicy(Qt::StrongFocus);
    // Its background is painted here, not by a style sheet: a style sheet on the screen would have its
    // whole tree polished again when the tab's stack takes it, in the hand-over before the first frame.
    CurrentInstanceSlots::set(Slot::DialController, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The number bar is laid into the navigation bar: the screen's title view, as wide as the bar, over
    // the bar's own picture. The bar shows it while this screen is on top of its stack and hides it
    // under a pushed screen, which has its own title.
    m_topView = new TopUIView(this);
    m_topView->setFixedHeight(44);
    m_topView->resize(320, 44);
    m_topView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    navigationItem().titleView = m_topView.data();
    auto *top = new QHBoxLayout(m_topView);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_numberLabel = new QLabel(m_topView);
    m_numberLabel->setObjectName(QStringLiteral("_btnShowNum"));
    m_numberLabel->setAlignment(Qt::AlignCenter);
    // The button's frame is the bar's height less 5 points.
    m_numberLabel->setFixedHeight(39);
    m_numberLabel->setMinimumWidth(0);
    m_numberLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_numberLabel->installEventFilter(this);
    m_btnTitle = new QPushButton(QStringLiteral("通话记录"));
    m_btnTitle->setObjectName(QStringLiteral("_btnTitle"));
    m_btnTitle->setFlat(true);
    m_btnTitle->setFocusPolicy(Qt::NoFocus);
    m_btnArrow = new QPushButton;
    m_btnArrow->setObjectName(QStringLiteral("_btnArrow"));
    m_btnArrow->setFlat(true);
    m_btnArrow->setFocusPolicy(Qt::NoFocus);
    m_btnArrow->setFixedSize(18, 18);
    m_btnArrow->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    setBtnShowNumColor();
    layoutTitleArrow();
    connect(m_btnTitle, &QPushButton::clicked, this, &DialController::onRecentCallButtonClick);
    connect(m_btnArrow, &QPushButton::clicked, this, &DialController::onRecentCallButtonClick);
    // The centred title and its arrow, or the number across the bar.
    m_titleBox = new QWidget(m_topView);
    m_titleBox->setObjectName(QStringLiteral("titleBox"));
    auto *title = new QHBoxLayout(m_titleBox);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(0);
    title->addStretch(1);
    title->addWidget(m_btnTitle);
    title->addWidget(m_btnArrow);
    title->addStretch(1);
    top->addWidget(m_titleBox, 1);
    top->addWidget(m_numberLabel, 1);
    m_numberLabel->hide();
    m_btnAddNum = new QPushButton(m_topView);
    m_btnAddNum->setObjectName(QStringLiteral("_btnAddNum"));
    m_btnAddNum->setFlat(true);
    m_btnAddNum->setFocusPolicy(Qt::NoFocus);
    m_btnAddNum->setFixedSize(44, 44);
    m_btnAddNum->setToolTip(QStringLiteral("添加到通讯录"));
    {
        QIcon add(Image::imageNamed(QStringLiteral("public_nav_add_n.png")));
        add.addPixmap(Image::imageNamed(QStringLiteral("public_nav_add_h.png")), QIcon::Active);
        m_btnAddNum->setIcon(add);
        m_btnAddNum->setIconSize(QSize(24, 24));
    }
    m_btnAddNum->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_btnAddNum, &QPushButton::clicked, this, &DialController::onAddButtonClick);
    top->addWidget(m_btnAddNum);
    m_btnAddNum->hide();
    m_btnIpConfig = new SwitchButton(m_topView);
    m_btnIpConfig->setObjectName(QStringLiteral("_btnIpConfig"));
    m_btnIpConfig->setFocusPolicy(Qt::NoFocus);
    m_btnIpConfig->setToolTip(QStringLiteral("IP拨号"));
    connect(m_btnIpConfig, &SwitchButton::clicked, this, &DialController::onConfigIpButtonClick);
    top->addWidget(m_btnIpConfig, 0, Qt::AlignVCenter);
    setBtnIpConfig();
    m_topView->setTopViewDelegate(this);

    // The seven feature tips, shown while the list is empty. Their banner is built after the screen's
    // first paint (or when first reached): its pages' texts took 20 ms of the sign-in's hand-over.
    m_tips = new QWidget(this);
    m_tips->setObjectName(QStringLiteral("t9Tips"));
    QCoreApplication::postEvent(this, new QEvent(buildTipsEvent()), Qt::LowEventPriority);
    // The banner takes what room the keypad leaves: it never pushes the keypad down (under the tab bar)
    // nor makes the screen jump when the typed number matches nothing and it takes the list's place.
    m_tips->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(m_tips, 1);

    m_table = new DialRowsView(this);
    m_table->setObjectName(QStringLiteral("_tableView"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_model = new DialRowsModel(this);
    m_delegate = new DialRowDelegate(m_model, m_table);
    m_table->setItemDelegate(m_delegate);
    m_table->setModel(m_model);
    m_table->viewport()->installEventFilter(this);
    connect(
        m_table->verticalScrollBar(), &QScrollBar::sliderPressed, this, &DialController::hideKeypadByGesture);
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, &DialController::hideDeleteButton);
    layout->addWidget(m_table, 1);

    m_keypad = new KeypadView(this);
    layout->addWidget(m_keypad);
    m_numberBar = new TelephoneNumberAttributionView(this);
    m_numberBar->setFixedHeight(TabBarPanel::kHeight);
    // Over the tab strip, a press between the bar's buttons is no tap on a tab.
    m_numberBar->setAttribute(Qt::WA_NoMousePropagation);
    m_numberBar->hide();
    layout->addWidget(m_numberBar);

    connect(m_keypad, &KeypadView::keyTapped, this, &DialController::keyTapAction);
    connect(m_keypad, &KeypadView::keyLongPressed, this, &DialController::keyLongPressAction);
    connect(m_numberBar, &TelephoneNumberAttributionView::deleteClicked, this, &DialController::doDele);
    connect(
        m_numberBar, &TelephoneNumberAttributionView::deleteLongPressed, this, &DialController::deleLongTap);
    connect(m_numberBar, &TelephoneNumberAttributionView::dialClicked, this, &DialController::doDial);
    connect(
        m_numberBar, &TelephoneNumberAttributionView::hideClicked, this, [] { postKeypadVisibility(true); });

    auto *center = platform::NotificationCenter::defaultCenter();
    center->addObserver(this, QStringLiteral("nfHideKeypadView002"),
        [this](const platform::Notification &n) { showKeyPadView(n.object.toMap()); });
    center->addObserver(this, QStringLiteral("nfThemePackChange004"), [this](const platform::Notification &) {
        setBtnShowNumColor();
        m_keypad->onThemePackChange();
        m_delegate->themeChanged();
        reloadTable();
    });
    center->addObserver(this, QStringLiteral("nfPlaySaveMoneyAnimationForDialController"),
        [this](const platform::Notification &n) {
            const QVariantMap info = n.object.toMap();
            playAnimations(
                info.value(QStringLiteral("time")).toInt(), info.value(QStringLiteral("money")).toDouble());
        });
    center->addObserver(this, QStringLiteral("nfShowOnlineFriends"),
        [this](const platform::Notification &) { showFriendsOnlineAlertView(); });
    center->addObserver(this, QStringLiteral("nfRefreashSearchResult"),
        [this](const platform::Notification &) { refreshSearchResult(); });

    // The screen outlives sign-ins: the history, the typed number and the rows are the account's, so
    // they go when its session ends and the next account's history is read once its database is in place.
    UserSession::instance().addHolder(this, [this] { dropAccount(); }, [this] { loadAccount(); });

    // Names resolve against the address book: the book asks for a reload again when its load ends.
    updateCallRecord();
}

void DialController::dropAccount()
{
    // A press held across the end would open its menu or sheet over the login form.
    m_numberHold.cancel();
    m_rowHold.cancel();
    hideMenu();
    m_expandedRow = -1;
    m_phoneNum.clear();
    m_lastCallNumber.clear();
    clearNumberInputBox();
    applyCallRecords({});
    // The keypad the account put away is its own choice: the next account starts with it up, and the
    // tab's icon with it, as a first sign-in does.
    if (!m_keypadVisible && m_keypad) {
        setKeypadVisible(true);
        if (TabBarController *tabs = tabBarController(this); tabs && tabs->tabBarPanel())
            tabs->tabBarPanel()->ModifyFirstTab(
                QStringLiteral("public_tabbar_icon_1_n.png"), QStringLiteral("public_tabbar_icon_down_1_h.png"));
    }
}

void DialController::loadAccount()
{
    updateCallRecord();
    // The account's own keypad background (the pad is rebuilt on the sign-in's theme notice as well).
    onKeypadBgChange();
    setBtnIpConfig();
}

void DialController::buildTips()
{
    if (m_zuScroller)
        return;
    QStringList pictures;
    for (int i = 1; i <= 7; ++i)
        pictures.append(QStringLiteral("public_t9pic_%1_new").arg(i));
    m_zuScroller
        = new ZuScrollerView(QRect((320 - 284) / 2, 38, 284, 360), pictures, bannerTexts(), true, m_tips);
    m_zuScroller->setDelegate(this);
    m_zuScroller->setAutoPlay(m_keypadVisible);
    followBannerSwipes(m_zuScroller);
    m_pulldownImgView = new QLabel(m_tips);
    m_pulldownImgView->setObjectName(QStringLiteral("_pulldownImgView"));
    m_pulldownImgView->setGeometry(151, 160, 9, 6);
    m_pulldownImgView->setPixmap(Image::builtinImageNamed(QStringLiteral("public_t9pullDown")));
    m_pulldownImgView->setScaledContents(true);
    m_pulldownImgView->installEventFilter(this);
    m_pageview = new CustomPageControl(m_tips);
    m_pageview->adjustSize();
    m_pageview->move(QPoint(m_pulldownImgView->geometry().center().x() - 17 - m_pageview->width() / 2,
        m_pulldownImgView->geometry().center().y() - 8 - m_pageview->height() / 2));
    m_pulldownImgView->raise();
    for (QWidget *w : m_tips->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->show();
}

CustomPageControl *DialController::pageview()
{
    buildTips();
    return m_pageview;
}

void DialController::customEvent(QEvent *event)
{
    if (event->type() == buildTipsEvent())
        buildTips();
    else
        ViewController::customEvent(event);
}

DialController::~DialController()
{
    // Prompts still up outlive the screen: they must not answer to it.
    for (const QPointer<AlertView> &alert : std::as_const(m_alerts)) {
        if (alert)
            alert->setDelegate(nullptr);
    }
    if (m_registrationAlert)
        m_registrationAlert->setDelegate(nullptr);
    platform::NotificationCenter::defaultCenter()->removeObserver(this);
    CurrentInstanceSlots::clear(Slot::DialController, this);
    // The number bar lives in the navigation bar, which may outlast the screen; its menu answers to us.
    delete m_topView.data();
    // So may the tab strip that holds the keypad's bar.
    if (m_numberBar && m_numberBar->parentWidget() != this)
        delete m_numberBar.data();
}

DialController *DialController::current()
{
    return CurrentInstanceSlots::current<DialController>(Slot::DialController);
}

// --- keypad --------------------------------------------------------------------------------------

void DialController::keyTapAction(int tag)
{
    KeypadHooks::instance().playKeyTone(tag);
    QString number = getPhoneNumber();
    if (tag <= 11 && number.size() >= kMaxTappedLength)
        return;
    number += KeypadView::characterForTag(tag);
    // Written only when it changes: a write per key was a settings merge per keystroke.
    if (UserInfoManager *settings = UserInfoManager::sharedInstance(); settings->getDeleteKeyContinuousCount() != 0)
        settings->setDeleteKeyContinuousCount(0);
    m_keypad->setPhoneNumber(number);
    dialNumberChange(number);
    updateNumberBar();
}

void DialController::keyLongPressAction(int tag)
{
    if (tag >= 0 && tag <= 8) {
        if (KeypadController::sharedInstance()->oneKeyDial(QString::number(tag + 1)))
            clearNumberInputBox();
        return;
    }
    static const char *const kHeldCharacters[] = { ",", "+", "#" };
    if (tag < 9 || tag > 11)
        return;
    const QString number = getPhoneNumber() + QLatin1String(kHeldCharacters[tag - 9]);
    m_keypad->setPhoneNumber(number);
    dialNumberChange(number);
    updateNumberBar();
}

void DialController::doDele()
{
    UserInfoManager *settings = UserInfoManager::sharedInstance();
    int count = settings->getDeleteKeyContinuousCount();
    if (count < 4) {
        ++count;
    } else {
        count = 0;
        QvProgressHUD::shareInstance()->showTextInView(
            window(), QStringLiteral("长按删除按钮可以清空号码"), kDeleteNoticeMs);
    }
    settings->setDeleteKeyContinuousCount(count);
    onBackClick();
}

void DialController::deleLongTap()
{
    if (getPhoneNumber().isEmpty())
        return;
    clearNumberInputBox();
    KeypadHooks::instance().restartKeyToneMelody();
}

void DialController::onBackClick()
{
    QString number = getPhoneNumber();
    if (!number.isEmpty())
        number.chop(1);
    m_keypad->setPhoneNumber(number);
    dialNumberChange(number);
    updateNumberBar();
}

void DialController::clearNumberInputBox()
{
    m_keypad->setPhoneNumber(QString());
    onBackClick();
}

void DialController::doDial()
{
    const QString number = getPhoneNumber();
    if (number.isEmpty())
        return;
    callNumber(number);
    clearNumberInputBox();
}

QString DialController::getPhoneNumber() const
{
    return m_keypad->phoneNumber();
}

void DialController::showKeyPadView(const QVariantMap &info)
{
    setKeypadVisible(!info.value(QStringLiteral("visbleflag")).toBool());
}

void DialController::onAddButtonClick()
{
    const QString number = m_shownNumber;
    if (number.isEmpty())
        return;
    if (SystemContactOperate *editor = SystemContactOperate::getShareSystemContactOperate(this))
        editor->addOneContact(number);
}

void DialController::hideEvent(QHideEvent *event)
{
    ViewController::hideEvent(event);
    updateNumberBar();
}

void DialController::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), QColor(0xf4, 0xf4, 0xf4));
}

void DialController::showEvent(QShowEvent *event)
{
    ViewController::showEvent(event);
    updateNumberBar();
    // The tab is built at start-up: its guide waits until the screen is on show and the tabs have their
    // size, then shows once ever.
    QPointer<DialController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->showDialGuide();
    });
}

void DialController::showDialGuide()
{
    VoxlAppDelegate *app = VoxlAppDelegate::sharedInstance();
    if (TabBarController *tabs = app ? app->tabBarController() : nullptr)
        tabs->showUserGuideViewByBgImageName(QStringLiteral("dial_user_guide_1@2x.png"),
            QStringLiteral("DIALCONTROLLER_NEEDSHOWUSERGUIDEVIEW"), false);
}

void DialController::showFriendsOnlineAlertView()
{
    if (!onlineFlagIsSet()) {
        showDialGuide();
        return;
    }
    QPointer<DialController> self(this);
    platform::dispatch_global_async([self] {
        // Off the GUI thread: the roster's online list waits, bounded, for the roster to be complete.
        const QList<FriendInfoPtr> online = FriendList::sharedInstance()->allFriendListOnlineArray();
        platform::dispatch_main_async([self, online] {
            if (self)
                self->showOnlineFriends(online);
        });
    });
}

void DialController::showOnlineFriends(const QList<FriendInfoPtr> &online)
{
    // The roster's fetch and the contact upload each post the notice: the first card clears the flag,
    // so a second count arriving after it shows nothing.
    if (online.isEmpty() || !onlineFlagIsSet())
        return;
    QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("正在加载在线好友..."));
    VoxlAppDelegate *app = VoxlAppDelegate::sharedInstance();
    TabBarController *tabs = app ? app->tabBarController() : nullptr;
    const QString count = QString::number(online.size());
    DialScreenHooks::instance().showOnlineFriends(tabs ? static_cast<QWidget *>(tabs) : window(),
        QStringLiteral("Voxlin提示您"),
        QStringLiteral("你有%1位好友在线，赶紧给他们打个Voxlin，体验下立体声电话").arg(count),
        int(count.size()), online);
    UserInfoManager::setOnlineFlag(QStringLiteral("0"));
}

void DialController::setKeypadVisible(bool visible)
{
    m_keypadVisible = visible;
    if (m_zuScroller) {
        m_zuScroller->setAutoPlay(visible);
        m_zuScroller->switchFocusImageItems();
    }
    m_keypad->setVisible(visible);
    showTelephoneNumAttribution(visible && !getPhoneNumber().isEmpty());
}

void DialController::showTelephoneNumAttribution(bool visible)
{
    if (TabBarController *tabs = tabBarController(this))
        tabs->setTabBarPreFrame();
    setDialPreFrame();
    if (visible)
        updateNumberBar();
    else
        m_numberBar->hide();
}

void DialController::updateNumberBar()
{
    if (!m_numberBar)
        return;
    TabBarController *tabs = tabBarController(this);
    TabBarPanel *strip = tabs ? tabs->tabBarPanel() : nullptr;
    if (strip && m_numberBar->parentWidget() != strip) {
        // Out of this screen's layout: the list keeps the room the bar took above the keypad.
        m_numberBar->setParent(strip);
        strip->installEventFilter(this);
    }
    const bool onStrip = strip && m_numberBar->parentWidget() == strip;
    const bool wanted = m_keypadVisible && !getPhoneNumber().isEmpty();
    // Over the strip the bar belongs to this screen's tab: another tab or a pushed screen has the strip.
    if (onStrip) {
        m_numberBar->setGeometry(strip->rect());
        m_numberBar->setVisible(wanted && isVisible());
        m_numberBar->raise();
    } else {
        m_numberBar->setVisible(wanted);
    }
}

void DialController::setDialPreFrame()
{
    // The list and the keypad go back to the places the screen's layout gives them.
    if (layout())
        layout()->activate();
}

void DialController::hideKeypadByGesture()
{
    if (m_keypadVisible)
        postKeypadVisibility(true);
}

void DialController::ZuScrollerViewDidClicked(quint32)
{
    postKeypadVisibility(true);
}

void DialController::ZuScrollerViewScrollToPage(double offset)
{
    // Seven pages of 284 points after the padding page; the mark runs over 75 points.
    if (offset < 284 || offset > 1988)
        return;
    AspectImageView *mark = pageview()->pageHL();
    mark->move(int(offset / 1704 * 75), mark->y());
}

void DialController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    autoMaticShowIpDialConfigByDialNumber();
    if (m_zuScroller)
        m_zuScroller->reScrollToIndex(m_zuScroller->currentPageIndex());
}

void DialController::autoMaticShowIpDialConfigByDialNumber()
{
    const auto config = UserInfoManager::sharedInstance()->getIpConfig();
    m_btnIpConfig->setVisible(
        config && config->value(QStringLiteral("AUTOMATIC_IP_DIAL")).toString() == u"YES");
}

void DialController::setBtnIpConfig()
{
    const auto config = UserInfoManager::sharedInstance()->getIpConfig();
    const QVariant own = config ? config->value(QStringLiteral("IPNUM_Custom_UserIP")) : QVariant();
    m_btnIpConfig->setChecked(!own.isValid() || own.toString() == u"Yes");
}

void DialController::onConfigIpButtonClick()
{
    QVariantMap config = UserInfoManager::sharedInstance()->getIpConfig().value_or(QVariantMap());
    config.insert(QStringLiteral("IPNUM_Custom_UserIP"),
        m_btnIpConfig->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No"));
    UserInfoManager::sharedInstance()->setIpConfig(config);
    setBtnIpConfig();
}

void DialController::onKeypadBgChange()
{
    m_keypad->reloadBackground();
}

void DialController::onCopyAndPaste()
{
    m_topView->showCopyPasteMenu(m_topView->rect());
}

void DialController::myCopy()
{
    const QString number = getPhoneNumber();
    if (!number.isEmpty())
        QGuiApplication::clipboard()->setText(number);
}

bool DialController::isPureInt(const QString &text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void DialController::myPaste()
{
    const QString pasted = strip_number_punctuation(QGuiApplication::clipboard()->text());
    if (isPureInt(pasted))
        m_keypad->setPhoneNumber(pasted);
    const QString number = getPhoneNumber();
    if (number.isEmpty())
        return;
    dialNumberChange(number);
    updateNumberBar();
}

// --- number change and search --------------------------------------------------------------------

QString DialController::attributionText(const QString &number)
{
    if (number.size() < 3)
        return QStringLiteral("点击此处呼出");
    QString lookup = number;
    if (number.size() > 4 && number.startsWith(QLatin1String("0086")))
        lookup = number.mid(4);
    else if (number.size() > 3 && number.startsWith(QLatin1String("+86")))
        lookup = number.mid(3);
    return CallNumBL().phoneNumberAttributionTo(lookup).remove(u'-').remove(u' ');
}

void DialController::dialNumberChange(const QString &number)
{
    m_phoneNumberLengthIs0 = number.isEmpty();
    if (number.isEmpty()) {
        QPointer<DialController> self(this);
        QTimer::singleShot(kLengthFlagMs, this, [self] {
            if (self)
                self->m_phoneNumberLengthIs0 = false;
        });
    }
    m_shownNumber = number;
    fitShownNumber();
    // The title and its arrow while nothing is typed; the typed number otherwise.
    m_numberLabel->setVisible(!number.isEmpty());
    m_titleBox->setVisible(number.isEmpty());
    m_btnTitle->setVisible(number.isEmpty());
    m_btnArrow->setVisible(number.isEmpty());
    m_btnAddNum->setVisible(!number.isEmpty());
    const QString location = attributionText(number);
    KeypadController::setTelephoneNumAttribution(location.isEmpty() ? QStringLiteral("呼出") : location);
    // A typed key collapses the expanded row.
    m_expandedRow = -1;
    if (number == QLatin1String("1")) {
        m_bShowSearch = false;
        reloadTable();
        return;
    }
    m_lastSearchNumber = number;
    if (number.isEmpty())
        m_searchResult.clear();
    searchUnKnowNumber(number);
    if (!number.isEmpty()) {
        QList<T9SearchItemPtr> hits;
        T9SearchManager::sharedInstance()->getSearchResult(number, hits);
        // A first key lists most of a big book: no second copy of every hit.
        if (m_searchResult.isEmpty())
            m_searchResult = std::move(hits);
        else
            m_searchResult.append(hits);
    }
    // While the address book loads the history stays on screen.
    m_bShowSearch = !number.isEmpty() && addressBookLoaded();
    reloadTable();
}

void DialController::fitShownNumber()
{
    // The number's font shrinks to fit the bar, down to its smallest size; a number still too long
    // keeps its last digits, the ones being typed.
    const int width = m_numberLabel->contentsRect().width();
    QFont font = m_numberLabel->font();
    int size = kNumberFontPx;
    for (; size > kNumberMinFontPx; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(m_shownNumber) <= width)
            break;
    }
    font.setPixelSize(size);
    m_numberLabel->setFont(font);
    m_numberLabel->setText(QFontMetrics(font).elidedText(m_shownNumber, Qt::ElideLeft, width));
}

void DialController::searchUnKnowNumber(const QString &number)
{
    if (number.isEmpty())
        return;
    m_searchResult.clear();
    T9SearchManager *t9 = T9SearchManager::sharedInstance();
    for (const CallRecord &record : m_model->history()) {
        if (!record.phone.contains(number) || t9->isPhoneNumberExistInT9(record.phone))
            continue;
        auto item = std::make_shared<T9SearchItem>();
        item->setRecordId(record.groupID);
        item->setT9RecordId(-1);
        item->setMatchMode(4);
        item->setPhoneNumber(record.phone);
        item->setName(record.phone);
        m_searchResult.append(item);
    }
}

void DialController::prepareFirstKeys()
{
    if (m_firstKeysPrepared)
        return;
    m_firstKeysPrepared = true;
    // Behind the index's build on its queue, which ends by searching every one-key query: the draws
    // below then search nothing anew.
    QPointer<DialController> self(this);
    T9SearchManager::sharedInstance()->t9Queue().async([self] {
        platform::dispatch_main_async([self] {
            // "-" draws the number bar; each digit, its key's first rows.
            if (self)
                self->drawFirstKeyRows(QStringLiteral("-23456789"));
            KeypadHooks::instance().prepareKeyTone();
        });
    });
}

void DialController::drawFirstKeyRows(QString digits)
{
    // The search's state belongs to the typed number while there is one.
    if (digits.isEmpty() || !getPhoneNumber().isEmpty() || !addressBookLoaded())
        return;
    const QString key = digits.left(1);
    const int width = qMax(1, m_table->viewport()->width());
    QImage canvas(width, kRowHeight, QImage::Format_RGB32);
    if (key == u"-") {
        // The bar is first shown by the first key: its style and pictures are set up here.
        if (m_numberBar) {
            m_numberBar->ensurePolished();
            m_numberBar->render(&canvas);
        }
        // So are the typed number and its add button in the top bar, which the first key shows in
        // place of the title: their styles, the button's picture at its size, and the number's font
        // with its digits drawn once.
        m_btnAddNum->ensurePolished();
        m_btnAddNum->render(&canvas);
        m_numberLabel->ensurePolished();
        QFont font = m_numberLabel->font();
        font.setPixelSize(kNumberFontPx);
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.drawText(canvas.rect(), Qt::AlignCenter, QStringLiteral("0123456789*#+,"));
    } else {
        QList<T9SearchItemPtr> hits;
        T9SearchManager::sharedInstance()->getSearchResult(key, hits);
        hits.resize(qMin<qsizetype>(hits.size(), kFirstKeyRows));
        DialRowsModel model;
        model.reload(true, hits, key, -1);
        DialRowDelegate delegate(&model, m_table);
        QPainter painter(&canvas);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, kRowHeight);
        for (int row = 0; row < model.rowCount(); ++row)
            delegate.paint(&painter, option, model.index(row));
    }
    // One key per turn, behind what the user does meanwhile.
    QPointer<DialController> self(this);
    QTimer::singleShot(0, this, [self, rest = digits.mid(1)] {
        if (self)
            self->drawFirstKeyRows(rest);
    });
}

void DialController::refreshSearchResult()
{
    QList<T9SearchItemPtr> hits;
    if (!m_lastSearchNumber.isEmpty())
        T9SearchManager::sharedInstance()->getSearchResult(m_lastSearchNumber, hits);
    m_searchResult = hits;
    // The contacts' own reload follows this notification; until then the list shows the hits it holds.
}

void DialController::deleteSearchItemByRecId(int recId)
{
    m_searchResult.removeIf([recId](const T9SearchItemPtr &item) { return item->recordId() == recId; });
    reloadTable();
}

// --- history -------------------------------------------------------------------------------------

void DialController::updateCallRecord()
{
    VOXLIN_ASSERT_GUI_THREAD();
    std::vector<CallRecord> records;
    CallRecDB().getAllCallRecords(records);
    applyCallRecords(std::move(records));
}

void DialController::updateCallRecordAsync()
{
    // A read of an account whose session ends meanwhile is not shown in the next one.
    const quint64 session = UserSession::instance().generation();
    std::vector<CallRecord> records;
    CallRecDB().getAllCallRecords(records);
    // The list is only ever replaced on the GUI thread, between two reloads of the table.
    QPointer<DialController> self(this);
    platform::dispatch_main_async([self, session, records = std::move(records)]() mutable {
        if (self && UserSession::instance().generation() == session)
            self->applyCallRecords(std::move(records));
    });
}

void DialController::applyCallRecords(std::vector<CallRecord> records)
{
    // Every key asks of each number in the history that holds it whether the book has it (a search of
    // the whole book each): asked here, off the keys.
    QStringList numbers;
    numbers.reserve(qsizetype(records.size()));
    for (const CallRecord &record : records)
        numbers.append(record.phone);
    numbers.removeDuplicates();
    T9SearchManager::sharedInstance()->warmNumbersSoon(numbers);
    m_model->setHistory(std::move(records));
    m_expandedRow = -1;
    reloadTable();
}

CallRecord DialController::historyRow(int row) const
{
    return m_model->historyRow(row);
}

T9SearchItemWrapper DialController::searchRowModel(int row) const
{
    if (row < 0 || row >= m_searchResult.size()) {
        MyLog::sharedInstance()->printLogMsg(
            QStringLiteral("search row %1 past the end of %2 results").arg(row).arg(m_searchResult.size()));
        return {};
    }
    return dialrows::hitRow(m_searchResult[row], m_lastSearchNumber);
}

// --- rows ----------------------------------------------------------------------------------------

int DialController::rowCount() const
{
    return m_bShowSearch ? int(m_searchResult.size()) : int(m_model->history().size());
}

bool DialController::tipsVisible() const
{
    return !m_tips->isHidden();
}

void DialController::reloadTable()
{
    const int count = rowCount();
    // A list hidden for want of rows is shown before the reset: shown after it, it was laid out with the
    // thousands of rows a first key brings, and then again.
    if (count >= 1) {
        m_tips->setVisible(false);
        m_table->setVisible(true);
    }
    // The reset lets the old expanded cell go once its own click (which may have asked for this reload)
    // has returned.
    m_model->reload(m_bShowSearch, m_searchResult, m_lastSearchNumber, m_expandedRow);
    m_table->setTallRow(m_expandedRow, count);
    hideDeleteButton();
    m_pressedRow = -1;
    m_rowHold.cancel();
    if (count < 1) {
        m_table->setVisible(false);
        m_tips->setVisible(true);
    }
    // Laid out now rather than on the view's own timer: the rows are then painted with the key that
    // asked for them, in one pass, not in a second one after it.
    m_table->doItemsLayout();
    if (m_expandedRow < 0 || m_expandedRow >= count)
        return;
    QWidget *view = nullptr;
    if (m_bShowSearch) {
        auto *cell = new FastDialCellEx(FastDialCellEx::kReuseIdentifier);
        cell->initFastSearchData(searchRowModel(m_expandedRow));
        cell->setRecid(m_searchResult[m_expandedRow]->recordId());
        cell->setClickDelegate(this);
        view = cell;
    } else {
        auto *cell = new CallRecCellEx;
        cell->initCallRecData(historyRow(m_expandedRow));
        connect(cell, &CallRecCell::rightButtonClicked, this,
            [this](CallRecCell *c) { toggleExpanded(rowAt(c)); });
        view = cell;
    }
    view->setFixedHeight(kExpandedRowHeight);
    view->installEventFilter(this);
    m_expandedView = view;
    m_table->setIndexWidget(m_model->index(m_expandedRow), view);
}

QWidget *DialController::rowView(int row) const
{
    return row >= 0 && row == m_expandedRow ? m_expandedView.data() : nullptr;
}

QRect DialController::rightButtonRect(int row) const
{
    return m_delegate->rightButtonRect(row, m_table->viewport()->width());
}

QRect DialController::rowRect(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    m_table->doItemsLayout();
    return m_table->visualRect(m_model->index(row));
}

QString DialController::rowNumber(int row) const
{
    QWidget *view = rowView(row);
    if (auto *cell = qobject_cast<CallRecCell *>(view))
        return cell->_callNum();
    if (auto *cell = qobject_cast<FastDialCell *>(view))
        return cell->_callNum();
    return m_model->rowNumber(row);
}

int DialController::rowAt(QWidget *child) const
{
    return child && child == m_expandedView ? m_expandedRow : -1;
}

void DialController::callRow(int row)
{
    const QString number = rowNumber(row);
    m_lastCallNumber = number;
    if (!number.isEmpty())
        callFromRow(number);
}

void DialController::callFromRow(const QString &number)
{
    if (network_flag_status() == 0) {
        KeypadController::systemCall(number);
        return;
    }
    const auto &registered = KeypadHooks::instance().isUserRegistered;
    if (registered && !registered()) {
        if (m_registrationAlert)
            m_registrationAlert->hide();
        ZuAlertView *alert = ZuAlertView::createWithRetryButton(QvProgressHUD::promptTitle(),
            QStringLiteral("网络连接异常，请检查您的网络或者重启软件"), QStringLiteral("取消"),
            QStringLiteral("手机呼出"), QString());
        alert->setDelegate(this);
        alert->setProperty("tag", kRegistrationAlertTag);
        m_registrationAlert = alert;
        alert->show();
        return;
    }
    callNumber(number);
}

void DialController::hideZuAlertViewIsChecked(ZuAlertView *, bool, int isSure)
{
    if (isSure == 1 && !m_lastCallNumber.isEmpty())
        KeypadController::systemCall(m_lastCallNumber);
}

void DialController::ZuAlertViewRetry()
{
    if (!m_lastCallNumber.isEmpty())
        callFromRow(m_lastCallNumber);
}

void DialController::callNumber(const QString &number)
{
    if (network_flag_status() == 0) {
        KeypadController::systemCall(number);
        return;
    }
    KeypadController::sharedInstance()->startCall(number);
    platform::UserDefaults::standard()->setValue(
        QStringLiteral("CURRENTDIALVIEW"), QStringLiteral("DialController"));
    platform::UserDefaults::standard()->synchronize();
}

void DialController::tableCellRightButtonClicked(FastDialCell *cell)
{
    toggleExpanded(rowAt(cell));
}

void DialController::toggleExpanded(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    if (row == m_expandedRow) {
        m_expandedRow = -1;
    } else {
        m_expandedRow = row;
        // The expanded strip of a lower row would sit under the keypad.
        if (row > 1 && m_keypadVisible)
            postKeypadVisibility(true);
    }
    const int expanded = m_expandedRow;
    reloadTable();
    if (expanded >= 0)
        m_table->scrollTo(m_model->index(expanded));
}

void DialController::followBannerSwipes(QWidget *widget)
{
    // The banner's pages and pictures come and go: each new child is followed as it is added.
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool DialController::bannerMouseEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            followBannerSwipes(child);
        break;
    case QEvent::MouseButtonPress:
        // A press a picture ignored reaches its parents too: the first one seen counts.
        if (!m_bannerPress)
            m_bannerPress = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        break;
    case QEvent::MouseButtonRelease:
        if (m_bannerPress) {
            const QPoint moved
                = static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - *m_bannerPress;
            m_bannerPress.reset();
            if (std::abs(moved.y()) >= kBannerSwipePx && std::abs(moved.y()) > std::abs(moved.x()))
                hideKeypadByGesture();
        }
        break;
    default:
        break;
    }
    return false;
}

bool DialController::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool bannerEvent = type == QEvent::ChildAdded || type == QEvent::MouseButtonPress
        || type == QEvent::MouseButtonRelease;
    // The ancestor walk only for the few kinds the banner answers: every event of the list, the strip
    // and the banner's pictures passes here.
    if (bannerEvent && m_zuScroller && watched->isWidgetType()
        && (watched == m_zuScroller || m_zuScroller->isAncestorOf(static_cast<QWidget *>(watched))))
        return bannerMouseEvent(event);
    if (m_numberBar && watched == m_numberBar->parentWidget() && watched != this
        && event->type() == QEvent::Resize)
        m_numberBar->setGeometry(static_cast<QWidget *>(watched)->rect());
    if (watched == m_pulldownImgView) {
        if (event->type() == QEvent::MouseButtonRelease)
            hideKeypadByGesture();
        return false;
    }
    if (m_table && watched == m_table->viewport() && event->type() == QEvent::Wheel) {
        hideKeypadByGesture();
        return false;
    }
    if (m_table && watched == m_table->viewport() && event->type() == QEvent::Resize && m_deleteRow >= 0) {
        placeDeleteButton();
        return false;
    }
    if (watched == m_numberLabel) {
        if (event->type() == QEvent::Resize) {
            fitShownNumber();
        } else if (event->type() == QEvent::MouseButtonPress) {
            m_numberHeld = false;
            m_numberHold.start(kNumberHoldMs, [this] {
                m_numberHeld = true;
                onCopyAndPaste();
            });
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_numberHold.cancel();
            if (!m_numberHeld && !m_keypadVisible)
                postKeypadVisibility(false);
        }
        return false;
    }
    if (m_table && watched == m_table->viewport() && event->type() >= QEvent::MouseButtonPress
        && event->type() <= QEvent::MouseMove) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            const QModelIndex index = m_table->indexAt(at);
            if (!index.isValid()) {
                // A touch below the rows only hides a delete button that shows.
                if (m_deleteRow < 0)
                    return false;
                hideDeleteButton();
                return true;
            }
            m_pressedRow = index.row();
            m_pressedRowTop = m_table->visualRect(index).top();
        }
        if (m_pressedRow < 0)
            return false;
        const int row = m_pressedRow;
        const QRect frame(0, 0, m_table->viewport()->width(), m_model->heightOf(row));
        const bool taken = rowMouseEvent(row, frame, at - QPoint(0, m_pressedRowTop), event);
        if (event->type() == QEvent::MouseButtonRelease)
            m_pressedRow = -1;
        return taken;
    }
    auto *view = qobject_cast<QWidget *>(watched);
    const int row = view ? rowAt(view) : -1;
    if (row < 0 || event->type() < QEvent::MouseButtonPress || event->type() > QEvent::MouseMove)
        return ViewController::eventFilter(watched, event);
    return rowMouseEvent(row, view->rect(), static_cast<QMouseEvent *>(event)->position().toPoint(), event);
}

bool DialController::rowMouseEvent(int row, const QRect &rowFrame, const QPoint &inRow, QEvent *event)
{
    // The painted rows' right-hand button: it expands the row, as the cell's own button does.
    const bool painted = row != m_expandedRow;
    const QRect rightButton = painted ? m_delegate->rightButtonRect(row, rowFrame.width()) : QRect();
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // A touch on the list while a delete button shows only hides it.
        m_pressHidesDelete = m_deleteRow >= 0;
        if (m_pressHidesDelete) {
            hideDeleteButton();
            return true;
        }
        m_heldRow = -1;
        m_swiped = false;
        m_pressX = inRow.x();
        m_pressY = inRow.y();
        m_dragged = false;
        m_pressOnRightButton = rightButton.contains(inRow);
        m_rowHold.start(kRowHoldMs, [this, row] {
            m_heldRow = row;
            contactCellLongPress(row);
        });
        return true;
    }
    if (m_pressHidesDelete) {
        if (event->type() == QEvent::MouseButtonRelease)
            m_pressHidesDelete = false;
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        // A drag to the left across a third of the row uncovers its delete button.
        if (m_pressX - inRow.x() > rowFrame.width() / 3)
            m_swiped = true;
        // Dragging the list hides the keypad; the drag is no tap.
        if (!m_swiped && std::abs(inRow.y() - m_pressY) > kDragStartPx) {
            m_dragged = true;
            hideKeypadByGesture();
        }
        m_rowHold.cancel();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        m_rowHold.cancel();
        if (m_dragged) {
            m_dragged = false;
        } else if (m_swiped) {
            m_swiped = false;
            revealDeleteButton(row);
        } else if (m_heldRow == row) {
            m_heldRow = -1;
        } else if (m_pressOnRightButton && rightButton.contains(inRow)) {
            QTimer::singleShot(0, this, [this, row] { toggleExpanded(row); });
        } else if (rowFrame.contains(inRow) && inRow.y() < kRowHeight) {
            QTimer::singleShot(0, this, [this, row] { callRow(row); });
        }
        m_pressOnRightButton = false;
        return true;
    }
    return false;
}

// --- long press, deletion ------------------------------------------------------------------------

void DialController::contactCellLongPress(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    if (m_bShowSearch) {
        const T9SearchItemPtr &item = m_searchResult[row];
        m_phoneNum = item->phoneNumber();
        m_groupId = item->recordId();
    } else {
        const CallRecord record = historyRow(row);
        m_phoneNum = record.phone;
        m_groupId = record.groupID;
    }
    // A free call is offered to a friend while the network allows one.
    const QString kind = network_type_name();
    const bool freeCallPossible = !kind.isEmpty() && kind != QLatin1String("2g")
        && (kind != QLatin1String("3g") || UserInfoManager::sharedInstance()->getCallOf3GStatusSetting());
    QStringList entries { QStringLiteral("复制号码") };
    if (freeCallPossible && FriendList::sharedInstance()->getFriendExistsByPhoneNum(m_phoneNum))
        entries.append(QStringLiteral("Voxlin呼出"));
    entries.append(QStringLiteral("手机呼出"));
    if (!m_bShowSearch)
        entries.append(QStringLiteral("删除该条记录"));
    // One sheet at a time, however often the rows were rebuilt under the finger.
    if (m_sheet)
        m_sheet->dismissWithClickedButtonIndex(m_sheet->cancelButtonIndex());
    m_sheet = new ActionSheet(QString(), this, QStringLiteral("取消"), entries);
    m_sheet->showInView(window());
}

void DialController::actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex)
{
    QPushButton *button = sheet ? sheet->buttonAtIndex(buttonIndex) : nullptr;
    const QString entry = button ? button->text() : QString();
    if (entry == QStringLiteral("删除该条记录")) {
        deleteOneCallRec();
    } else if (entry == QStringLiteral("Voxlin呼出")) {
        if (!m_phoneNum.isEmpty() && m_phoneNum != QStringLiteral("未显示号码"))
            KeypadController::sharedInstance()->startCall(m_phoneNum);
    } else if (entry == QStringLiteral("手机呼出")) {
        if (!m_phoneNum.isEmpty())
            KeypadController::sharedInstance()->systemCalling(m_phoneNum);
    } else if (entry == QStringLiteral("复制号码")) {
        if (!m_phoneNum.isEmpty())
            QGuiApplication::clipboard()->setText(m_phoneNum);
    }
}

void DialController::revealDeleteButton(int row)
{
    // Only history groups are deleted by a swipe; the deletion waits for a tap on the button.
    if (m_bShowSearch || row < 0 || row >= int(m_model->history().size()))
        return;
    if (!m_deleteButton) {
        m_deleteButton = new QPushButton(QStringLiteral("删除"), m_table->viewport());
        m_deleteButton->setObjectName(QStringLiteral("deleteRowButton"));
        m_deleteButton->setFocusPolicy(Qt::NoFocus);
        m_deleteButton->setStyleSheet(QStringLiteral(
            "QPushButton { background: #e5322d; color: white; border: none; font-size: 16px; } "
            "QPushButton:pressed { background: #b72622; }"));
        connect(m_deleteButton, &QPushButton::clicked, this, [this] {
            const int swiped = m_deleteRow;
            hideDeleteButton();
            QTimer::singleShot(0, this, [this, swiped] { commitDeleteRow(swiped); });
        });
    }
    m_deleteRow = row;
    placeDeleteButton();
    m_deleteButton->show();
    m_deleteButton->raise();
}

void DialController::placeDeleteButton()
{
    // At the list's right edge, which moves when the scroll bar comes or goes while the button shows (the
    // keypad shown or put away changes how many rows fit).
    m_deleteButton->setGeometry(m_table->viewport()->width() - kDeleteButtonWidth, rowRect(m_deleteRow).top(),
        kDeleteButtonWidth, kRowHeight);
}

void DialController::hideDeleteButton()
{
    m_deleteRow = -1;
    if (m_deleteButton)
        m_deleteButton->hide();
}

void DialController::commitDeleteRow(int row)
{
    // Only history groups are deleted by a swipe.
    if (m_bShowSearch || row < 0 || row >= int(m_model->history().size()))
        return;
    CallRecDB().deleteCallRecord(m_model->history()[size_t(row)].groupID);
    m_model->removeHistoryRow(row);
    m_expandedRow = -1;
    reloadTable();
}

void DialController::showConfirmation(const QString &message, int tag)
{
    auto *alert = new AlertView(QString(), message, this, QStringLiteral("取消"), { QStringLiteral("确定") });
    alert->setProperty("tag", tag);
    m_alerts.removeAll(nullptr);
    m_alerts.append(alert);
    alert->show();
}

void DialController::deleteOneCallRec()
{
    showConfirmation(QStringLiteral("是否确定删除?"), kDeleteOneTag);
}

void DialController::deleteCallRecBtn()
{
    showConfirmation(QStringLiteral("是否确定删除所有通话记录?"), kDeleteAllTag);
}

void DialController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    if (buttonIndex != 1)
        return;
    const int tag = alert->property("tag").toInt();
    if (tag == kDeleteOneTag) {
        CallRecDB().deleteCallRecord(m_groupId);
        updateCallRecord();
    } else if (tag == kDeleteAllTag) {
        if (DeviceHardwareInfo::isGetSystemCallLog()) {
            if (SystemCallLog *log = SystemCallLog::current())
                log->deleteCallLogs();
        }
        deleteCallRecProcess();
    }
}

void DialController::deleteCallRecProcess()
{
    m_model->setHistory({});
    CallRecDB().deleteAllCallRecords();
    m_expandedRow = -1;
    reloadTable();
}

// --- pull-down menu ------------------------------------------------------------------------------

void DialController::onRecentCallButtonClick()
{
    pulldownClick(1);
    if (m_menu)
        m_menu->removeNow();
    m_menu = new DialPullDownMenu(window(), this);
    m_menu->set_tableArray({ QStringLiteral("粘贴号码"), QStringLiteral("清除全部") });
    // Under the title bar, wherever the window's own bars put it.
    m_menu->setPanelTop(m_topView->mapTo(window(), QPoint(0, m_topView->height())).y() - 2);
    m_menu->show();
    m_menu->raise();
}

void DialController::pulldownClick(int state)
{
    if (state != 1 && state != 2)
        return;
    m_arrowOpen = state == 1;
    layoutTitleArrow();
}

void DialController::setBtnShowNumColor()
{
    const QString colour = ThemeConfigManager::sharedInstance()
                               ->themeColor(QStringLiteral("header_font_color"), Qt::white)
                               .name();
    // Its type is fitShownNumber's: a style sheet's size would override it.
    m_numberLabel->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(colour));
    m_btnTitle->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; font-size: 18px; border: none; }").arg(colour));
}

void DialController::layoutTitleArrow()
{
    QPixmap triangle = Image::imageNamed(QStringLiteral("public_pulldown_triangle.png"));
    if (triangle.isNull()) {
        triangle = QPixmap(12, 12);
        triangle.fill(Qt::transparent);
        QPainter painter(&triangle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({ QPoint(1, 3), QPoint(11, 3), QPoint(6, 9) }));
    }
    if (m_arrowOpen)
        triangle = triangle.transformed(QTransform().rotate(180));
    m_btnArrow->setIcon(QIcon(triangle));
    m_btnArrow->setIconSize(QSize(12, 12));
}

void DialController::pasteNumber()
{
    myPaste();
}

void DialController::hideMenu()
{
    if (!m_menu || m_menu->isHidden())
        return;
    pulldownClick(2);
    m_menu->removeNow();
    m_menu = nullptr;
}

// --- money-saved overlay -------------------------------------------------------------------------

void DialController::playSaveMoneyAnima(QWidget *over, int minutes, double money)
{
    if (!over)
        return;
    QPointer<SaveMoneyAnimaView> view = new SaveMoneyAnimaView(minutes, money, over);
    view->hide();
    platform::TimerSource::instance()->start(kOverlayDelayMs, [view] {
        if (view)
            view->playAnima();
    });
}

void DialController::playAnimations(int minutes, double money)
{
    playSaveMoneyAnima(this, minutes, money);
}
