/*
 * Carries what the account screens have in common: the number form, input checks, notices, and the
 * code, reset and login requests. A flow puts up the waiting notice, hands its blocking call to
 * runRequest, and gets the answer back on the main thread, where the touch cover comes down and
 * the next screen, notice or login step follows. The queue for these requests is made in
 * viewDidLoad, so none may start before it. The login request takes its account from
 * UserInfoManager rather than from arguments, so the credentials are stored before it runs and
 * adjusted once the reply is known.
 */
#include "account/LoginBaseViewController.h"

#include "core/CountryCodeTable.h"

#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

#include "account/AccountScreens.h"
#include "account/LoginTextField.h"
#include "core/CommonHelpers.h"
#include "core/UserSession.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "shell/AppServices.h"
#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/Analytics.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/AttributedString.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/QvProgressHUD.h"

namespace {

const QString kWrongMobile = QStringLiteral("请输入正确的手机号码");

// A reply that cannot be parsed counts as an empty map, so callers get an empty string both for a
// broken reply and for one without "content".
QString replyContent(const QString &reply)
{
    return parseApiReply(reply).value_or(QVariantMap()).value(QStringLiteral("content")).toString();
}

void setFlag(const char *key, bool value)
{
    auto *defaults = platform::UserDefaults::standard();
    defaults->setValue(QString::fromLatin1(key), value);
    defaults->synchronize();
}

bool flag(const char *key)
{
    return platform::UserDefaults::standard()->value(QString::fromLatin1(key)).toBool();
}

} // namespace

LoginBaseViewController::LoginBaseViewController(const QString &nibName)
    : ViewController(nibName)
{
}

LoginBaseViewController::~LoginBaseViewController()
{
    // A request still running finishes on its own thread, never waited for here; its answer finds the
    // screen gone.
    platform::SerialQueue::retire(std::move(m_queue));
    // The cover is a child of the top-level window, not of this screen, so it would outlive the
    // screen and go on covering the window if it were not deleted here. Deleting null is harmless
    // when no waiting notice was ever shown.
    delete m_touchCover.data();
    if (auto *hud = QvProgressHUD::existingInstance())
        hud->hideProgress();
}

// Runs work on the screen's serial queue and answer on the main thread. Work must capture copies
// and touch nothing of the screen, which may be deleted while it runs; answer may use the screen
// freely. Two requests from one screen run one after the other.
template<typename Work, typename Answer>
void LoginBaseViewController::runRequest(Work work, Answer answer)
{
    QPointer<LoginBaseViewController> self(this);
    // Raised here by the calling GUI thread and lowered in the main-thread block below, so the
    // counter needs no lock as long as requests are started from the GUI thread.
    ++m_answersPending;
    m_queue->async([self, work, answer]() mutable {
        auto result = work();
        platform::dispatch_main_async([self, result, answer]() mutable {
            // The screen died while the request ran: the answer is dropped, and the counter went
            // with the screen.
            if (!self)
                return;
            answer(result);
            // The pointer is tested again because the answer itself may have destroyed the screen.
            // For a popped screen with two requests outstanding, the first answer takes the count
            // from 2 to 1 and keeps it alive; the second reaches 0 and releases it.
            if (self && --self->m_answersPending == 0 && self->m_releasedByStack)
                self->deleteLater();
        });
    });
}

// A popped screen with answers outstanding is kept until runRequest has delivered the last of
// them, so a reply can still act on it. Otherwise it goes through deleteLater, which lets the
// handler that caused the pop return first.
void LoginBaseViewController::releaseAfterPop()
{
    if (m_answersPending > 0)
        m_releasedByStack = true;
    else
        deleteLater();
}

