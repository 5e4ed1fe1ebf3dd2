#include "account/LoginEntryViewController.h"

#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "account/AccountScreens.h"
#include "account/PreviewController.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "shell/AppServices.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/NotificationCenter.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/TextFieldAdditions.h"
#include "ui/ThemeConfigManager.h"

using CurrentInstanceSlots::Slot;

namespace {

constexpr int kSwipeDownMin = 40;

} // namespace

LoginEntryViewController::LoginEntryViewController()
    : LoginBaseViewController(QStringLiteral("LoginEntryViewController"))
    , nav_bg_imageView(new QLabel(this))
    , backButton(new QPushButton(this))
    , titleLabel(new QLabel(QStringLiteral("登录"), this))
    , showCountryCodeBtn(new ImageButton(this))
    , countryCodeTitle(new ImageButton(this))
    , textFieldImageView(new QLabel(this))
    , mobileTextField(new LoginTextField(this))
    , passwordTextField(new LoginTextField(this))
    , loginButon(new ImageButton(this))
    , findPwdButton(new QPushButton(QStringLiteral("忘记密码?"), this))
    , freeRegisterButton(new QPushButton(QStringLiteral("免费注册"), this))
{
    CurrentInstanceSlots::set(Slot::LoginEntryViewController, this);
    nav_bg_imageView->setGeometry(0, 0, 320, 64);
    nav_bg_imageView->setScaledContents(true);
    backButton->setGeometry(0, 18, 52, 44);
    backButton->setFlat(true);
    titleLabel->setGeometry(0, 18, 320, 44);
    titleLabel->setAlignment(Qt::AlignCenter);
    backButton->raise();
    countryCodeTitle->setGeometry(20, 74, 80, 44);
    showCountryCodeBtn->setGeometry(110, 74, 190, 44);
    textFieldImageView->setGeometry(20, 133, 280, 90);
    textFieldImageView->setScaledContents(true);
    mobileTextField->setGeometry(20, 133, 280, 44);
    passwordTextField->setGeometry(20, 178, 280, 44);
    findPwdButton->setGeometry(20, 235, 100, 22);
    freeRegisterButton->setGeometry(200, 235, 100, 22);
    loginButon->setGeometry(20, 260, 280, 44);
    loginButon->setText(QStringLiteral("登录"));
    for (QPushButton *link : { findPwdButton, freeRegisterButton })
        link->setFlat(true);

    connect(backButton, &QPushButton::clicked, this, [this] { backToAddPerView(); });
    connect(loginButon, &QAbstractButton::clicked, this, [this] { doLoginAction(); });
    connect(findPwdButton, &QPushButton::clicked, this, [this] { findPwdAction(); });
    connect(freeRegisterButton, &QPushButton::clicked, this, [this] { registerAction(); });
    connect(showCountryCodeBtn, &QAbstractButton::clicked, this, [this] { selectCountryCode(); });
    connect(countryCodeTitle, &QAbstractButton::clicked, this, [this] { selectCountryCode(); });
    connect(passwordTextField, &QLineEdit::returnPressed, this, [this] { doLoginAction(); });
    // The form stays hidden until it is known that no stored account signs in by itself.
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->hide();
}

LoginEntryViewController::~LoginEntryViewController()
{
    CurrentInstanceSlots::clear(Slot::LoginEntryViewController, this);
    // The automatic login may be waiting on the network; the GUI thread does not wait for it.
    platform::SerialQueue::retire(std::move(m_entryQueue));
    delete m_preview.data();
}

