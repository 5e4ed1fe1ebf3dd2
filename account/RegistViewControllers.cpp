/*
 * Takes a new user from phone number to login, with a side way for numbers already registered.
 * RegistController asks the service for a code and, on success, passes the number, country code
 * and device ID to the code screen through its constructor. Once the code is confirmed, it travels
 * with them to the password screen, which registers, stores the account and starts the login.
 * Reply errno 302 leads instead to RegisterLoginViewController, where the existing password is
 * entered. Requests work on copied values, and their answers come back to the screen that asked.
 */
#include "account/RegistViewControllers.h"

#include <QIcon>

#include "account/AccountScreens.h"
#include "account/GetPwdViewControllers.h"
#include "account/PasswordTextField.h"
#include "account/PreviewController.h"
#include "account/ProtocolViewController.h"
#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "platform/Analytics.h"
#include "platform/Dispatch.h"
#include "ui/AttributedString.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/QvProgressHUD.h"

namespace {

// Both words go unchanged to requestRegSendCode() as the type, so they are part of what is asked
// of the service and not just local labels.
const QString kSms = QStringLiteral("sms");
const QString kAudio = QStringLiteral("audio");

// A reply that cannot be parsed becomes an empty map. Lookups in it then give an empty string or
// 0, so callers need no separate check before reading a key.
QVariantMap replyMap(const QString &reply)
{
    return parseApiReply(reply).value_or(QVariantMap());
}

// QColor::name() gives the #rrggbb form, so an alpha value in the colour would be lost here.
QString linkStyle(const QColor &colour)
{
    return QStringLiteral("color: %1; border: none; background: transparent;").arg(colour.name());
}

QString tipStyle(const QColor &colour)
{
    return QStringLiteral("color: %1; background: transparent;").arg(colour.name());
}

} // namespace

// --- Step 1 --------------------------------------------------------------------------------------

RegistController::RegistController(const QString &number, const QString &code)
    : LoginBaseViewController(QStringLiteral("RegistController"))
    , _editName(new LoginTextField(this))
    , _btnReg(new ImageButton(this))
    , _btnAgreeChose(new ImageButton(this))
    , _btnAgreeView(new QPushButton(QStringLiteral("《Voxlin使用协议》"), this))
    , countryCodeButton(new ImageButton(this))
    , countryCodeTitle(new ImageButton(this))
    , tipLabel(new QLabel(QStringLiteral("请选择国家和地区，输入您的手机号码"), this))
{
    registerNumber = number;
    countryCode = code;
    tipLabel->setGeometry(20, 10, 280, 34);
    tipLabel->setWordWrap(true);
    countryCodeTitle->setGeometry(20, 50, 80, 44);
    countryCodeButton->setGeometry(110, 50, 190, 44);
    _editName->setGeometry(20, 106, 280, 44);
    _btnAgreeChose->setGeometry(20, 160, 128, 24);
    _btnAgreeChose->setText(QStringLiteral("已阅读并同意"));
    _btnAgreeView->setGeometry(146, 160, 150, 24);
    _btnAgreeView->setFlat(true);
    _btnReg->setGeometry(20, 198, 280, 44);
    _btnReg->setText(QStringLiteral("获取验证码"));
    connect(countryCodeButton, &QAbstractButton::clicked, this, [this] { selectCountryCode(); });
    connect(countryCodeTitle, &QAbstractButton::clicked, this, [this] { selectCountryCode(); });
    connect(_btnAgreeChose, &QAbstractButton::clicked, this, [this] { onAgreeChoseClick(); });
    connect(_btnAgreeView, &QPushButton::clicked, this, [this] { onAgreeViewClick(); });
    connect(_btnReg, &QAbstractButton::clicked, this, [this] { rightButtonAction(); });
    // Return only drops the focus here; sending the code takes a press of _btnReg. The password
    // screens differ, as Return submits there.
    connect(_editName, &QLineEdit::returnPressed, this, [this] { _editName->clearFocus(); });
}