// Subclasses need this to have run before they build the number form or send a request: it creates
// the queue and loads the pictures and fonts that setUpNumberForm uses.
void LoginBaseViewController::viewDidLoad()
{
    m_queue = std::make_unique<platform::SerialQueue>(QStringLiteral("voxlin.account.") + nibName());
    loadLook();
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, QBrush(Image::imageNamed(QStringLiteral("public_bg.jpg"))));
    setPalette(palette);
    // A child widget paints its Window brush only with this switched on; without it the background
    // picture set in the palette would not appear.
    setAutoFillBackground(true);
    // Both buttons go through virtual methods, so a subclass changes their effect by overriding
    // onGoBack or rightButtonAction. The right button's title, by contrast, is read once, here.
    NavigationController::setNavigationLeftButton(this, [this] { onGoBack(); });
    NavigationController::setNavigationRightButton(
        this, getRightButtonTitle(), [this] { rightButtonAction(); });
}

// Names the pictures that loadLook and viewDidLoad ask for, spelled as they are there; keep the
// two in step.
QStringList LoginBaseViewController::lookPictureNames()
{
    return { QStringLiteral("login_countryCodeBkg.png"), QStringLiteral("login_countryCodeBkgHL.png"),
        QStringLiteral("contact_invite_cell_n.png"), QStringLiteral("contact_invite_cell_h.png"),
        QStringLiteral("contact_user_arrow_icon.png"), QStringLiteral("more_show_pwd"),
        QStringLiteral("more_hide_pwd"), QStringLiteral("public_bg.jpg") };
}

void LoginBaseViewController::loadLook()
{
    btnImage = Image::imageNamed(QStringLiteral("login_countryCodeBkg.png"));
    btnImageHL = Image::imageNamed(QStringLiteral("login_countryCodeBkgHL.png"));
    loginImage = Image::imageNamed(QStringLiteral("contact_invite_cell_n.png"));
    loginImageHL = Image::imageNamed(QStringLiteral("contact_invite_cell_h.png"));
    arrrowImage = Image::imageNamed(QStringLiteral("contact_user_arrow_icon.png"));
    selctedImage = Image::imageNamed(QStringLiteral("more_show_pwd"));
    notSelectedImage = Image::imageNamed(QStringLiteral("more_hide_pwd"));
    textFieldFont = systemFont(17, true);
    tipLabelFont = systemFont(14);
    veriCodeBtnFont = systemFont(14);
    loginButtonFont = systemFont(18);
}

// Done on each appearance rather than once at load, so coming back to this screen also brings the
// bar back.
void LoginBaseViewController::viewWillAppear(bool)
{
    if (auto *nav = navigationController())
        nav->setNavigationBarHidden(false);
}

// Focus is dropped first, so the field ends its editing while the screen is still in place. A
// screen outside a navigation stack has nothing to pop and stays.
void LoginBaseViewController::onGoBack()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    if (auto *nav = navigationController())
        nav->popViewController(true);
}

// Takes over the screen it is given: the navigation stack gets it, or it is deleted when there is
// no stack to hold it. Callers must not use the pointer afterwards. Null, as from a factory that
// made nothing, is ignored.
void LoginBaseViewController::pushScreen(ViewController *screen)
{
    if (!screen)
        return;
    if (auto *nav = navigationController())
        nav->pushViewController(screen, true);
    else
        delete screen;
}

// --- The number form ---------------------------------------------------------------------------

QString LoginBaseViewController::withoutZeros(const QString &code)
{
    // Strips one leading "00": "0086" becomes "86", while "86" comes back unchanged.
    return code.startsWith(QStringLiteral("00")) ? code.mid(2) : code;
}

// Call it once per field, since each call adds another leading icon.
void LoginBaseViewController::styleField(
    LoginTextField *field, const QString &icon, const QString &placeholder, const QFont &font)
{
    field->setFrame(false);
    field->setFont(font);
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    field->addAction(QIcon(Image::imageNamed(icon)), QLineEdit::LeadingPosition);
    field->setStyleSheet(boxedFieldStyle());
}

QString LoginBaseViewController::boxedFieldStyle()
{
    return QStringLiteral("QLineEdit { background: white; border: 1px solid #d6d6d6; border-radius: 4px; }");
}