void LoginEntryViewController::viewDidLoad()
{
    LoginBaseViewController::viewDidLoad();
    m_entryQueue = std::make_unique<platform::SerialQueue>(QStringLiteral("voxlin.login-entry"));

    if (UserInfoManager::sharedInstance()->getLoginStatus()) {
        // The shell takes the window once start-up has put this screen in place.
        QPointer<LoginEntryViewController> self(this);
        platform::dispatch_main_async([self] {
            if (self)
                self->loginWebSuccess();
        });
        m_entryQueue->async([] { LoginEntryViewController::autoLoginOnQueue(); });
        return;
    }

    m_formShown = true;
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->show();
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [this](const platform::Notification &) { onThemePackChange(); });
    auto *blackBar = new QWidget(this);
    blackBar->setGeometry(0, 0, 320, 64);
    blackBar->setStyleSheet(QStringLiteral("background: black;"));
    blackBar->show();
    blackBar->lower();
    backButton->setIcon(QIcon(Image::imageNamed(QStringLiteral("public_nav_back_bg_n.png"))));
    const QColor header
        = ThemeConfigManager::sharedInstance()->themeColor(QStringLiteral("header_font_color"), Qt::white);
    titleLabel->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(header.name()));

    countryCode = QStringLiteral("0086");
    showCountryCodeBtn->setBackgroundImages(btnImage, btnImageHL, true);
    showCountryCodeBtn->setIcon(QIcon(arrrowImage));
    showCountryCodeBtn->setTitleColor(Qt::black);
    countryCodeTitle->setBackgroundImages(btnImage, btnImage, true);
    countryCodeTitle->setTitleColor(Qt::black);
    showCountry(QStringLiteral("86"));

    textFieldImageView->setPixmap(Image::imageNamed(QStringLiteral("login_mobileAndPwd.png")));
    setLeftViewIcon(
        mobileTextField, QStringLiteral("login_userMobile.png"), QStringLiteral("请输入手机号码"), 0);
    mobileTextField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    mobileTextField->setFont(textFieldFont);
    setLeftViewIcon(
        passwordTextField, QStringLiteral("login_passwordIcon.png"), QStringLiteral("请输入密码"), 0);
    passwordTextField->setFont(textFieldFont);
    passwordTextField->setEchoMode(QLineEdit::Password);

    loginButon->setFont(loginButtonFont);
    const QString link = QStringLiteral("color: %1; border: none;").arg(kLinkBlue.name());
    findPwdButton->setStyleSheet(link);
    freeRegisterButton->setStyleSheet(link);
    onThemePackChange();

    restoreLastAccount();
    auto *settings = UserInfoManager::sharedInstance();
    if (!settings->getLoginStatus() && settings->getUserName().isEmpty()) {
        settings->saveLastVersion(QStringLiteral(VOXLIN_BUNDLE_VERSION));
        addPreViewByAnimation(false);
    }
    resetShellForNextLogin();
    ios7SetFrame();
}

void LoginEntryViewController::takeKeyboard()
{
    // The tour, when it plays, stands over the form: what is typed then waits for the form.
    if (m_preview && m_preview->isVisibleTo(this))
        return;
    (mobileTextField->text().isEmpty() ? mobileTextField : passwordTextField)->setFocus(Qt::OtherFocusReason);
}

void LoginEntryViewController::autoLoginOnQueue()
{
    // A refused password (403) is answered inside the web login: SIP log-out and the re-login alert.
    const bool signedIn = webLogin();
    // A login cut short by the app's exit leaves the signed-in state as it was.
    if (platform::isShuttingDown())
        return;
    if (signedIn)
        authSuccess();
    else
        authFailed();
}

namespace {
// A private-use character: no keyboard types it, so what an edit leaves of the mask is told apart from
// what the user typed.
const QChar kRememberedMaskChar(0xE000);
// As long as a password may be, not as long as the stored digest: a mask of the digest's length ran past
// the field's left edge.
constexpr int kRememberedMaskLength = 8;
} // namespace

QString LoginEntryViewController::rememberedMask() const
{
    return QString(kRememberedMaskLength, kRememberedMaskChar);
}

