#include "account/GetPwdViewControllers.h"

#include <QIcon>

#include "account/AccountScreens.h"
#include "account/LoginEntryViewController.h"
#include "account/PasswordTextField.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "platform/Dispatch.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"

namespace {


QString withoutZeros(const QString &code)
{
    return code.startsWith(QStringLiteral("00")) ? code.mid(2) : code;
}

void styleField(LoginTextField *field, const QString &icon, const QString &placeholder, const QFont &font)
{
    field->setFrame(false);
    field->setFont(font);
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    field->addAction(QIcon(Image::imageNamed(icon)), QLineEdit::LeadingPosition);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #d6d6d6; border-radius: 4px; }"));
}

} // namespace

bool isOpenedFromLoginEntry(const ViewController *screen)
{
    NavigationStack *stack = screen->navigationController();
    if (!stack || stack->viewControllers().isEmpty())
        return true;
    return qobject_cast<LoginEntryViewController *>(stack->viewControllers().first()) != nullptr;
}

GetPwdFirstStepViewController::GetPwdFirstStepViewController(const QString &number, const QString &code)
    : LoginBaseViewController(QStringLiteral("GetPwdFirstStepViewController"))
    , tipLabe(new QLabel(this))
    , showContryCodeTitle(new ImageButton(this))
    , showCountryCode(new ImageButton(this))
    , mobileTextField(new LoginTextField(this))
{
    registerNumber = number;
    countryCode = code;
    tipLabe->setGeometry(20, 14, 280, 40);
    tipLabe->setWordWrap(true);
    showContryCodeTitle->setGeometry(20, 60, 80, 44);
    showCountryCode->setGeometry(110, 60, 190, 44);
    mobileTextField->setGeometry(20, 118, 280, 44);
    connect(showCountryCode, &QAbstractButton::clicked, this, [this] { selectCountryCode(); });
    connect(showContryCodeTitle, &QAbstractButton::clicked, this, [this] { selectCountryCode(); });
    connect(mobileTextField, &QLineEdit::returnPressed, this, [this] { rightButtonAction(); });
}

void GetPwdFirstStepViewController::viewDidLoad()
{
    LoginBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("填写手机号"));
    m_fromEntry = isOpenedFromLoginEntry(this);
    tipLabe->setFont(tipLabelFont);
    tipLabe->setStyleSheet(QStringLiteral("color: %1;").arg(kTipGrey.name()));
    tipLabe->setText(QStringLiteral("请输入注册时使用的手机号码，我们将向它发送验证码。"));
    showCountryCode->setBackgroundImages(btnImage, m_fromEntry ? btnImageHL : btnImage, true);
    showCountryCode->setIcon(QIcon(arrrowImage));
    showCountryCode->setTitleColor(Qt::black);
    showContryCodeTitle->setBackgroundImages(btnImage, btnImage, true);
    showContryCodeTitle->setTitleColor(Qt::black);
    if (countryCode.isEmpty())
        countryCode = QStringLiteral("0086");
    showCountry();
    mobileTextField->setFont(textFieldFont);
    mobileTextField->setPlaceholderText(QStringLiteral("请输入手机号码"));
    mobileTextField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    mobileTextField->addAction(
        QIcon(Image::imageNamed(QStringLiteral("login_mobileIcon.png"))), QLineEdit::LeadingPosition);
    if (!registerNumber.isEmpty())
        mobileTextField->setText(registerNumber);
    if (!m_fromEntry) {
        mobileTextField->setEnabled(false);
        tipLabe->setText(QStringLiteral("验证码将发送到%1")
                             .arg(QStringLiteral("+") + withoutZeros(countryCode) + registerNumber));
    }
}

void GetPwdFirstStepViewController::viewDidAppear(bool)
{
    mobileTextField->setFocus();
}

void GetPwdFirstStepViewController::showCountry()
{
    const QString code = withoutZeros(countryCode);
    showContryCodeTitle->setText(QStringLiteral("+%1").arg(code));
    showCountryCode->setText(countryDisplayName(code));
}

void GetPwdFirstStepViewController::selectCountryCode()
{
    if (!m_fromEntry)
        return;
    mobileTextField->clearFocus();
    const auto &make = AccountScreens::instance().countryCodeSelectViewController;
    if (!make)
        return;
    QPointer<GetPwdFirstStepViewController> self(this);
    pushScreen(make([self](const QString &, const QString &code) {
        if (!self)
            return;
        self->countryCode = QStringLiteral("00") + code;
        self->showCountry();
    }));
}