void RegistController::viewDidLoad()
{
    LoginBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("新用户注册"));
    tipLabel->setFont(tipLabelFont);
    tipLabel->setStyleSheet(tipStyle(kTipGrey));
    setUpNumberForm(countryCodeTitle, countryCodeButton, _editName, true);
    _editName->setStyleSheet(boxedFieldStyle());
    // The terms count as accepted when the screen opens. The flag and the picture set next must
    // agree: more_show_pwd.png stands for accepted and more_hide_pwd.png for declined, as
    // onAgreeChoseClick() swaps them.
    m_termsDeclined = false;
    _btnAgreeChose->setImages(Image::builtinImageNamed(QStringLiteral("more_show_pwd.png")), QPixmap());
    _btnAgreeChose->setFont(veriCodeBtnFont);
    _btnAgreeChose->setTitleColor(kTipGrey);
    _btnAgreeView->setFont(veriCodeBtnFont);
    _btnAgreeView->setStyleSheet(linkStyle(kLinkBlue));
    _btnReg->setBackgroundImages(loginImage, loginImageHL, true);
    _btnReg->setFont(loginButtonFont);
    setInitialFocus(_editName);
}

void RegistController::onGoBack()
{
    // The tour behind the login form begins again when the user comes back to it.
    if (PreviewController *tour = PreviewController::current())
        tour->refreshPreView();
    LoginBaseViewController::onGoBack();
}

// Checks the terms first and the number second, then chooses how the code travels. Where
// sendsSmsCode() holds, the request starts at once; otherwise an alert asks the user to confirm
// the number, and the request waits for alertViewClickedButtonAtIndex().
void RegistController::rightButtonAction()
{
    _editName->clearFocus();
    if (m_termsDeclined) {
        showTipMessage(QStringLiteral("请同意使用协议"));
        return;
    }
    registerNumber = _editName->text();
    if (!checkMobileIsOk(registerNumber, countryCode))
        return;
    if (sendsSmsCode(countryCode)) {
        onRegisterClick(kSms);
        return;
    }
    showTipTitle(
        QStringLiteral("确认手机号码"), getPasswordTipString(registerNumber, countryCode), this, true);
    // The tag tells the alert handler which question was answered: 1 is this confirmation, 2 is
    // the notice that the number is already registered. Without it, pressing confirm would do
    // nothing.
    if (AlertView *alert = tipAlert())
        alert->setProperty("tag", 1);
}

// Reads and checks the field again instead of relying on registerNumber, because on the
// confirmation path an alert has stood between the first check and this call.
void RegistController::onRegisterClick(const QString &type)
{
    _editName->clearFocus();
    if (checkMobileIsOk(_editName->text(), countryCode))
        registerProcess(type);
}

void RegistController::registerProcess(const QString &type)
{
    // One request at a time: a second press while an answer is pending is ignored, so it does not
    // trigger another code. The flag falls again when the answer arrives.
    if (_isUserNameChecking)
        return;
    _isUserNameChecking = true;
    showWaitingTipMessage(QStringLiteral("正在发送验证码"));
    // Copies are taken before the work starts, so the request and the handling of its answer speak
    // of the same number even if the field is edited in between.
    const QString number = _editName->text(), code = countryCode;
    // The first lambda does the request without touching the screen and returns success and reply
    // as a pair. The second gets the screen as self and is the place for member and widget
    // changes.
    runGlobal(
        this,
        [number, code, type] {
            QString reply;
            const bool ok = requestRegSendCode(number, code, type, &reply);
            return std::make_pair(ok, reply);
        },
        [number](RegistController *self, const std::pair<bool, QString> &answer) {
            // Cleared before the branches below, since each of the three outcomes ends the
            // request. If it stayed set on one of them, registerProcess() would return at once
            // from then on.
            self->_isUserNameChecking = false;
            self->hideTipMessage();
            const QVariantMap reply = replyMap(answer.second);
            if (answer.first) {
                self->hideHUDView();
                // Stores the number the code was really sent to, because
                // registerFirstStepSuccess() reads this member for the next screen.
                self->registerNumber = number;
                self->SendVerificationCodeCountNumber = verificationCodeCountNumber(self->countryCode);
                // A reply without deviceid leaves an empty string here, which is then carried
                // through steps 2 and 3 into requestRegister().
                self->device_ID = reply.value(QStringLiteral("deviceid")).toString();
                self->registerFirstStepSuccess();
                return;
            }
            // errno 302 means the number already has an account, so the user is offered the login
            // instead of an error text. Other failures, including a reply that is not valid, fall
            // through to failureText().
            if (isApiResponseValid(answer.second) && reply.value(QStringLiteral("errno")).toInt() == 302) {
                self->hideHUDView();
                auto *alert = new AlertView(QvProgressHUD::promptTitle(),
                    QStringLiteral("您的号码%1已经注册,请直接登录").arg(number), self, QStringLiteral("返回"),
                    { QStringLiteral("登录") });
                alert->setProperty("tag", 2);
                alert->show();
                return;
            }
            self->showTipMessage(failureText(answer.second));
        });
}