void LoginEntryViewController::restoreLastAccount()
{
    auto *settings = UserInfoManager::sharedInstance();
    const QString name = settings->getUserName();
    if (!name.isEmpty()) {
        registerNumber = name;
        mobileTextField->setText(name);
    }
    const QString remembered = settings->getPwd();
    if (!remembered.isEmpty()) {
        // The field holds a mask, shown as dots; the digest itself never enters the field. The first
        // edit keeps only what was typed: mask characters cannot be typed, so typing over a selection
        // keeps the typed text and a deletion leaves the field empty.
        m_rememberedPassword = remembered;
        passwordTextField->setText(rememberedMask());
        connect(passwordTextField, &QLineEdit::textEdited, this, [this](const QString &text) {
            if (m_rememberedPassword.isEmpty())
                return;
            m_rememberedPassword.clear();
            QString typed = text;
            typed.remove(kRememberedMaskChar);
            passwordTextField->setText(typed);
        });
    }
    const QString code = settings->getCountryCode();
    if (!code.isEmpty()) {
        countryCode = code;
        showCountry(processCountryCode(code));
    }
}

void LoginEntryViewController::showCountry(const QString &code)
{
    countryCodeTitle->setText(QStringLiteral("+%1").arg(code));
    showCountryCodeBtn->setText(countryDisplayName(code));
}

void LoginEntryViewController::resetShellForNextLogin()
{
    if (TabBarController *shell = VoxlAppDelegate::sharedInstance()->tabBarController())
        shell->setSelectedIndex(0);
    if (auto *live = CurrentInstanceSlots::current<TabBarController>(Slot::TabBarController))
        live->initCustomTabBar();
    if (auto *more = CurrentInstanceSlots::current<ViewController>(Slot::MoreViewController)) {
        if (more->navigationController())
            more->navigationController()->popViewController(false);
    }
}

void LoginEntryViewController::viewWillAppear(bool)
{
    if (auto *nav = navigationController())
        nav->setNavigationBarHidden(true);
    // A tour that was put away plays nothing on behind the form.
    if (auto *tour = qobject_cast<PreviewController *>(m_preview.data()); tour && !tour->isVisibleTo(this)) {
        tour->stopPreviewMusic();
        tour->removeObserver();
    }
}

void LoginEntryViewController::resignFields()
{
    mobileTextField->clearFocus();
    passwordTextField->clearFocus();
}

void LoginEntryViewController::doLoginAction()
{
    resignFields();
    registerNumber = mobileTextField->text();
    const QString typed = passwordTextField->text();
    // An untouched remembered password is the stored digest: it is not a typed password, so no length
    // rule applies to it, and it signs in only the account it was remembered for.
    const bool remembered = !m_rememberedPassword.isEmpty() && typed == rememberedMask()
        && registerNumber == UserInfoManager::sharedInstance()->getUserName();
    if (remembered) {
        if (checkMobileIsOk(registerNumber, countryCode))
            startLoginWithMobile(registerNumber, m_rememberedPassword, countryCode);
        return;
    }
    if (registerNumber.isEmpty()) {
        mobileTextField->setFocus();
    } else if (typed.size() <= 5) {
        auto *settings = UserInfoManager::sharedInstance();
        settings->saveName(QStringLiteral(""), QStringLiteral(""));
        settings->savePwd(QStringLiteral(""));
        passwordTextField->setFocus();
    }
    if (checkMobileAndPasswordIsOk(registerNumber, typed, countryCode))
        startLoginWithMobile(registerNumber, typed, countryCode);
}

void LoginEntryViewController::findPwdAction()
{
    resignFields();
    registerNumber = mobileTextField->text();
    if (const auto &make = AccountScreens::instance().getPwdFirstStepViewController)
        pushScreen(make(registerNumber, countryCode));
}

void LoginEntryViewController::registerAction()
{
    resignFields();
    registerNumber = mobileTextField->text();
    mobileRegister(registerNumber, countryCode);
}

void LoginEntryViewController::selectCountryCode()
{
    resignFields();
    QPointer<LoginEntryViewController> self(this);
    if (const auto &make = AccountScreens::instance().countryCodeSelectViewController) {
        pushScreen(make([self](const QString &name, const QString &code) {
            if (self)
                self->countryCodeSelectViewController(name, code);
        }));
    }
}

