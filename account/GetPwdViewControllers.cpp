/*
 * Resets a password in two screens. The first takes or shows the phone number and requests a code,
 * at once by text message or, after a confirmation, by voice call. The second takes the code with
 * a new password, sends both and, on success, stores the new credentials and logs in with them.
 * Number and country code are handed to each constructor and kept in registerNumber and
 * countryCode, which the requests read. Both screens look at the bottom of the navigation stack to
 * learn where the flow began, as this decides whether the number can be edited and whether success
 * returns to the root.
 */
#include "account/GetPwdViewControllers.h"

#include <QIcon>

#include <algorithm>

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

// Only the first screen of the stack counts, however many lie between. Without a stack, or with an
// empty one, the answer is true: the number stays editable and nothing is popped after success.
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
    // The Return key takes the same path as the confirm button, checks included.
    connect(mobileTextField, &QLineEdit::returnPressed, this, [this] { rightButtonAction(); });
}

void GetPwdFirstStepViewController::viewDidLoad()
{
    LoginBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("填写手机号"));
    // Asked here and not in the constructor, since the answer depends on the stack, which a screen
    // joins only after it is built. It is kept for selectCountryCode.
    m_fromEntry = isOpenedFromLoginEntry(this);
    tipLabe->setFont(tipLabelFont);
    tipLabe->setStyleSheet(QStringLiteral("color: %1;").arg(kTipGrey.name()));
    tipLabe->setText(QStringLiteral("请输入注册时使用的手机号码，我们将向它发送验证码。"));
    setUpNumberForm(showContryCodeTitle, showCountryCode, mobileTextField, m_fromEntry);
    // Opened from elsewhere, the number is given and cannot be changed. The tip then names the
    // target instead, with a stored code of "0086" shown as +86 in front of the number.
    if (!m_fromEntry) {
        mobileTextField->setEnabled(false);
        mobileTextField->setClearButtonEnabled(false);
        tipLabe->setText(QStringLiteral("验证码将发送到%1")
                             .arg(QStringLiteral("+") + withoutZeros(countryCode) + registerNumber));
    }
    setInitialFocus(mobileTextField);
}

// Both buttons stay connected however the screen was opened, so this test is what keeps a given
// country code from being changed.
void GetPwdFirstStepViewController::selectCountryCode()
{
    if (m_fromEntry)
        openCountryPicker(showContryCodeTitle, showCountryCode);
}

void GetPwdFirstStepViewController::rightButtonAction()
{
    mobileTextField->clearFocus();
    const QString number = mobileTextField->text();
    if (!checkMobileAndCountryCodeIsOK(number, countryCode))
        return;
    // Stored only after the check has passed, and before the alert opens, because the alert's
    // handler reads the number from here.
    registerNumber = number;
    // A text message is requested straight away. Where none can be sent, the code comes by voice
    // call, and the request waits until the user confirms the number in the alert.
    if (sendsSmsCode(countryCode)) {
        findPasswordAction(registerNumber, countryCode, QStringLiteral("sms"), true);
        return;
    }
    auto *alert
        = new AlertView(QStringLiteral("确认手机号码"), getPasswordTipString(registerNumber, countryCode),
            this, QStringLiteral("取消"), { QStringLiteral("确定") });
    // The handler below recognises this alert by the tag, so both places must use the same value.
    alert->setProperty("tag", 1);
    alert->show();
}

void GetPwdFirstStepViewController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // An alert without the tag reads as 0 and is passed over. Cancelling requests nothing and
    // leaves the number in place.
    if (alert->property("tag").toInt() == 1 && buttonIndex != alert->cancelButtonIndex())
        findPasswordAction(registerNumber, countryCode, QStringLiteral("audio"), true);
}

namespace {

// Two lines of the tip; a third moves the fields down.
constexpr int kTipHeight = 35;

} // namespace

GetPwdController::GetPwdController(const QString &number, int countNumber, const QString &code)
    : VerificationCodeViewController(QStringLiteral("GetPwdController"))
    , tipLabel(new QLabel(this))
    , verificationCodeTextField(new PasswordTextField(this))
    , newPasswordTextField(new LoginTextField(this))
    , notReceiveSMSButton(new QPushButton(QStringLiteral("没收到验证码"), this))
{
    registerNumber = number;
    SendVerificationCodeCountNumber = countNumber;
    countryCode = code;
    // These positions fit a tip of two lines; layoutSubViews moves the fields when it needs more.
    tipLabel->setGeometry(15, 8, 290, kTipHeight);
    tipLabel->setWordWrap(true);
    verificationCodeTextField->setGeometry(15, 48, 290, 45);
    newPasswordTextField->setGeometry(15, 108, 290, 45);
    notReceiveSMSButton->setGeometry(15, 166, 120, 20);
    notReceiveSMSButton->setFlat(true);
    installTypingGuard(verificationCodeTextField, kVerificationCodeLength);
    installTypingGuard(newPasswordTextField, kPasswordMax);
    connect(notReceiveSMSButton, &QPushButton::clicked, this, [this] { notReceiveSMSAction(); });
}

