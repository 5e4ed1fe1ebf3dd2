/*
 * Checks both passwords locally, sends the change from a background task and handles the answer on
 * the main thread. completeModifiction puts a touch cover over the window, and its m_touchCover
 * pointer doubles as the waiting state until answered deletes it. The result is shown in an alert;
 * shouldReturnBack, set before the alert appears, decides whether its button leaves the screen or
 * returns to the old password field. The fields' focus events feed activeTextField, which
 * setSecretShowMode uses when the echo mode changes.
 */
#include "account/ModifyPWDViewController.h"

#include <QEvent>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "account/AccountScreens.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "shell/NavigationController.h"
#include "platform/Dispatch.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"
#include "ui/QvProgressHUD.h"

namespace {

const QColor kLinkBlue(2, 113, 239);

// These alerts have no delegate, so closing one never reaches alertViewClickedButtonAtIndex and
// the typed passwords stay as they are.
void showPrompt(const QString &message)
{
    (new AlertView(QvProgressHUD::promptTitle(), message, nullptr, QStringLiteral("确定")))->show();
}

} // namespace

ModifyPWDViewController::ModifyPWDViewController()
    : ViewController(QStringLiteral("ModifyPWDViewController"))
    , _pwdOld(new QLineEdit(this))
    , _pwdNew(new QLineEdit(this))
    , _pwdOldBg(new QLabel(this))
    , _pwdnewBg(new QLabel(this))
    , _selectBt(new QPushButton(this))
    , _selectLabelButton(new QPushButton(QStringLiteral("显示密码"), this))
    , _findPwdButton(new QPushButton(QStringLiteral("忘记密码?"), this))
{
    _pwdOldBg->setGeometry(0, 15, 320, 44);
    _pwdnewBg->setGeometry(0, 69, 320, 44);
    _pwdOld->setGeometry(15, 18, 290, 38);
    _pwdNew->setGeometry(15, 72, 290, 38);
    _pwdOld->setPlaceholderText(QStringLiteral("旧密码"));
    _pwdNew->setPlaceholderText(QStringLiteral("新密码"));
    _selectBt->setGeometry(15, 125, 22, 22);
    _selectLabelButton->setGeometry(40, 122, 90, 28);
    _findPwdButton->setGeometry(215, 122, 90, 28);
    for (QPushButton *b : { _selectBt, _selectLabelButton, _findPwdButton })
        b->setFlat(true);
    for (QLabel *bg : { _pwdOldBg, _pwdnewBg })
        bg->setScaledContents(true);
    connect(_selectBt, &QPushButton::clicked, this, [this] { selectBtClicked(); });
    connect(_selectLabelButton, &QPushButton::clicked, this, [this] { selectBtClicked(); });
    connect(_findPwdButton, &QPushButton::clicked, this, [this] { findPwdAction(); });
}

ModifyPWDViewController::~ModifyPWDViewController()
{
    // The cover is a child of the window, not of this screen, so it would stay behind and go on
    // catching touches if it were not deleted here. Deleting a null pointer does nothing when no
    // request is pending.
    delete m_touchCover.data();
    // The alert holds this screen as its delegate and must not call back into a destroyed object.
    if (_showAlertView)
        _showAlertView->setDelegate(nullptr);
}

void ModifyPWDViewController::viewDidLoad()
{
    NavigationController::setNavigationTitle(this, QStringLiteral("修改密码"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    NavigationController::setNavigationRightButton(
        this, QStringLiteral("完成"), [this] { completeModifiction(); });

    const QPixmap fieldBg = Image::imageNamed(QStringLiteral("more_nickName_bg.png"));
    for (QLabel *bg : { _pwdOldBg, _pwdnewBg }) {
        bg->setPixmap(fieldBg);
        bg->lower();
    }
    for (QLineEdit *field : { _pwdOld, _pwdNew }) {
        field->setClearButtonEnabled(true);
        field->setFrame(false);
        field->setStyleSheet(QStringLiteral("background: transparent; font-size: 15px;"));
        // Lets eventFilter below see when one of the two fields takes the focus.
        field->installEventFilter(this);
    }
    // Applies the starting state, hidden text with the matching icon, because showSecret is still
    // false unless changed before loading.
    setSecretShowMode();
    const QString link = QStringLiteral("color: %1; border: none; font-size: 14px;").arg(kLinkBlue.name());
    _selectLabelButton->setStyleSheet(link);
    _findPwdButton->setStyleSheet(link);
    setInitialFocus(_pwdOld);
    auto *store = UserInfoManager::sharedInstance();
    // Kept for findPwdAction, which hands both values to the reset screen.
    countryCode = store->getCountryCode();
    registerNumber = store->getUserName();
    _bgView = addPageBackground(this);
}

bool ModifyPWDViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The comparison with the two fields is what makes the static_cast valid. The event is only
    // observed and then passed on, so normal focus handling continues.
    if (event->type() == QEvent::FocusIn && (watched == _pwdOld || watched == _pwdNew))
        activeTextField = static_cast<QLineEdit *>(watched);
    return ViewController::eventFilter(watched, event);
}

void ModifyPWDViewController::goBack()
{
    _pwdOld->clearFocus();
    if (NavigationStack *stack = navigationController())
        stack->popViewController(true);
}

bool ModifyPWDViewController::checkUserPassword(const QString &text, bool isNew)
{
    // Fewer than 2 characters are refused without a prompt; from 2 up, a failed rule shows one.
    // For example "a" just returns false, "abc" prompts, and "ab_123" passes as an old password
    // but prompts as a new one.
    if (text.size() < 2)
        return false;
    static const QRegularExpression newRule(QStringLiteral("^[A-Za-z0-9]{6,12}$"));
    const bool ok = isNew ? newRule.match(text).hasMatch() : (text.size() >= 6 && text.size() <= 12);
    if (!ok)
        showPrompt(QStringLiteral("请输入6-12位的字母数字组合"));
    return ok;
}

void ModifyPWDViewController::completeModifiction()
{
    // A second trigger while the cover is up would start a second request with the same fields.
    if (isWaiting())
        return;
    const QString oldPassword = _pwdOld->text();
    const QString newPassword = _pwdNew->text();
    // The old password is tested first and the || stops at the first failure, so at most one
    // prompt appears.
    if (!checkUserPassword(oldPassword, false) || !checkUserPassword(newPassword, true))
        return;
    if (oldPassword == newPassword) {
        showPrompt(QStringLiteral("新密码和旧密码不能相同"));
        return;
    }
    _pwdOld->clearFocus();
    _pwdNew->clearFocus();
    QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("正在修改..."));
    // Catches every touch until the answer, so the fields cannot change under the request.
    QWidget *top = window();
    auto *cover = new QWidget(top);
    cover->setGeometry(top->rect());
    cover->setAttribute(Qt::WA_NoSystemBackground);
    cover->show();
    cover->raise();
    // From here isWaiting() is true; deleting the cover resets this QPointer and ends the wait.
    m_touchCover = cover;

    // The user interface object may be gone before the answer arrives. The worker therefore uses
    // only the copied strings, and self is tested on the main thread, where the screen lives.
    QPointer<ModifyPWDViewController> self(this);
    platform::dispatch_global_async([self, oldPassword, newPassword] {
        QString reply;
        const bool ok = modifyPassword(oldPassword, newPassword, &reply);
        platform::dispatch_main_async([self, ok, reply, newPassword] {
            if (self)
                self->answered(ok, reply, newPassword);
        });
    });
}

