#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "account/LoginBaseViewController.h"
#include "account/VerificationCodeViewController.h"

class ImageButton;
class LoginTextField;
class PasswordTextField;

// Whether a screen was reached from the signed-out login entry (its stack starts there); anywhere else
// the reset works on the signed-in account's own number.
bool isOpenedFromLoginEntry(const ViewController *screen);

// The first reset screen: number and country, then asks the service for a reset code. GUI thread only.
class GetPwdFirstStepViewController : public LoginBaseViewController
{
    Q_OBJECT
public:
    GetPwdFirstStepViewController(const QString &number, const QString &countryCode);

    void viewDidLoad() override;
    QString getRightButtonTitle() const override { return QStringLiteral("下一步"); }
    void rightButtonAction() override;
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    void selectCountryCode();

    QLabel *tipLabe;
    ImageButton *showContryCodeTitle;
    ImageButton *showCountryCode;
    LoginTextField *mobileTextField;

private:
    bool m_fromEntry = true;
};

// The second reset screen: the code (with countdown and resend), the new password, then the login.
// GUI thread only, like every screen.
class GetPwdController : public VerificationCodeViewController
{
    Q_OBJECT
public:
    GetPwdController(const QString &number, int countNumber, const QString &countryCode);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void rightButtonAction() override;
    void onGoBack() override;
    void layoutSubViews() override;
    void setNewPasswordAction();
    void setNewPasswordSuccess();

    QLabel *tipLabel;
    PasswordTextField *verificationCodeTextField;
    LoginTextField *newPasswordTextField;
    QPushButton *notReceiveSMSButton;

protected:
    PasswordTextField *codeField() const override { return verificationCodeTextField; }
    QList<QLineEdit *> inputFields() const override;
    void resendCode(const QString &type) override;
};