void GetPwdFirstStepViewController::rightButtonAction()
{
    mobileTextField->clearFocus();
    const QString number = mobileTextField->text();
    if (!checkMobileAndCountryCodeIsOK(number, countryCode))
        return;
    registerNumber = number;
    if (sendsSmsCode(countryCode)) {
        findPasswordAction(registerNumber, countryCode, QStringLiteral("sms"), true);
        return;
    }
    auto *alert
        = new AlertView(QStringLiteral("确认手机号码"), getPasswordTipString(registerNumber, countryCode),
            this, QStringLiteral("取消"), { QStringLiteral("确定") });
    alert->setProperty("tag", 1);
    alert->show();
}

void GetPwdFirstStepViewController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    if (alert->property("tag").toInt() == 1 && buttonIndex != alert->cancelButtonIndex())
        findPasswordAction(registerNumber, countryCode, QStringLiteral("audio"), true);
}

GetPwdController::GetPwdController(const QString &number, int countNumber, const QString &code)
    : LoginBaseViewController(QStringLiteral("GetPwdController"))
    , tipLabel(new QLabel(this))
    , verificationCodeTextField(new PasswordTextField(this))
    , newPasswordTextField(new LoginTextField(this))
    , showPasswordButton(new QPushButton(this))
    , notReceiveSMSButton(new QPushButton(QStringLiteral("没收到验证码"), this))
{
    registerNumber = number;
    SendVerificationCodeCountNumber = countNumber;
    countryCode = code;
    tipLabel->setGeometry(15, 8, 290, 35);
    tipLabel->setWordWrap(true);
    verificationCodeTextField->setGeometry(15, 48, 290, 45);
    newPasswordTextField->setGeometry(15, 108, 290, 45);
    showPasswordButton->setGeometry(270, 118, 26, 26);
    showPasswordButton->setFlat(true);
    notReceiveSMSButton->setGeometry(15, 166, 120, 20);
    notReceiveSMSButton->setFlat(true);
    installTypingGuard(verificationCodeTextField, kVerificationCodeLength);
    installTypingGuard(newPasswordTextField, kPasswordMax);
    connect(notReceiveSMSButton, &QPushButton::clicked, this, [this] { notReceiveSMSAction(); });
    connect(showPasswordButton, &QPushButton::clicked, this, [this] { setPasswordShown(!m_passwordShown); });
}

GetPwdController::~GetPwdController()
{
    stopRegisterTimer();
    SendVerificationCodeCountNumber = 0;
    if (m_actonSheet)
        delete m_actonSheet.data();
}

void GetPwdController::viewDidLoad()
{
    LoginBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("设置新密码"));
    isSMSOrAudioCode = true;
    registerTimeLong = kStartSeconds;
    startTimeWithTimeLong(kStartSeconds);
    styleField(verificationCodeTextField, QStringLiteral("login_verCode.png"), QStringLiteral("请输入验证码"),
        textFieldFont);
    verificationCodeTextField->setInputMethodHints(Qt::ImhDigitsOnly);
    styleField(newPasswordTextField, QStringLiteral("login_passwordIcon.png"),
        QStringLiteral("请输入新密码，%1-%2位字符").arg(kPasswordMin).arg(kPasswordMax), textFieldFont);
    setPasswordShown(false);
    showPasswordButton->raise();
    tipLabel->setFont(tipLabelFont);
    tipLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kTipGrey.name()));
    notReceiveSMSButton->setFont(veriCodeBtnFont);
    notReceiveSMSButton->setStyleSheet(
        QStringLiteral("color: %1; border: none; text-align: left;").arg(kLinkBlue.name()));
}

void GetPwdController::viewWillAppear(bool animated)
{
    LoginBaseViewController::viewWillAppear(animated);
    layoutSubViews();
    verificationCodeTextField->setFocus();
}

void GetPwdController::setPasswordShown(bool shown)
{
    // The new password is hidden by default: it is typed on a screen others may see.
    m_passwordShown = shown;
    newPasswordTextField->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    showPasswordButton->setIcon(QIcon(Image::imageNamed(
        shown ? QStringLiteral("more_show_pwd.png") : QStringLiteral("more_hide_pwd.png"))));
}

void GetPwdController::layoutSubViews()
{
    const QString code = withoutZeros(countryCode);
    tipLabel->setText(isSMSOrAudioCode
            ? QStringLiteral("验证码已发送到+%1%2，请注意查收，本条短信不会产生任何费用。")
                  .arg(code, registerNumber)
            : QStringLiteral("Voxlin小助手正在呼叫:  +%1%2  请注意接听，本次通话不会产生任何费用。")
                  .arg(code, registerNumber));
    QPushButton *count = verificationCodeTextField->btnShowCount();
    count->setHidden(registerTimeLong < 1);
    count->setText(QStringLiteral("%1秒").arg(registerTimeLong));
}