void GetPwdController::viewDidLoad()
{
    LoginBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("设置新密码"));
    // The first code came the way the number screen chose (by voice where no text message goes), so
    // the tip names that way rather than always a text message.
    isSMSOrAudioCode = sendsSmsCode(countryCode);
    // The countdown starts as the screen loads, since the first code was requested before it
    // opened.
    registerTimeLong = kStartSeconds;
    startTimeWithTimeLong(kStartSeconds);
    styleField(verificationCodeTextField, QStringLiteral("login_verCode.png"), QStringLiteral("请输入验证码"),
        textFieldFont);
    verificationCodeTextField->setInputMethodHints(Qt::ImhDigitsOnly);
    styleField(newPasswordTextField, QStringLiteral("login_passwordIcon.png"),
        QStringLiteral("请输入新密码，%1-%2位字符").arg(kPasswordMin).arg(kPasswordMax), textFieldFont);
    tipLabel->setFont(tipLabelFont);
    tipLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kTipGrey.name()));
    notReceiveSMSButton->setFont(veriCodeBtnFont);
    notReceiveSMSButton->setStyleSheet(
        QStringLiteral("color: %1; border: none; text-align: left;").arg(kLinkBlue.name()));
    setInitialFocus(verificationCodeTextField);
}

// The layout waits until here because viewDidLoad first has to set isSMSOrAudioCode, which picks
// the tip's text, and the font, which decides its height.
void GetPwdController::viewWillAppear(bool animated)
{
    LoginBaseViewController::viewWillAppear(animated);
    layoutSubViews();
}

void GetPwdController::layoutSubViews()
{
    const QString code = withoutZeros(countryCode);
    tipLabel->setText(isSMSOrAudioCode
            ? QStringLiteral("验证码已发送到+%1%2，请注意查收，本条短信不会产生任何费用。")
                  .arg(code, registerNumber)
            : QStringLiteral("Voxlin小助手正在呼叫:  +%1%2  请注意接听，本次通话不会产生任何费用。")
                  .arg(code, registerNumber));
    // A long country code and number wrap the tip to a third line: what stands below makes room for it.
    const int tipHeight = std::max(kTipHeight, tipLabel->heightForWidth(tipLabel->width()));
    // If the tip needs 51 points, below is 51 - 35 = 16, and the fields and the button move to 64,
    // 124 and 182. The positions are worked out from the constants and not from where things
    // stand, so repeated calls do not add up.
    const int below = tipHeight - kTipHeight;
    tipLabel->resize(tipLabel->width(), tipHeight);
    verificationCodeTextField->move(15, 48 + below);
    newPasswordTextField->move(15, 108 + below);
    notReceiveSMSButton->move(15, 166 + below);
    showCount();
}

QList<QLineEdit *> GetPwdController::inputFields() const
{
    return { verificationCodeTextField, newPasswordTextField };
}

// Makes the same request as the number screen, for the number already held here, but with the last
// argument false where that screen passes true.
void GetPwdController::resendCode(const QString &type)
{
    findPasswordAction(registerNumber, countryCode, type, false);
}

void GetPwdController::rightButtonAction()
{
    resignFields();
    if (!checkVerificationCodeAndPasswordIsOK(
            verificationCodeTextField->text(), newPasswordTextField->text()))
        return;
    setNewPasswordAction();
}

// The request works on copies of the four texts and captures no widget; the screen is reached only
// in the second function, as self. The waiting notice stays up until that function runs.
void GetPwdController::setNewPasswordAction()
{
    showWaitingTipMessage(QStringLiteral("正在设置新密码"));
    const QString number = registerNumber, code = countryCode;
    const QString pwd = newPasswordTextField->text(), verCode = verificationCodeTextField->text();
    runGlobal(
        this,
        [number, code, pwd, verCode] {
            QString reply;
            const bool ok = requestSetPassword(number, code, pwd, verCode, &reply);
            // The reply travels with the flag because both outcomes use it, for the failure text
            // or for the success notice.
            return std::make_pair(ok, reply);
        },
        [](GetPwdController *self, const std::pair<bool, QString> &answer) {
            self->hideTipMessage();
            // A reply that cannot be parsed or has no "content" gives an empty string here, and
            // the success notice then falls back to its fixed text.
            const QString content = parseApiReply(answer.second)
                                        .value_or(QVariantMap())
                                        .value(QStringLiteral("content"))
                                        .toString();
            // After a failure the countdown runs on and the screen stays, so the user can correct
            // the input or ask for another code.
            if (!answer.first) {
                self->showTipMessage(failureText(answer.second));
                return;
            }
            self->stopRegisterTimer();
            self->setNewPasswordSuccess();
            // Over the login's waiting notice, which the login's end takes away.
            self->showSucessHUDView(content.isEmpty() ? QStringLiteral("密码设置成功") : content);
            // A flow begun elsewhere ends at the root screen. One begun at the login entry is not
            // popped here; the login just started goes on from there.
            if (!isOpenedFromLoginEntry(self) && self->navigationController())
                self->navigationController()->popToRootViewController(true);
        });
}

// Number, password and country code are stored before the login starts, so the saved credentials
// are already the new ones while it runs.
void GetPwdController::setNewPasswordSuccess()
{
    password = newPasswordTextField->text();
    auto *store = UserInfoManager::sharedInstance();
    store->saveName(registerNumber, password);
    store->saveCountryCode(countryCode);
    startLoginWithMobile(registerNumber, password, countryCode);
}

// Leaving by the back button ends the countdown too, as success does; otherwise it would go on for
// a screen the user has left.
void GetPwdController::onGoBack()
{
    LoginBaseViewController::onGoBack();
    resignFields();
    stopRegisterTimer();
}