// Button 0 is the cancel button and 1 the first other button. Cancelling the tag 1 alert does
// nothing, while cancelling tag 2 returns the user to the number field. An alert without a tag
// reads as 0 and matches no branch.
void RegistController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    const int tag = alert->property("tag").toInt();
    // The type is worked out again from the country code, since the alert carries nothing but its
    // tag.
    if (tag == 1 && buttonIndex == 1)
        onRegisterClick(sendsSmsCode(countryCode) ? kSms : kAudio);
    else if (tag == 2 && buttonIndex == 0)
        _editName->setFocus();
    else if (tag == 2 && buttonIndex == 1)
        goRegisterLoginViewController();
}

void RegistController::onAgreeChoseClick()
{
    m_termsDeclined = !m_termsDeclined;
    _btnAgreeChose->setImages(Image::builtinImageNamed(m_termsDeclined ? QStringLiteral("more_hide_pwd.png")
                                                                       : QStringLiteral("more_show_pwd.png")),
        QPixmap());
}

void RegistController::onAgreeViewClick()
{
    pushScreen(new ProtocolViewController);
}

void RegistController::selectCountryCode()
{
    openCountryPicker(countryCodeTitle, countryCodeButton);
}

void RegistController::countryCodeSelectViewController(const QString &name, const QString &code)
{
    // The stored form has a leading 00: a picked code of 86 becomes 0086. Places that show it
    // after a plus sign pass it through withoutZeros() first.
    countryCode = QStringLiteral("00") + code;
    showCountry(countryCodeTitle, countryCodeButton);
    // Set after showCountry(), so the name the user picked has the last word on the button. An
    // empty name leaves the text as showCountry() left it.
    if (!name.isEmpty())
        countryCodeButton->setText(name);
}

void RegistController::registerFirstStepSuccess()
{
    platform::Analytics::instance()->event(QStringLiteral("RegisterSecondStepViewController"));
    pushScreen(new RegisterSecondStepViewController(
        registerNumber, SendVerificationCodeCountNumber, countryCode, device_ID));
}

void RegistController::goRegisterLoginViewController()
{
    pushScreen(new RegisterLoginViewController(registerNumber, countryCode));
}

// --- Step 2 --------------------------------------------------------------------------------------

RegisterSecondStepViewController::RegisterSecondStepViewController(
    const QString &number, int countNumber, const QString &code, const QString &deviceId)
    : VerificationCodeViewController(QStringLiteral("RegisterSecondStepViewController"))
    , tipLabel(new QLabel(this))
    , sendPhoneLabel(new ElidingLabel(this))
    , fieldBackground(new QLabel(this))
    , textField(new PasswordTextField(this))
    , notReceiveSMSButton(new QPushButton(QStringLiteral("没收到验证码"), this))
{
    registerNumber = number;
    SendVerificationCodeCountNumber = countNumber;
    countryCode = code;
    device_ID = deviceId;
    tipLabel->setGeometry(20, 3, 290, 60);
    tipLabel->setWordWrap(true);
    sendPhoneLabel->setGeometry(110, 15, 150, 21);
    sendPhoneLabel->hide();
    fieldBackground->setScaledContents(true);
    notReceiveSMSButton->setFlat(true);
    // The length limit matters to the handler below, which submits when the text is exactly this
    // long.
    installTypingGuard(textField, kVerificationCodeLength);
    connect(notReceiveSMSButton, &QPushButton::clicked, this, [this] { notReceiveSMSAction(); });
    // The fourth character submits, as "下一步" would; only while the screen is shown.
    connect(textField, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_visible && text.size() == kVerificationCodeLength)
            nextStepAction();
    });
}

void RegisterSecondStepViewController::viewDidLoad()
{
    LoginBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("验证手机"));
    // The first code came the way step 1 chose, so the tip names that way.
    isSMSOrAudioCode = sendsSmsCode(countryCode);
    tipLabel->setFont(tipLabelFont);
    tipLabel->setStyleSheet(tipStyle(kTipGrey));
    sendPhoneLabel->setStyleSheet(tipStyle(kTipGrey));
    fieldBackground->setPixmap(Image::imageNamed(QStringLiteral("login_textfieldBkg.png")));
    styleField(textField, QStringLiteral("login_verCode.png"), QStringLiteral("请输入验证码"), textFieldFont);
    // A widget keeps only the last style sheet set on it, so this must follow styleField(). The
    // transparent background lets fieldBackground, which has the same geometry, show through.
    textField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    textField->setInputMethodHints(Qt::ImhDigitsOnly);
    notReceiveSMSButton->setFont(veriCodeBtnFont);
    notReceiveSMSButton->setStyleSheet(linkStyle(kLinkBlue) + QStringLiteral(" text-align: left;"));
    setInitialFocus(textField);
}

