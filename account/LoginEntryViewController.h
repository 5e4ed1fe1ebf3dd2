#pragma once

#include <QLabel>
#include <QPointer>

#include <memory>

#include "account/LoginBaseViewController.h"
#include "account/LoginTextField.h"
#include "ui/FrameAnimation.h"

class ImageButton;
class QPushButton;

// The first screen of the app and the one a signed-out user returns to. With a stored account it never
// shows its form: it hands over to the shell at once and signs in on its own queue. Otherwise it shows
// the number and password form with the country code, and the find-password and register entries.
// GUI thread only, like every screen.
class LoginEntryViewController : public LoginBaseViewController
{
    Q_OBJECT
public:
    LoginEntryViewController();
    ~LoginEntryViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The form takes the keyboard: the account's number when none is filled in, else its password. A
    // session that ends brings the form over the screens it leaves, and keys typed then are the form's.
    void takeKeyboard();
    void doLoginAction();
    void findPwdAction();
    void registerAction();
    void selectCountryCode();
    void countryCodeSelectViewController(const QString &name, const QString &code);
    void backToAddPerView();
    void handleSwipeDown();
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    void onThemePackChange();
    void addPreViewByAnimation(bool animated);
    void previewDidEnd() { }
    void ios7SetFrame();
    void lookForHtml5WebViewCacheFileInApp();

    // Controls, for the layout and for tests.
    QLabel *nav_bg_imageView;
    QPushButton *backButton;
    QLabel *titleLabel;
    ImageButton *showCountryCodeBtn;
    ImageButton *countryCodeTitle;
    QLabel *textFieldImageView;
    LoginTextField *mobileTextField;
    LoginTextField *passwordTextField;
    ImageButton *loginButon;
    QPushButton *findPwdButton;
    QPushButton *freeRegisterButton;
    bool formShown() const { return m_formShown; }
    // The feature tour once it has been made.
    ViewController *preview() const { return m_preview; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static void autoLoginOnQueue();
    void resignFields();
    void restoreLastAccount();
    void resetShellForNextLogin();
    void showCountry(const QString &code);

    std::unique_ptr<platform::SerialQueue> m_entryQueue;
    QPointer<ViewController> m_preview;
    FrameAnimation m_flipAnimation;
    QPoint m_pressAt;
    bool m_formShown = false;
    // The login digest of the remembered account; the password field shows a mask (rememberedMask) and
    // the digest stands for the password until the user edits the field.
    QString rememberedMask() const;
    QString m_rememberedPassword;
};