void ModifyPWDViewController::answered(bool ok, const QString &reply, const QString &newPassword)
{
    QvProgressHUD::shareInstance()->hideProgress();
    // Done before any return, so a failed request also unlocks the window.
    delete m_touchCover.data();
    // A failure without a valid reply has no content to show here and leaves shouldReturnBack
    // unchanged. A failure with a valid reply goes on to the alert.
    if (!ok && !isApiResponseValid(reply))
        return;
    // Text that is not a JSON object gives an empty object, and content is then an empty string.
    const QJsonObject json = QJsonDocument::fromJson(reply.toUtf8()).object();
    shouldReturnBack = ok;
    if (ok) {
        auto *store = UserInfoManager::sharedInstance();
        // The order matters: savePwd below takes what getPassword returns after this call, not the
        // typed text.
        store->saveName(store->getUserName(), newPassword);
        // The remembered account follows, or the next sign-in from the form would send the old digest.
        store->savePwd(store->getPassword());
    }
    showAlertViewWithContent(json.value(QStringLiteral("content")).toString(), true);
}

void ModifyPWDViewController::showAlertViewWithContent(const QString &content, bool okButton)
{
    // One result alert at a time: the former one is detached and removed before its pointer is
    // overwritten.
    hideAlertView();
    // Without okButton the alert gets neither a button title nor a delegate, so it sends no answer
    // to this screen.
    _showAlertView = new AlertView(QvProgressHUD::promptTitle(), content, okButton ? this : nullptr,
        okButton ? QStringLiteral("确定") : QString());
    _showAlertView->show();
}

void ModifyPWDViewController::hideAlertView()
{
    if (_showAlertView) {
        // The delegate goes first, so that hiding cannot be reported back as an answer.
        _showAlertView->setDelegate(nullptr);
        _showAlertView->hide();
        _showAlertView->deleteLater();
    }
    _showAlertView = nullptr;
}

void ModifyPWDViewController::alertViewClickedButtonAtIndex(AlertView *alert, int)
{
    // A late answer from an alert that has been replaced is ignored.
    if (alert != _showAlertView)
        return;
    // The alert deletes itself after this answer.
    _showAlertView = nullptr;
    if (shouldReturnBack) {
        goBack();
    } else {
        // After a refusal the old password is typed again, while the new one is kept.
        _pwdOld->clear();
        _pwdOld->setFocus();
    }
}

void ModifyPWDViewController::selectBtClicked()
{
    // Reached from both the icon and its text button, so a tap on either flips the same state for
    // both fields.
    showSecret = !showSecret;
    setSecretShowMode();
}

void ModifyPWDViewController::setSecretShowMode()
{
    const auto mode = showSecret ? QLineEdit::Normal : QLineEdit::Password;
    _pwdOld->setEchoMode(mode);
    _pwdNew->setEchoMode(mode);
    _selectBt->setIcon(QIcon(Image::imageNamed(
        showSecret ? QStringLiteral("more_show_pwd.png") : QStringLiteral("more_hide_pwd.png"))));
    // The field being edited keeps the caret through the change of mode.
    if (activeTextField)
        activeTextField->setFocus();
}

void ModifyPWDViewController::findPwdAction()
{
    const auto &make = AccountScreens::instance().getPwdFirstStepViewController;
    NavigationStack *stack = navigationController();
    // With no factory registered, or outside a navigation stack, the tap does nothing.
    if (make && stack)
        stack->pushViewController(make(registerNumber, countryCode), true);
}