QAction *LoginBaseViewController::addPasswordEye(QLineEdit *field)
{
    // One of the field's own trailing buttons: the field lays it out beside its clear button and keeps
    // its text clear of both, where a button laid over the field covered the clear button.
    QAction *eye = field->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("passwordEye"));
    // The echo mode is itself the state, so no separate flag can drift from it: a click on a field
    // in Password mode switches it to Normal and changes the icon, and the next click switches it
    // back.
    auto show = [field, eye](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(QIcon(Image::imageNamed(
            shown ? QStringLiteral("more_show_pwd.png") : QStringLiteral("more_hide_pwd.png"))));
    };
    show(false);
    QObject::connect(
        eye, &QAction::triggered, field, [field, show] { show(field->echoMode() != QLineEdit::Normal); });
    return eye;
}

void LoginBaseViewController::setUpNumberForm(
    ImageButton *codeTitle, ImageButton *country, LoginTextField *number, bool pickerEnabled)
{
    // Without a picker the pressed picture equals the normal one, so the button gives no sign of
    // reacting.
    country->setBackgroundImages(btnImage, pickerEnabled ? btnImageHL : btnImage, true);
    country->setIcon(QIcon(arrrowImage));
    country->setTitleColor(Qt::black);
    codeTitle->setBackgroundImages(btnImage, btnImage, true);
    codeTitle->setTitleColor(Qt::black);
    // Falls back to mainland China before the buttons are filled in, so showCountry has a code to
    // work with. The member keeps the "00" form that isChinCountryCode compares against.
    if (countryCode.isEmpty())
        countryCode = QStringLiteral("0086");
    showCountry(codeTitle, country);
    number->setFont(textFieldFont);
    number->setPlaceholderText(QStringLiteral("请输入手机号码"));
    number->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    number->setClearButtonEnabled(true);
    number->addAction(
        QIcon(Image::imageNamed(QStringLiteral("login_mobileIcon.png"))), QLineEdit::LeadingPosition);
    if (!registerNumber.isEmpty())
        number->setText(registerNumber);
}

// The code is shown and looked up without its zeros: "0086" gives "+86" on one button and the name
// found for "86" on the other.
void LoginBaseViewController::showCountry(ImageButton *codeTitle, ImageButton *country)
{
    const QString code = withoutZeros(countryCode);
    codeTitle->setText(QStringLiteral("+%1").arg(code));
    country->setText(countryDisplayName(code));
}

void LoginBaseViewController::openCountryPicker(ImageButton *codeTitle, ImageButton *country)
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    const auto &make = AccountScreens::instance().countryCodeSelectViewController;
    if (!make)
        return;
    // The picker calls back whenever the user chooses, perhaps after this screen or its buttons
    // are gone, so the callback holds guarded pointers and does nothing if one has become null.
    QPointer<LoginBaseViewController> self(this);
    QPointer<ImageButton> title(codeTitle), name(country);
    pushScreen(make([self, title, name](const QString &, const QString &code) {
        if (!self || !title || !name)
            return;
        // The picker's code is taken without a prefix and stored in the "00" form: "86" becomes
        // "0086", which showCountry strips again for display.
        self->countryCode = QStringLiteral("00") + code;
        self->showCountry(title, name);
    }));
}

// --- Notices ------------------------------------------------------------------------------------

void LoginBaseViewController::showTipMessage(const QString &message)
{
    QvProgressHUD::shareInstance()->showFailInView(this, message);
}

void LoginBaseViewController::showSucessHUDView(const QString &message)
{
    QvProgressHUD::shareInstance()->showSucessMsgWithView(this, message);
}

// Lays an invisible widget over the whole window, not just this screen, so that presses do not
// reach the fields and buttons beneath while a request runs. Pair it with hideTipMessage once the
// answer is in.
void LoginBaseViewController::showWaitingTipMessage(const QString &message)
{
    if (QWidget *top = window()) {
        if (!m_touchCover)
            m_touchCover = new QWidget(top);
        // The cover is created once and reused, so its size is taken from the window again at each
        // showing.
        m_touchCover->setGeometry(top->rect());
        m_touchCover->show();
        m_touchCover->raise();
    }
    QvProgressHUD::shareInstance()->showWating(this, message);
}

