#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>

#include "account/LoginBaseViewController.h"
#include "platform/TimerSource.h"
#include "ui/ActionSheet.h"

class QLineEdit;
class PasswordTextField;

// What the code screens of registration and password reset share: the countdown shown in the code
// field, the resend sheet whose buttons wait for the countdown to end, and the switch between a code by
// text message and one by voice call. GUI thread only.
class VerificationCodeViewController : public LoginBaseViewController, public ActionSheetDelegate
{
    Q_OBJECT
public:
    static constexpr int kStartSeconds = 20;
    // Above this code-count number the sheet stays shut and the daily limit is shown instead.
    static constexpr int kCodeCountLimit = 20;

    explicit VerificationCodeViewController(const QString &nibName);
    ~VerificationCodeViewController() override;

    void startTimeWithTimeLong(int seconds);
    void stopRegisterTimer();
    void registerTimerAction();
    void notReceiveSMSAction();
    void setActionSheetButtonTitle();
    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;
    // Refreshes what follows the code kind and the countdown; what was typed stays.
    virtual void layoutSubViews() = 0;

    int registerTimeLong = kStartSeconds;
    bool isSMSOrAudioCode = true;
    ActionSheet *actonSheet() const { return m_actonSheet; }
    bool timerRunning() const { return m_timer.isActive(); }

protected:
    virtual PasswordTextField *codeField() const = 0;
    // The fields whose editing holds back the sheet that opens by itself at the end of the countdown.
    virtual QList<QLineEdit *> inputFields() const = 0;
    // The code kinds ("sms", "audio") the sheet offers, in button order.
    virtual QStringList resendTypes() const;
    virtual void resendCode(const QString &type) = 0;
    void resignFields();
    void showCount();

private:
    platform::CancellableTimer m_timer;
    QPointer<ActionSheet> m_actonSheet;
};
