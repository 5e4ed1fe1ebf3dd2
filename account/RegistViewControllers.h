#pragma once

#include <QLabel>
#include <QPushButton>

#include "account/LoginBaseViewController.h"
#include "account/VerificationCodeViewController.h"

class ElidingLabel;
class ImageButton;
class LoginTextField;
class PasswordTextField;

// Registration step 1: number and country, agreement to the terms, then the service sends a code.
// GUI thread only, like every screen.
class RegistController : public LoginBaseViewController
{
    Q_OBJECT
public:
    RegistController(const QString &number, const QString &countryCode);

    void viewDidLoad() override;
    void onGoBack() override;
    QString getRightButtonTitle() const override { return QStringLiteral("下一步"); }
    void rightButtonAction() override;
    void onRegisterClick(const QString &type);
    void registerProcess(const QString &type);
    void onAgreeChoseClick();
    void onAgreeViewClick();
    void selectCountryCode();
    // The picker's answer: the name and the calling code without "00".
    void countryCodeSelectViewController(const QString &name, const QString &code);
    void registerFirstStepSuccess();
    void goRegisterLoginViewController();
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    LoginTextField *_editName;
    ImageButton *_btnReg;
    ImageButton *_btnAgreeChose;
    QPushButton *_btnAgreeView;
    ImageButton *countryCodeButton;
    ImageButton *countryCodeTitle;
    QLabel *tipLabel;
    bool termsDeclined() const { return m_termsDeclined; }

private:
    bool m_termsDeclined = false;
    bool _isUserNameChecking = false;
};

// Registration step 2: the code, with countdown and resend by text message or voice call. GUI thread only.
class RegisterSecondStepViewController : public VerificationCodeViewController
{
    Q_OBJECT
public:
    RegisterSecondStepViewController(
        const QString &number, int countNumber, const QString &countryCode, const QString &deviceId);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void onGoBack() override;
    QString getRightButtonTitle() const override { return QStringLiteral("下一步"); }
    void rightButtonAction() override { nextStepAction(); }
    void nextStepAction();
    void layoutSubViews() override;
    void checkingVerificationCode();
    void checkVerificationCodeSuccess();

    QLabel *tipLabel;
    // The number the code goes to, as typed: shortened with "…" in its middle where it does not fit.
    ElidingLabel *sendPhoneLabel;
    QLabel *fieldBackground;
    PasswordTextField *textField;
    QPushButton *notReceiveSMSButton;

protected:
    PasswordTextField *codeField() const override { return textField; }
    QList<QLineEdit *> inputFields() const override;
    QStringList resendTypes() const override;
    void resendCode(const QString &type) override;

private:
    bool m_visible = false;
};

// Registration step 3: the password and the friend-matching switch, registration, then the login.
// GUI thread only, like every screen.
class RegisterThirdStepViewController : public LoginBaseViewController
{
    Q_OBJECT
public:
    RegisterThirdStepViewController(
        const QString &number, const QString &code, const QString &countryCode, const QString &deviceId);

    void viewDidLoad() override;
    void onGoBack() override;
    QString getRightButtonTitle() const override { return QStringLiteral("完成"); }
    void rightButtonAction() override;
    void enableUpContactsAction();
    void startRegister();
    void registerSuccess();

    LoginTextField *passwordTextField;
    QAction *showPasswordButton;
    ImageButton *enableUploadContactBtn;
    QLabel *tipLabel;
    int enableUploadContact = 1;
};

// The number is registered already: sign in with the password, or reset it. GUI thread only.
class RegisterLoginViewController : public LoginBaseViewController
{
    Q_OBJECT
public:
    RegisterLoginViewController(const QString &number, const QString &countryCode);

    void viewDidLoad() override;
    void loginAction();
    void finPwdAction();

    QLabel *tipLabel;
    LoginTextField *passwordTextField;
    ImageButton *loginButton;
    QPushButton *findPwdButton;
};