// Lifts only the touch cover. The waiting HUD stays up until the caller shows another notice or
// calls hideHUDView, which is why the flows below do one or the other.
void LoginBaseViewController::hideTipMessage()
{
    if (m_touchCover)
        m_touchCover->hide();
}

bool LoginBaseViewController::isTouchCoverShown() const
{
    return m_touchCover && m_touchCover->isVisible();
}

void LoginBaseViewController::hideHUDView()
{
    if (auto *hud = QvProgressHUD::existingInstance())
        hud->hideProgress();
}

void LoginBaseViewController::showTipMessageHaveMakeSureButton(const QString &message)
{
    (new AlertView(QvProgressHUD::promptTitle(), message, nullptr, QStringLiteral("确定")))->show();
}

// Without a cancel button this is just a plain tip and the title is dropped. With one, the user's
// choice needs someone to receive it, so a null delegate means no prompt at all.
void LoginBaseViewController::showTipTitle(
    const QString &title, const QString &message, AlertViewDelegate *delegate, bool cancelButton)
{
    if (!cancelButton) {
        showTipMessage(message);
        return;
    }
    if (!delegate)
        return;
    m_tipAlert = new AlertView(title, message, delegate, QStringLiteral("取消"), { QStringLiteral("确定") });
    m_tipAlert->show();
}

// Answers the prompt last opened by showTipTitle as if button 0 had been pressed; does nothing if
// there is none.
void LoginBaseViewController::autoHideWaitingView()
{
    if (m_tipAlert)
        m_tipAlert->dismissWithClickedButtonIndex(0);
}

// Leaves the number and password in the login entry screen's members; its text fields are not
// touched here. Nothing happens when the entry screen is absent or of another class.
void LoginBaseViewController::setEntryViewMobile(const QString &mobile, const QString &pwd)
{
    auto *entry
        = qobject_cast<LoginBaseViewController *>(VoxlAppDelegate::sharedInstance()->entryViewController());
    if (!entry)
        return;
    entry->registerNumber = mobile;
    entry->password = pwd;
}

// --- Input checks -------------------------------------------------------------------------------

bool LoginBaseViewController::checkNetWorkIsOk()
{
    // Reads the stored reachability flag and sends nothing, so it is cheap enough to head each of
    // the checks below.
    if (networkReachableFlag)
        return true;
    showTipMessage(networkTroubleText());
    return false;
}

// Accepts exactly 11 characters, a "1" followed by ten digits. The loop starts at index 1 because
// the first character is tested in the return line.
bool LoginBaseViewController::LoginCheckIsChinaMobile(const QString &number)
{
    const QString trimmed = number.trimmed();
    if (trimmed.size() < 2)
        return false;
    for (qsizetype i = 1; i < trimmed.size(); ++i) {
        if (trimmed.at(i) < u'0' || trimmed.at(i) > u'9')
            return false;
    }
    // The untrimmed length is tested too, so a padded number fails: one leading space makes number
    // 12 long although trimmed is 11.
    return trimmed.size() == 11 && number.size() == 11 && trimmed.at(0) == u'1';
}

bool LoginBaseViewController::isChinCountryCode(const QString &code)
{
    // An exact match on the stored form; "86" or "+86" would count as a foreign code.
    return code == u"0086";
}

bool LoginBaseViewController::checkMobileIsOk(const QString &number, const QString &code)
{
    if (!checkNetWorkIsOk())
        return false;
    // The message doubles as the verdict, with empty meaning the number passed. Mainland numbers
    // must fit the 11-digit form; others need a dial string shorter than 12 characters, so 11 pass
    // and 12 do not.
    QString message;
    if (number.isEmpty())
        message = kWrongMobile;
    else if (isChinCountryCode(code))
        message = LoginCheckIsChinaMobile(number) ? QString() : QStringLiteral("请输入11位手机号码");
    else
        message = is_dial_string(number) && number.size() < 12 ? QString() : kWrongMobile;
    if (message.isEmpty())
        return true;
    showTipMessage(message);
    return false;
}