// Restarts the countdown from kStartSeconds at each appearance, so coming back from a later screen
// begins a full wait again. The texts are rebuilt here too.
void RegisterSecondStepViewController::viewWillAppear(bool animated)
{
    LoginBaseViewController::viewWillAppear(animated);
    registerTimeLong = kStartSeconds;
    startTimeWithTimeLong(kStartSeconds);
    layoutSubViews();
    sendPhoneLabel->setElideMode(Qt::ElideMiddle);
    // With country code 0086 the label reads +86 followed directly by the number.
    sendPhoneLabel->setFullText(QStringLiteral("+%1%2").arg(withoutZeros(countryCode), registerNumber));
    sendPhoneLabel->setFont(systemFont(15));
    // Set last, so that layoutSubViews() above still finds it false and leaves the focus alone.
    // From here on a complete code submits itself.
    m_visible = true;
}

// Clearing the flag keeps text changes in a covered screen from submitting a code, and keeps
// layoutSubViews() from pulling the focus to a hidden field.
void RegisterSecondStepViewController::viewWillDisappear(bool)
{
    m_visible = false;
    registerTimeLong = kStartSeconds;
}

void RegisterSecondStepViewController::layoutSubViews()
{
    // The text message wording needs both a Chinese country code and isSMSOrAudioCode; otherwise
    // the tip announces a phone call.
    const bool smsTip = isChinCountryCode(countryCode) && isSMSOrAudioCode;
    // The offset is 18 only for a call whose calling number is known, else 8. The field then sits
    // at y = 68 or 58, and the button below it at 113 or 103.
    const int b
        = !smsTip && !UserInfoManager::sharedInstance()->getSendAudioTelphoneNumber().isEmpty() ? 18 : 8;
    tipLabel->setText(
        (smsTip ? QStringLiteral("验证码已发送到您的手机(%1)，请注意查收，本条短信不会产生任何费用。")
                : QStringLiteral("Voxlin小助手正在呼叫您的手机(%1)，请注意接听，本次通话不会产生任何费用。"))
            .arg(registerNumber));
    fieldBackground->setGeometry(15, b + 50, 290, 45);
    textField->setGeometry(15, b + 50, 290, 45);
    notReceiveSMSButton->setGeometry(10, b + 95, 100, 44);
    showCount();
    // A new code while the screen is shown gives the keyboard back to the field; as the screen comes
    // up, its initial focus does.
    if (m_visible)
        textField->setFocus();
}

QList<QLineEdit *> RegisterSecondStepViewController::inputFields() const
{
    return { textField };
}

QStringList RegisterSecondStepViewController::resendTypes() const
{
    // Text messages reach Chinese numbers only.
    if (isChinCountryCode(countryCode))
        return VerificationCodeViewController::resendTypes();
    return { kAudio };
}

// Posts the request to the main queue instead of sending it directly, so the caller finishes
// first. The screen may be destroyed before the queued block runs, which is why it holds a
// QPointer and tests it.
void RegisterSecondStepViewController::resendCode(const QString &type)
{
    QPointer<RegisterSecondStepViewController> self(this);
    platform::dispatch_main_async([self, type] {
        if (self)
            self->sendVerificationCodeByType(type);
    });
}

// Going back ends the countdown here; going forward ends it in checkingVerificationCode() once the
// code is accepted.
void RegisterSecondStepViewController::onGoBack()
{
    LoginBaseViewController::onGoBack();
    stopRegisterTimer();
}

void RegisterSecondStepViewController::nextStepAction()
{
    textField->clearFocus();
    // A code that fails the local check costs no request, and the countdown is left running.
    if (!checkVerificationCodeIsOk(textField->text()))
        return;
    checkingVerificationCode();
}

