/*
 * Runs a one-second countdown in the code field and, when it reaches zero, opens a sheet offering
 * to send the code again. Picking a kind there requests a new code and starts the next countdown,
 * so the two steps feed each other. Both depend on registerTimeLong: the field shows it while it
 * is at least 1, and the sheet's buttons are enabled only below that.
 */
#include "account/VerificationCodeViewController.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "account/PasswordTextField.h"
#include "core/UserInfoManager.h"
#include "ui/QvProgressHUD.h"

namespace {

const QString kSmsChannel = QStringLiteral("sms");

QString resendButtonTitle(const QString &type)
{
    return type == kSmsChannel ? QStringLiteral("短信重发验证码") : QStringLiteral("语音重发验证码");
}

} // namespace

VerificationCodeViewController::VerificationCodeViewController(const QString &nibName)
    : LoginBaseViewController(nibName)
{
}

VerificationCodeViewController::~VerificationCodeViewController()
{
    stopRegisterTimer();
    SendVerificationCodeCountNumber = 0;
    // The QPointer is null once the sheet is gone, and deleting null does nothing.
    delete m_actonSheet.data();
}

QStringList VerificationCodeViewController::resendTypes() const
{
    return { kSmsChannel, QStringLiteral("audio") };
}

void VerificationCodeViewController::resignFields()
{
    for (QLineEdit *field : inputFields())
        field->clearFocus();
}

void VerificationCodeViewController::showCount()
{
    QPushButton *count = codeField()->btnShowCount();
    count->setHidden(registerTimeLong < 1);
    count->setText(QStringLiteral("%1秒").arg(registerTimeLong));
}

void VerificationCodeViewController::startTimeWithTimeLong(int seconds)
{
    // A running countdown keeps its value, so a repeated call cannot lengthen it.
    if (m_timer.isActive())
        return;
    registerTimeLong = seconds;
    m_timer.start(1000, [this] { registerTimerAction(); });
}

void VerificationCodeViewController::stopRegisterTimer()
{
    m_timer.cancel();
}

// Each tick takes off one second and arms the timer again. From 20, the first tick shows 19 and
// the nineteenth shows 1; the twentieth reaches 0, hides the count and ends the run.
void VerificationCodeViewController::registerTimerAction()
{
    const int old = registerTimeLong--;
    if (old > 1) {
        showCount();
        m_timer.start(1000, [this] { registerTimerAction(); });
    } else {
        showCount();
        stopRegisterTimer();
        const QList<QLineEdit *> fields = inputFields();
        const bool editing
            = std::any_of(fields.cbegin(), fields.cend(), [](auto *f) { return f->hasFocus(); });
        const bool typed
            = std::any_of(fields.cbegin(), fields.cend(), [](auto *f) { return !f->text().isEmpty(); });
        // Someone typing the code that just came is not interrupted by the sheet.
        if (!(editing && typed)) {
            if (editing)
                resignFields();
            if (!m_actonSheet)
                notReceiveSMSAction();
        }
    }
    setActionSheetButtonTitle();
}

void VerificationCodeViewController::notReceiveSMSAction()
{
    resignFields();
    // A count of 20 still opens the sheet; 21 shows the message.
    if (SendVerificationCodeCountNumber > kCodeCountLimit) {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("您今天接收验证码的次数已达上限"));
        return;
    }
    if (m_actonSheet)
        return;
    QStringList titles;
    for (const QString &type : resendTypes())
        titles.append(resendButtonTitle(type));
    auto *sheet = new ActionSheet(QString(), this, QStringLiteral("取消"), titles);
    m_actonSheet = sheet;
    // Needs m_actonSheet set; a sheet opened during the countdown starts with its buttons
    // disabled.
    setActionSheetButtonTitle();
    sheet->showInView(window());
}

void VerificationCodeViewController::setActionSheetButtonTitle()
{
    if (!m_actonSheet)
        return;
    for (int i = 0; i < resendTypes().size(); ++i)
        if (QPushButton *button = m_actonSheet->buttonAtIndex(i))
            button->setEnabled(registerTimeLong < 1);
}

void VerificationCodeViewController::actionSheetDidDismissWithButtonIndex(ActionSheet *, int buttonIndex)
{
    // Cleared first, or notReceiveSMSAction could still find the old sheet and open nothing.
    m_actonSheet = nullptr;
    const QStringList types = resendTypes();
    if (buttonIndex < 0 || buttonIndex >= types.size() || SendVerificationCodeCountNumber > kCodeCountLimit)
        return;
    const QString type = types.at(buttonIndex);
    const bool sms = type == kSmsChannel;
    resendCode(type);
    auto *store = UserInfoManager::sharedInstance();
    const int seconds = int(sms ? store->getReSendSmsVeriCodeTime() : store->getReSendAudioVeriCodeTime());
    // Written here as well because startTimeWithTimeLong returns early while the timer runs; that
    // run then continues from the new value. A stored wait of 0 becomes 20.
    registerTimeLong = seconds > 0 ? seconds : kStartSeconds;
    startTimeWithTimeLong(registerTimeLong);
    isSMSOrAudioCode = sms;
    layoutSubViews();
}