// Only the length is judged, and both limits are allowed values. When offline, the network tip
// takes the place of the length tip.
bool LoginBaseViewController::checkPasswordIsOk(const QString &pwd)
{
    if (!checkNetWorkIsOk())
        return false;
    if (pwd.size() >= kPasswordMin && pwd.size() <= kPasswordMax)
        return true;
    showTipMessage(QStringLiteral("请输入%1-%2位密码").arg(kPasswordMin).arg(kPasswordMax));
    return false;
}

bool LoginBaseViewController::checkVerificationCodeIsOk(const QString &code)
{
    if (!checkNetWorkIsOk())
        return false;
    // Length and content fail with different tips: a code of the wrong length is told the expected
    // length, one of the right length with unfit characters is told to enter a correct code.
    if (code.size() == kVerificationCodeLength) {
        if (is_dial_string(code))
            return true;
        showTipMessage(QStringLiteral("请输入正确的验证码"));
        return false;
    }
    showTipMessage(QStringLiteral("请输入%1位验证码").arg(kVerificationCodeLength));
    return false;
}

// Unlike the number, password and code checks, this one shows no tip; the caller only gets false.
bool LoginBaseViewController::checkCountryCodeIsOK(const QString &code)
{
    return !code.isEmpty();
}

bool LoginBaseViewController::checkMobileAndPasswordIsOk(
    const QString &number, const QString &pwd, const QString &code)
{
    // The && stops at the first failure, so the user sees one tip at a time, the number's before
    // the password's.
    return checkMobileIsOk(number, code) && checkPasswordIsOk(pwd);
}

bool LoginBaseViewController::checkMobileAndCountryCodeIsOK(const QString &number, const QString &code)
{
    return checkMobileIsOk(number, code) && checkCountryCodeIsOK(code);
}

bool LoginBaseViewController::checkVerificationCodeAndPasswordIsOK(const QString &code, const QString &pwd)
{
    return checkVerificationCodeIsOk(code) && checkPasswordIsOk(pwd);
}

bool LoginBaseViewController::passwordTextFieldEnable(const QString &replacement, const QString &currentText)
{
    // An empty replacement is a deletion and is allowed even in a full field. Otherwise the length
    // before the edit counts, not the one after it, so a paste into a field with room left goes in
    // whole and checkPasswordIsOk judges the result.
    return replacement.isEmpty() || currentText.size() < kPasswordMax;
}

bool LoginBaseViewController::veriCodeTextFieldEnable(const QString &replacement, const QString &currentText)
{
    return replacement.isEmpty() || currentText.size() < kVerificationCodeLength;
}

void LoginBaseViewController::installTypingGuard(QLineEdit *field, int maxLength)
{
    // Shared by both connections below, so the last known text lives as long as either of them
    // does.
    auto previous = std::make_shared<QString>(field->text());
    connect(field, &QLineEdit::textEdited, field, [field, maxLength, previous](const QString &text) {
        // Only an edit that makes the text longer counts as typing; deleting, or replacing a
        // selection with something no longer than it, passes even at the limit.
        const bool typed = text.size() > previous->size();
        if (typed && previous->size() >= maxLength) {
            // Puts the cursor back where it was before the refused character: typing at position 2
            // of a full field moves it to 3, and 3 - 1 gives 2 again. setText does not emit
            // textEdited, so this handler is not re-entered.
            const int cursor = field->cursorPosition() - int(text.size() - previous->size());
            field->setText(*previous);
            field->setCursorPosition(qMax(0, cursor));
            return;
        }
        *previous = text;
    });
    // Text set by the program (restoring an account, clearing) is the new starting point.
    connect(field, &QLineEdit::textChanged, field, [previous](const QString &text) { *previous = text; });
}

// --- Codes ---------------------------------------------------------------------------------------

bool LoginBaseViewController::sendsSmsCode(const QString &code)
{
    // Mainland numbers with a nonzero SMS count get a text message; in the other cases
    // getPasswordTipString announces a phone call.
    return isChinCountryCode(code) && UserInfoManager::sharedInstance()->getSmsVerificationCodeCount() != 0;
}

