#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

#include <memory>

#include "platform/Dispatch.h"
#include "ui/AlertView.h"
#include "ui/ViewController.h"

class ImageButton;
class QAction;
class LoginTextField;
class QLineEdit;
class QPushButton;

// The base of every screen a user sees before and while signing in: one look, one set of notices, the
// input checks with their messages and typing guards, the account requests (run one at a time on the
// screen's own queue, answered on the user-interface thread), and the hand-over to the application
// delegate after a login.
class LoginBaseViewController : public ViewController, public AlertViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kPasswordMin = 6;
    static constexpr int kPasswordMax = 12;
    static constexpr int kVerificationCodeLength = 4;

    explicit LoginBaseViewController(const QString &nibName);
    ~LoginBaseViewController() override;

    // Handed from one screen to the next.
    QString registerNumber;
    QString password;
    QString verificationCode;
    QString countryCode;
    QString device_ID;
    int SendVerificationCodeCountNumber = 0;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // A request still queued keeps the screen until its answer has shown: the after-login steps run
    // from that answer.
    void releaseAfterPop() override;
    virtual void onGoBack();
    virtual QString getRightButtonTitle() const { return QStringLiteral("确定"); }
    virtual void rightButtonAction() { }
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override { }

    // Notices.
    void showTipMessage(const QString &message);
    void showSucessHUDView(const QString &message);
    void showWaitingTipMessage(const QString &message);
    void hideTipMessage();
    void hideHUDView();
    void showTipMessageHaveMakeSureButton(const QString &message);
    void showTipTitle(
        const QString &title, const QString &message, AlertViewDelegate *delegate, bool cancelButton);
    void autoHideWaitingView();
    AlertView *tipAlert() const { return m_tipAlert; }
    bool isTouchCoverShown() const;
    static void setEntryViewMobile(const QString &mobile, const QString &password);
    // The built-in pictures every sign-in screen loads as it is built (loadLook and its background), for
    // drawing ahead on workers while the start builds the window. Any thread.
    static QStringList lookPictureNames();

    // Input checks: a failing check shows its message as the failure notice and answers false.
    bool checkNetWorkIsOk();
    static bool LoginCheckIsChinaMobile(const QString &number);
    static bool isChinCountryCode(const QString &code);
    bool checkMobileIsOk(const QString &number, const QString &code);
    bool checkPasswordIsOk(const QString &password);
    bool checkVerificationCodeIsOk(const QString &code);
    static bool checkCountryCodeIsOK(const QString &code);
    bool checkMobileAndPasswordIsOk(const QString &number, const QString &password, const QString &code);
    bool checkMobileAndCountryCodeIsOK(const QString &number, const QString &code);
    bool checkVerificationCodeAndPasswordIsOK(const QString &code, const QString &password);
    // Typing guards: deleting is always allowed, typing only below the length.
    static bool passwordTextFieldEnable(const QString &replacement, const QString &currentText);
    static bool veriCodeTextFieldEnable(const QString &replacement, const QString &currentText);
    // Applies a guard to a field: an edit that lengthens a field already at maxLength is undone.
    static void installTypingGuard(QLineEdit *field, int maxLength);

    // Codes by SMS or by a voice call, and the code-count number the next screen gets.
    static bool sendsSmsCode(const QString &countryCode);
    static QString getPasswordTipString(const QString &number, const QString &countryCode);
    static int verificationCodeCountNumber(const QString &countryCode);
    static QString processCountryCode(const QString &countryCode);
    // The name shown on the country button for a code without "00".
    static QString countryDisplayName(const QString &code);
    // What a failed request shows when the server gave no text of its own.
    static QString networkTroubleText();
    // What a failed request shows: the service's own words, else the network-trouble text.
    static QString failureText(const QString &reply);

    // Account flows.
    void sendVerificationCodeByType(const QString &type);
    void findPasswordAction(
        const QString &number, const QString &code, const QString &type, bool isFirstGetVerCode);
    void findPasswordSuccess(const QString &number, const QString &code);
    void mobileRegister(const QString &number, const QString &code);
    void startLoginWithMobile(const QString &number, const QString &password, const QString &code);
    void loginWebSuccess();

    // Class hooks of the application delegate, the call engine and the More tab.
    static void setPasswordErrorReLoginFlag(bool flag);
    static bool getPasswordErrorReLoginFlag();
    static void loginSetUpContactFlag(bool flag);
    static bool loginGetUpContactFlag();
    static void setLoginCount();
    static void authSuccess();
    static void authFailed();
    static void uploadContact();

protected:
    // The answers of a typed login. Only the login's own success counts as success: a reply holder
    // that kept its start value (no valid reply) is a failure, not an "errno" of 0.
    void loginSucceeded();
    void loginAnswered(const QVariantMap &holder);
    platform::SerialQueue *queue() const { return m_queue.get(); }
    // Runs work on a global queue of high priority and hands its result to answer on the interface
    // thread while the screen still lives.
    template<typename Screen, typename Work, typename Answer>
    static void runGlobal(Screen *screen, Work work, Answer answer)
    {
        QPointer<Screen> self(screen);
        platform::dispatch_global_async([self, work, answer]() mutable {
            auto result = work();
            platform::dispatch_main_async([self, result, answer]() mutable {
                if (self)
                    answer(self.data(), result);
            });
        });
    }
    void pushScreen(ViewController *screen);

    // The calling code and country buttons and the number field of the screens that take a number: their
    // look, the country shown from `countryCode`, and the picker, which answers into `countryCode`.
    void setUpNumberForm(
        ImageButton *codeTitle, ImageButton *country, LoginTextField *number, bool pickerEnabled);
    void showCountry(ImageButton *codeTitle, ImageButton *country);
    void openCountryPicker(ImageButton *codeTitle, ImageButton *country);
    // A calling code without its leading "00".
    static QString withoutZeros(const QString &code);
    // A show/hide eye among the password field's own trailing buttons, beside its clear button; the
    // password starts hidden.
    static QAction *addPasswordEye(QLineEdit *field);
    // A boxed field with its icon, placeholder and clear button.
    static void styleField(
        LoginTextField *field, const QString &icon, const QString &placeholder, const QFont &font);
    static QString boxedFieldStyle();

    QString login_UserName;
    QString login_CountryCode;

    // The look the subclasses put on their controls.
    QPixmap btnImage, btnImageHL, loginImage, loginImageHL, arrrowImage, selctedImage, notSelectedImage;
    QColor tipColor { 157, 157, 157 };
    QColor veriCodeBtnColor { 157, 157, 157 };
    QColor passwordColor { 100, 109, 138 };
    QColor veriCodeBtnHLColor { 0, 122, 255 };
    QFont textFieldFont, tipLabelFont, veriCodeBtnFont, loginButtonFont;
    static inline const QColor kTipGrey { 128, 128, 128 };
    static inline const QColor kLinkBlue { 2, 113, 239 };

private:
    void loadLook();
    template<typename Work, typename Answer>
    void runRequest(Work work, Answer answer);

    std::unique_ptr<platform::SerialQueue> m_queue;
    int m_answersPending = 0;
    bool m_releasedByStack = false;
    QPointer<QWidget> m_touchCover;
    QPointer<AlertView> m_tipAlert;
};