void RegisterSecondStepViewController::checkingVerificationCode()
{
    showWaitingTipMessage(QStringLiteral("正在验证手机..."));
    // The code is copied now, because the answer must store the one that was checked and not what
    // the field holds by then.
    const QString number = registerNumber, code = textField->text();
    runGlobal(
        this,
        [number, code] {
            QString reply;
            const bool ok = requestVerifyCode(number, code, &reply);
            return std::make_pair(ok, reply);
        },
        [code](RegisterSecondStepViewController *self, const std::pair<bool, QString> &answer) {
            self->hideTipMessage();
            const QString content = replyMap(answer.second).value(QStringLiteral("content")).toString();
            // A refused code leaves the countdown and the screen as they are, so the user can type
            // again or ask for a new code.
            if (!answer.first) {
                self->showTipMessage(failureText(answer.second));
                return;
            }
            self->stopRegisterTimer();
            // Must be set before checkVerificationCodeSuccess(), which passes it on to step 3 for
            // the new screen.
            self->verificationCode = code;
            if (content.isEmpty())
                self->showTipMessage(networkTroubleText());
            else
                self->showSucessHUDView(content);
            self->checkVerificationCodeSuccess();
        });
}

void RegisterSecondStepViewController::checkVerificationCodeSuccess()
{
    platform::Analytics::instance()->event(QStringLiteral("RegisterThirdStepViewController"));
    pushScreen(new RegisterThirdStepViewController(registerNumber, verificationCode, countryCode, device_ID));
}

// --- Step 3 --------------------------------------------------------------------------------------

RegisterThirdStepViewController::RegisterThirdStepViewController(
    const QString &number, const QString &code, const QString &countryCodeValue, const QString &deviceId)
    : LoginBaseViewController(QStringLiteral("RegisterThirdStepViewController"))
    , passwordTextField(new LoginTextField(this))
    , enableUploadContactBtn(new ImageButton(this))
    , tipLabel(new QLabel(QStringLiteral("请设置登录密码"), this))
{
    registerNumber = number;
    verificationCode = code;
    countryCode = countryCodeValue;
    device_ID = deviceId;
    tipLabel->setGeometry(20, 10, 280, 30);
    passwordTextField->setGeometry(15, 46, 290, 45);
    showPasswordButton = addPasswordEye(passwordTextField);
    enableUploadContactBtn->setGeometry(15, 104, 290, 30);
    enableUploadContactBtn->setText(QStringLiteral("将使用您的通讯录自动找到Voxlin好友"));
    // The same kPasswordMax feeds the placeholder in viewDidLoad(), so the limit on typing and the
    // range shown to the user stay in step.
    installTypingGuard(passwordTextField, kPasswordMax);
    connect(enableUploadContactBtn, &QAbstractButton::clicked, this, [this] { enableUpContactsAction(); });
    connect(passwordTextField, &QLineEdit::returnPressed, this, [this] { rightButtonAction(); });
}

void RegisterThirdStepViewController::viewDidLoad()
{
    LoginBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("设置密码"));
    tipLabel->setFont(tipLabelFont);
    tipLabel->setStyleSheet(tipStyle(kTipGrey));
    styleField(passwordTextField, QStringLiteral("login_verCode.png"),
        QStringLiteral("%1-%2位字符").arg(kPasswordMin).arg(kPasswordMax), textFieldFont);
    // Uploading contacts is on at first, with the matching picture. The value is an int, 0 or 1,
    // because it goes to requestRegister() in that form.
    enableUploadContact = 1;
    enableUploadContactBtn->setImages(selctedImage, QPixmap());
    enableUploadContactBtn->setFont(veriCodeBtnFont);
    enableUploadContactBtn->setTitleColor(kTipGrey);
    setInitialFocus(passwordTextField);
}

void RegisterThirdStepViewController::onGoBack()
{
    LoginBaseViewController::onGoBack();
    passwordTextField->clearFocus();
}

void RegisterThirdStepViewController::enableUpContactsAction()
{
    enableUploadContact = enableUploadContact ? 0 : 1;
    enableUploadContactBtn->setImages(enableUploadContact ? selctedImage : notSelectedImage, QPixmap());
}

void RegisterThirdStepViewController::rightButtonAction()
{
    passwordTextField->clearFocus();
    if (checkPasswordIsOk(passwordTextField->text()))
        startRegister();
}