QString LoginBaseViewController::processCountryCode(const QString &code)
{
    return CountryCodeTable::processCountryCode(code);
}

QString LoginBaseViewController::getPasswordTipString(const QString &number, const QString &code)
{
    const QString text = sendsSmsCode(code) ? QStringLiteral("我们将发送验证码到这个号码:+%1%2")
                                            : QStringLiteral("我们将通过呼叫告知验证码,号码:+%1%2");
    // Both values go in with one call, so a "%1" inside the first could not be taken for a
    // placeholder when the second is inserted.
    return text.arg(processCountryCode(code), number);
}

// The number handed to the reset screen when it opens. For a mainland code, a stored count of 0
// gives 3, 1 gives 2, and 2 or more gives 1; other countries get 3 whatever the count.
int LoginBaseViewController::verificationCodeCountNumber(const QString &code)
{
    const int count = UserInfoManager::sharedInstance()->getSmsVerificationCodeCount();
    if (!isChinCountryCode(code) || count == 0)
        return 3;
    return count == 1 ? 2 : 1;
}

// --- Flows ---------------------------------------------------------------------------------------

void LoginBaseViewController::sendVerificationCodeByType(const QString &type)
{
    showWaitingTipMessage(QStringLiteral("正在发送验证码"));
    // Copied on the GUI thread because the work lambda must not read the screen's members from the
    // queue.
    const QString number = registerNumber, code = countryCode;
    runRequest(
        [number, code, type] {
            QString reply = QStringLiteral("");
            const bool ok = requestRegSendCode(number, code, type, &reply);
            return std::make_pair(ok, reply);
        },
        [this](const std::pair<bool, QString> &answer) {
            hideTipMessage();
            const QString content = replyContent(answer.second);
            // Success also needs a text to show. An accepted request with empty content goes to
            // failureText, which then gives the network wording.
            if (answer.first && !content.isEmpty())
                showSucessHUDView(content);
            else
                showTipMessage(failureText(answer.second));
        });
}

// Asks for a reset code, for the first screen and for a resend alike. The first time, success
// opens the next reset screen; on a resend the user stays put and only sees the service's message.
void LoginBaseViewController::findPasswordAction(
    const QString &number, const QString &code, const QString &type, bool isFirstGetVerCode)
{
    showWaitingTipMessage(QStringLiteral("正在发送验证码"));
    runRequest(
        [number, code, type] {
            QString reply;
            const bool ok = requestLoginSendCode(number, code, type, &reply);
            return std::make_pair(ok, reply);
        },
        [this, number, code, isFirstGetVerCode](const std::pair<bool, QString> &answer) {
            hideTipMessage();
            const QVariantMap reply = parseApiReply(answer.second).value_or(QVariantMap());
            const QString content = reply.value(QStringLiteral("content")).toString();
            if (answer.first) {
                // Stored before the next screen opens and replaced on each resend, so it matches
                // the latest successful reply; a reply without "deviceid" leaves it empty.
                device_ID = reply.value(QStringLiteral("deviceid")).toString();
                if (isFirstGetVerCode) {
                    // Opening a screen brings no notice to replace the waiting HUD, so it has to
                    // be hidden explicitly.
                    hideHUDView();
                    findPasswordSuccess(number, code);
                } else if (!content.isEmpty()) {
                    showSucessHUDView(content);
                } else {
                    showTipMessage(networkTroubleText());
                }
            } else if (reply.value(QStringLiteral("errno")).toInt() == 404) {
                // 404 means the number has no account, so instead of an error the user is taken to
                // registration with the same number and country.
                hideHUDView();
                mobileRegister(number, code);
            } else {
                showTipMessage(failureText(answer.second));
            }
        });
}

void LoginBaseViewController::findPasswordSuccess(const QString &number, const QString &code)
{
    if (const auto &make = AccountScreens::instance().getPwdController)
        pushScreen(make(number, verificationCodeCountNumber(code), code));
}