void LoginEntryViewController::countryCodeSelectViewController(const QString &name, const QString &code)
{
    countryCodeTitle->setText(QStringLiteral("+%1").arg(code));
    showCountryCodeBtn->setText(name);
    countryCode = QStringLiteral("00%1").arg(code);
}

void LoginEntryViewController::backToAddPerView()
{
    addPreViewByAnimation(true);
}

void LoginEntryViewController::handleSwipeDown()
{
    resignFields();
}

void LoginEntryViewController::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position().toPoint();
    LoginBaseViewController::mousePressEvent(event);
}

void LoginEntryViewController::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint delta = event->position().toPoint() - m_pressAt;
    if (delta.y() >= kSwipeDownMin && delta.y() > qAbs(delta.x()))
        handleSwipeDown();
    LoginBaseViewController::mouseReleaseEvent(event);
}

void LoginEntryViewController::alertViewClickedButtonAtIndex(AlertView *, int buttonIndex)
{
    if (buttonIndex == 1)
        mobileRegister(login_UserName, login_CountryCode);
    else if (buttonIndex == 0)
        mobileTextField->setFocus();
}

void LoginEntryViewController::onThemePackChange()
{
    loginImage = Image::imageNamed(QStringLiteral("contact_invite_cell_n.png"));
    loginImageHL = Image::imageNamed(QStringLiteral("contact_invite_cell_h.png"));
    loginButon->setBackgroundImages(loginImage, loginImageHL, true);
    nav_bg_imageView->setPixmap(Image::imageNamed(QStringLiteral("public_nav_bg_64.png")));
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, QBrush(Image::imageNamed(QStringLiteral("public_bg.jpg"))));
    setPalette(palette);
}

void LoginEntryViewController::addPreViewByAnimation(bool animated)
{
    resignFields();
    if (auto *tour = qobject_cast<PreviewController *>(m_preview.data())) {
        // The tour shown again starts over: its page's music and its observation come back.
        tour->refreshPreView();
    } else if (!m_preview) {
        m_preview = AppServices::instance().makeFeatureTour();
        if (!m_preview)
            return;
        m_preview->setParent(this);
    }
    // The tour covers this screen at whatever size it has now and follows it (resizeEvent): made
    // while the screen is not yet in its window, it would otherwise keep the size of a lone widget.
    const QRect full = rect();
    m_preview->setGeometry(full);
    m_preview->show();
    m_preview->raise();
    if (!animated)
        return;
    // The flip in: the tour widens from its middle line to the whole screen.
    const QPointer<ViewController> tour(m_preview);
    m_flipAnimation.start(
        PreviewController::kFlipMs,
        [tour, full](double p) {
            if (!tour)
                return;
            const int w = qMax(1, int(full.width() * p));
            tour->setGeometry(full.x() + (full.width() - w) / 2, full.y(), w, full.height());
        },
        [tour, full] {
            if (tour)
                tour->setGeometry(full);
        });
}

void LoginEntryViewController::resizeEvent(QResizeEvent *event)
{
    LoginBaseViewController::resizeEvent(event);
    if (m_preview)
        m_preview->setGeometry(rect());
}

void LoginEntryViewController::ios7SetFrame()
{
    const std::pair<QWidget *, int> rows[] = {
        { showCountryCodeBtn, 74 },
        { countryCodeTitle, 74 },
        { mobileTextField, 133 },
        { textFieldImageView, 133 },
        { passwordTextField, 178 },
        { findPwdButton, 235 },
        { freeRegisterButton, 235 },
        { loginButon, 260 },
    };
    for (const auto &[control, y] : rows)
        control->move(control->x(), y);
}

void LoginEntryViewController::lookForHtml5WebViewCacheFileInApp()
{
    const bool exists
        = QFile::exists(caches_dir() + QStringLiteral("/com.apple.WebAppCache/ApplicationCache.db"));
    UserInfoManager::sharedInstance()->saveNotFirstLoadShareWebView(exists);
}
