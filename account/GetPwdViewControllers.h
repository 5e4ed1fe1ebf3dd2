#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "account/LoginBaseViewController.h"
#include "platform/TimerSource.h"
#include "ui/ActionSheet.h"

class ImageButton;
class LoginTextField;
class PasswordTextField;

// Whether a screen was reached from the signed-out login entry (its stack starts there); anywhere else
// the reset works on the signed-in account's own number.
bool isOpenedFromLoginEntry(const ViewController *screen);

// The first reset screen: number and country, then asks the service for a reset code.
class GetPwdFirstStepViewController : public LoginBaseViewController
{
    Q_OBJECT
public:
    GetPwdFirstStepViewController(const QString &number, const QString &countryCode);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    QString getRightButtonTitle() const override { return QStringLiteral("下一步"); }
    void rightButtonAction() override;
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    void selectCountryCode();

    QLabel *tipLabe;
    ImageButton *showContryCodeTitle;
    ImageButton *showCountryCode;
    LoginTextField *mobileTextField;

private:
    void showCountry();
    bool m_fromEntry = true;
};

// The second reset screen: the code (with countdown and resend), the new password, then the login.
class GetPwdController : public LoginBaseViewController, public ActionSheetDelegate
{
    Q_OBJECT
public:
    static constexpr int kStartSeconds = 20;

    GetPwdController(const QString &number, int countNumber, const QString &countryCode);
    ~GetPwdController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void rightButtonAction() override;
    void onGoBack() override;
    // Refreshes the texts that follow the code kind and the countdown; what was typed stays.
    void layoutSubViews();
    void startTimeWithTimeLong(int seconds);
    void stopRegisterTimer();
    void registerTimerAction();
    void notReceiveSMSAction();
    void setActionSheetButtonTitle();
    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;
    void setNewPasswordAction();
    void setNewPasswordSuccess();

    QLabel *tipLabel;
    PasswordTextField *verificationCodeTextField;
    LoginTextField *newPasswordTextField;
    QPushButton *showPasswordButton;
    QPushButton *notReceiveSMSButton;
    int registerTimeLong = kStartSeconds;
    bool isSMSOrAudioCode = true;
    ActionSheet *actonSheet() const { return m_actonSheet; }
    bool timerRunning() const { return m_timer.isActive(); }

private:
    void setPasswordShown(bool shown);
    platform::CancellableTimer m_timer;
    QPointer<ActionSheet> m_actonSheet;
    bool m_passwordShown = false;
};