void LoginBaseViewController::mobileRegister(const QString &number, const QString &code)
{
    hideHUDView();
    platform::Analytics::instance()->event(QStringLiteral("RegistController"));
    // The registration factory is called without a null check, so it must be set in AccountScreens
    // before a reset or login can lead here.
    pushScreen(AccountScreens::instance().registController(number, code));
}

void LoginBaseViewController::startLoginWithMobile(
    const QString &number, const QString &pwd, const QString &code)
{
    showWaitingTipMessage(QStringLiteral("正在登录..."));
    auto *settings = UserInfoManager::sharedInstance();
    // The web login reads the account from the store.
    settings->saveName(number, pwd);
    settings->saveCountryCode(code);
    // Only a change is written: a number that is not an account must leave no per-account file behind,
    // and for one that never chose a skin the defaults need none.
    const QVariant theme = settings->getUserThemeDictionary().value(number);
    const QString themeId = theme.isValid() ? theme.toString() : QStringLiteral("0");
    const QString storedTheme = settings->getThemePackID();
    // An empty stored theme counts as "0", the same default as a missing entry. An account without
    // a theme on a device that never stored one therefore compares "0" with "0" and writes
    // nothing.
    if (themeId != (storedTheme.isEmpty() ? QStringLiteral("0") : storedTheme))
        settings->saveThemePackID(themeId);
    // A number without an entry converts to 0, so the keypad background follows the same rule:
    // missing means default, and only a difference is written.
    const int keypadBg = settings->getUserPadDictionary().value(number).toInt();
    if (keypadBg != settings->getKeypadBgID())
        settings->saveKeypadBgID(keypadBg);

    // Kept outside the store because loginAnswered still needs the number for its message and for
    // saving it without a password.
    login_UserName = number;
    login_CountryCode = code;
    runRequest(
        [] {
            // The holder works both ways: it goes in carrying the event name and comes back with
            // the "errno" and "content" that loginAnswered reads after a failure.
            QVariantMap holder { { QStringLiteral("Event"), QStringLiteral("LoginAction") } };
            const bool ok = webLogin(&holder);
            return std::make_pair(ok, holder);
        },
        [this](const std::pair<bool, QVariantMap> &answer) {
            hideTipMessage();
            if (answer.first)
                loginSucceeded();
            else
                loginAnswered(answer.second);
        });
}

// loginWebSuccess comes before authSuccess, so the app delegate gets registerSuccessed ahead of
// loginSuccessed. The waiting HUD stays up until both are done.
void LoginBaseViewController::loginSucceeded()
{
    UserInfoManager::sharedInstance()->saveHidePreViewGuide(true);
    loginWebSuccess();
    authSuccess();
    hideHUDView();
}

void LoginBaseViewController::loginAnswered(const QVariantMap &holder)
{
    auto *settings = UserInfoManager::sharedInstance();
    const int code = holder.value(QStringLiteral("errno")).toInt();
    // For an unregistered number the name is kept and only the password is blanked, and this
    // screen, as the alert's delegate, receives the choice between going back and registering.
    // Other failures blank name and password alike.
    if (code == 404) {
        hideHUDView();
        settings->saveName(login_UserName, QStringLiteral(""));
        auto *alert = new AlertView(QStringLiteral("登录失败"),
            QStringLiteral("您的手机号%1还未注册,请先注册").arg(login_UserName), this, QStringLiteral("返回"),
            { QStringLiteral("马上注册") });
        alert->show();
        return;
    }
    settings->saveName(QStringLiteral(""), QStringLiteral(""));
    settings->savePwd(QStringLiteral(""));
    const QString content = holder.value(QStringLiteral("content")).toString();
    // A wrong password gets fixed wording even if the service sent its own; other errors show the
    // service's text, or the network wording if it is empty.
    if (code == 403)
        showTipMessage(QStringLiteral("密码有误，请重新输入"));
    else
        showTipMessage(content.isEmpty() ? networkTroubleText() : content);
}

void LoginBaseViewController::loginWebSuccess()
{
    NavigationController::reloadNavigationLeftButton(this);
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfThemePackChange004"));
    VoxlAppDelegate::sharedInstance()->registerSuccessed();
}