void GetPwdController::startTimeWithTimeLong(int seconds)
{
    registerTimeLong = seconds;
    if (m_timer.isActive())
        return;
    m_timer.start(1000, [this] { registerTimerAction(); });
}

void GetPwdController::stopRegisterTimer()
{
    m_timer.cancel();
}

void GetPwdController::registerTimerAction()
{
    const int old = registerTimeLong--;
    QPushButton *count = verificationCodeTextField->btnShowCount();
    if (old > 1) {
        count->setText(QStringLiteral("%1秒").arg(registerTimeLong));
        m_timer.start(1000, [this] { registerTimerAction(); });
    } else {
        count->hide();
        stopRegisterTimer();
        const bool editing = verificationCodeTextField->hasFocus() || newPasswordTextField->hasFocus();
        const bool typed
            = !verificationCodeTextField->text().isEmpty() || !newPasswordTextField->text().isEmpty();
        if (editing && !typed) {
            verificationCodeTextField->clearFocus();
            newPasswordTextField->clearFocus();
        }
        if (!(editing && typed) && !m_actonSheet)
            notReceiveSMSAction();
    }
    setActionSheetButtonTitle();
}

void GetPwdController::notReceiveSMSAction()
{
    verificationCodeTextField->clearFocus();
    newPasswordTextField->clearFocus();
    if (SendVerificationCodeCountNumber > 20) {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("您今天接收验证码的次数已达上限"));
        return;
    }
    if (m_actonSheet)
        return;
    auto *sheet = new ActionSheet(QString(), this, QStringLiteral("取消"),
        { QStringLiteral("短信重发验证码"), QStringLiteral("语音重发验证码") });
    m_actonSheet = sheet;
    setActionSheetButtonTitle();
    sheet->showInView(window());
}

void GetPwdController::setActionSheetButtonTitle()
{
    if (!m_actonSheet)
        return;
    for (int i = 0; i < 2; ++i)
        if (QPushButton *b = m_actonSheet->buttonAtIndex(i))
            b->setEnabled(registerTimeLong < 1);
}

void GetPwdController::actionSheetDidDismissWithButtonIndex(ActionSheet *, int buttonIndex)
{
    m_actonSheet = nullptr;
    if (buttonIndex != 0 && buttonIndex != 1)
        return;
    auto *store = UserInfoManager::sharedInstance();
    const bool sms = buttonIndex == 0;
    findPasswordAction(
        registerNumber, countryCode, sms ? QStringLiteral("sms") : QStringLiteral("audio"), false);
    isSMSOrAudioCode = sms;
    const int seconds = int(sms ? store->getReSendSmsVeriCodeTime() : store->getReSendAudioVeriCodeTime());
    startTimeWithTimeLong(seconds > 0 ? seconds : kStartSeconds);
    layoutSubViews();
}

void GetPwdController::rightButtonAction()
{
    verificationCodeTextField->clearFocus();
    newPasswordTextField->clearFocus();
    if (!checkVerificationCodeAndPasswordIsOK(
            verificationCodeTextField->text(), newPasswordTextField->text()))
        return;
    setNewPasswordAction();
}

void GetPwdController::setNewPasswordAction()
{
    showWaitingTipMessage(QStringLiteral("正在设置新密码"));
    const QString number = registerNumber, code = countryCode;
    const QString pwd = newPasswordTextField->text(), verCode = verificationCodeTextField->text();
    QPointer<GetPwdController> self(this);
    platform::dispatch_global_async([self, number, code, pwd, verCode] {
        QString reply;
        const bool ok = requestSetPassword(number, code, pwd, verCode, &reply);
        platform::dispatch_main_async([self, ok, reply] {
            if (!self)
                return;
            self->hideTipMessage();
            const QString content
                = parseApiReply(reply).value_or(QVariantMap()).value(QStringLiteral("content")).toString();
            if (!ok) {
                self->showTipMessage(content.isEmpty() ? networkTroubleText() : content);
                return;
            }
            self->stopRegisterTimer();
            self->showSucessHUDView(content.isEmpty() ? QStringLiteral("密码设置成功") : content);
            self->setNewPasswordSuccess();
            if (!isOpenedFromLoginEntry(self) && self->navigationController())
                self->navigationController()->popToRootViewController(true);
        });
    });
}

void GetPwdController::setNewPasswordSuccess()
{
    password = newPasswordTextField->text();
    auto *store = UserInfoManager::sharedInstance();
    store->saveName(registerNumber, password);
    store->saveCountryCode(countryCode);
    startLoginWithMobile(registerNumber, password, countryCode);
}

void GetPwdController::onGoBack()
{
    LoginBaseViewController::onGoBack();
    verificationCodeTextField->clearFocus();
    newPasswordTextField->clearFocus();
    stopRegisterTimer();
}