// Sends the registration from the screen's queue and handles the answer on the main queue. The
// outer block only carries self along and does not test it, so the request is made even if the
// screen has closed; the inner block then drops the answer.
void RegisterThirdStepViewController::startRegister()
{
    showWaitingTipMessage(QStringLiteral("正在注册"));
    // Everything the request needs is copied here, so the queued block reads no members or
    // widgets.
    const QString number = registerNumber, pwd = passwordTextField->text(), code = countryCode,
                  device = device_ID;
    const int allowed = enableUploadContact;
    QPointer<RegisterThirdStepViewController> self(this);
    queue()->async([self, number, pwd, code, device, allowed] {
        QString reply;
        const bool ok = requestRegister(number, pwd, code, device, allowed, &reply);
        platform::dispatch_main_async([self, ok, reply] {
            if (!self)
                return;
            self->hideTipMessage();
            if (!ok) {
                self->showTipMessage(failureText(reply));
                return;
            }
            platform::Analytics::instance()->event(QStringLiteral("RegisterStepFinished"));
            self->registerSuccess();
        });
    });
}

// Runs on the main queue after the service has accepted the registration. Name, password, country
// code and the contact choice are stored before startLoginWithMobile() is called, so the account
// is already on record when the login begins.
void RegisterThirdStepViewController::registerSuccess()
{
    UserInfoManager::setOnlineFlag(QStringLiteral("1"));
    password = passwordTextField->text();
    auto *store = UserInfoManager::sharedInstance();
    store->saveName(registerNumber, password);
    store->saveCountryCode(countryCode);
    // Turns the 0 or 1 of the check button into the bool the store takes.
    store->setUploadAddressBookStatus(enableUploadContact == 1);
    loginSetUpContactFlag(true);
    startLoginWithMobile(registerNumber, password, countryCode);
}

// --- Already registered ----------------------------------------------------------------------------

RegisterLoginViewController::RegisterLoginViewController(const QString &number, const QString &code)
    : LoginBaseViewController(QStringLiteral("RegisterLoginViewController"))
    , tipLabel(new QLabel(this))
    , passwordTextField(new LoginTextField(this))
    , loginButton(new ImageButton(this))
    , findPwdButton(new QPushButton(QStringLiteral("忘记密码?"), this))
{
    registerNumber = number;
    countryCode = code;
    // The number with the longest country codes takes the tip to a second line.
    tipLabel->setGeometry(20, 4, 280, 40);
    tipLabel->setWordWrap(true);
    passwordTextField->setGeometry(15, 46, 290, 45);
    findPwdButton->setGeometry(20, 100, 100, 22);
    findPwdButton->setFlat(true);
    loginButton->setGeometry(20, 132, 280, 44);
    loginButton->setText(QStringLiteral("登录"));
    connect(loginButton, &QAbstractButton::clicked, this, [this] { loginAction(); });
    connect(findPwdButton, &QPushButton::clicked, this, [this] { finPwdAction(); });
    connect(passwordTextField, &QLineEdit::returnPressed, this, [this] { loginAction(); });
}

void RegisterLoginViewController::viewDidLoad()
{
    LoginBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("登录"));
    // For 0086 the tip shows +86 and the number, so the user can see which account the password
    // belongs to.
    tipLabel->setText(
        QStringLiteral("号码+%1%2已注册,请直接登录").arg(withoutZeros(countryCode), registerNumber));
    tipLabel->setFont(tipLabelFont);
    tipLabel->setStyleSheet(tipStyle(kTipGrey));
    styleField(passwordTextField, QStringLiteral("login_passwordIcon.png"), QStringLiteral("请输入密码"),
        textFieldFont);
    // Step 3 adds an eye button to its password field; this screen adds none, so the input is
    // masked here directly.
    passwordTextField->setEchoMode(QLineEdit::Password);
    findPwdButton->setFont(veriCodeBtnFont);
    findPwdButton->setStyleSheet(linkStyle(kLinkBlue) + QStringLiteral(" text-align: left;"));
    loginButton->setBackgroundImages(loginImage, loginImageHL, true);
    loginButton->setTitleColor(Qt::white);
    loginButton->setFont(loginButtonFont);
    setInitialFocus(passwordTextField);
}

// Serves both the button and the Return key. The number is the one given to the constructor and
// cannot be edited here, yet it is checked together with the password before a login starts.
void RegisterLoginViewController::loginAction()
{
    passwordTextField->clearFocus();
    if (checkMobileAndPasswordIsOk(registerNumber, passwordTextField->text(), countryCode))
        startLoginWithMobile(registerNumber, passwordTextField->text(), countryCode);
}

void RegisterLoginViewController::finPwdAction()
{
    passwordTextField->clearFocus();
    // Hands over the number and country code, so the password recovery begins with the account the
    // user was about to log in to.
    pushScreen(new GetPwdFirstStepViewController(registerNumber, countryCode));
}