// --- Class hooks ---------------------------------------------------------------------------------

void LoginBaseViewController::setPasswordErrorReLoginFlag(bool value)
{
    setFlag("__loginPasswordError", value);
}

bool LoginBaseViewController::getPasswordErrorReLoginFlag()
{
    return flag("__loginPasswordError");
}

// uploadContact reads this flag as the mark of a fresh registration, and clears it once it has run
// with address-book upload allowed.
void LoginBaseViewController::loginSetUpContactFlag(bool value)
{
    setFlag("__setRegisterFlag__", value);
}

bool LoginBaseViewController::loginGetUpContactFlag()
{
    return flag("__setRegisterFlag__");
}

// Adds one to the stored count rather than setting a given value; authSuccess calls it once per
// login.
void LoginBaseViewController::setLoginCount()
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveLoginCount(settings->getLoginCount() + 1);
}

void LoginBaseViewController::authSuccess()
{
    // The account is remembered by the digest that just signed in, so that after a log-out the entry
    // screen signs in again without the password being typed (a log-out meanwhile has cleared it).
    const QString digest = UserInfoManager::sharedInstance()->getPassword();
    if (!digest.isEmpty())
        UserInfoManager::sharedInstance()->savePwd(digest);
    setLoginCount();
    VoxlAppDelegate::sharedInstance()->loginSuccessed();
    if (networkReachableFlag)
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("loginCheckThemeNeedUpdateNotification"));
}

void LoginBaseViewController::authFailed()
{
    // Signed in on what is stored: the account's own database and everything kept of it. The entry
    // screen's automatic login reports here from its queue.
    UserSession::instance().beginAsync();
    auto &services = AppServices::instance();
    services.createFriendRoster();
    services.loadRosterWhenInit();
}

void LoginBaseViewController::uploadContact()
{
    auto *settings = UserInfoManager::sharedInstance();
    const bool allowed = settings->getUploadAddressBookStatus();
    // Read once up front, because the flag is cleared further down while both the icon and the
    // upload decisions depend on it.
    const bool justRegistered = loginGetUpContactFlag();
    // Decided a single time and then marked as done: an account that has just registered gets
    // false for the icon, an existing one gets true.
    if (!settings->getPersonInfoNewIconShowStatus()) {
        settings->savePersonInfoNewIcon(!justRegistered);
        settings->savePersonInfoNewIconHaveShow(true);
    }
    if (allowed) {
        const auto &screens = AccountScreens::instance();
        // A fresh registration uploads everything or, if the full-upload status is off, nothing
        // this time. As the flag is cleared either way, the next call takes the branches for
        // returning users, where the status being off means comparing contacts and then uploading
        // additions.
        if (justRegistered) {
            loginSetUpContactFlag(false);
            if (settings->getAllUploadStatus())
                screens.threadUploadAllContact();
        } else if (settings->getAllUploadStatus()) {
            screens.threadUploadAllContact();
        } else {
            screens.threadDiffContacts();
            screens.threadUploadAddContact();
        }
    }
    // Posted even when address-book upload is not allowed.
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfBirthdayRedDotNotification"));
}

// Expects the code without zeros, as showCountry passes it. When no lookup is installed, "86"
// still gets its name and another code such as "1" is shown as "+1".
QString LoginBaseViewController::countryDisplayName(const QString &code)
{
    if (const auto &name = AccountScreens::instance().countryByCode)
        return name(code);
    return code == u"86" ? QStringLiteral("中国") : QStringLiteral("+") + code;
}

QString LoginBaseViewController::networkTroubleText()
{
    return QStringLiteral("网络异常,请稍后再试!");
}

QString LoginBaseViewController::failureText(const QString &reply)
{
    // The transport's stand-in for a reply that never came carries words of its own; these screens
    // name network trouble one way.
    if (reply == kNetworkErrorReply)
        return networkTroubleText();
    const QString content = replyContent(reply);
    return content.isEmpty() ? networkTroubleText() : content;
}
