#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "ui/AlertView.h"
#include "ui/ViewController.h"

// The signed-in user's password change: old and new password, a show/hide switch for both, a link to the
// password reset, and "完成", which checks the input here and sends the change to the web API. GUI thread only.
class ModifyPWDViewController : public ViewController, public AlertViewDelegate
{
    Q_OBJECT
public:
    ModifyPWDViewController();
    ~ModifyPWDViewController() override;

    void viewDidLoad() override;
    void goBack();
    void completeModifiction();
    // The old password is held to what registration ever accepted (6-12 characters of any kind), so that
    // an account made with other characters can still change its password; a new one must be 6-12
    // letters and digits.
    bool checkUserPassword(const QString &text, bool isNew);
    void selectBtClicked();
    void setSecretShowMode();
    void findPwdAction();
    void showAlertViewWithContent(const QString &content, bool okButton);
    void hideAlertView();
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    QLineEdit *_pwdOld;
    QLineEdit *_pwdNew;
    QLabel *_pwdOldBg;
    QLabel *_pwdnewBg;
    QPushButton *_selectBt;
    QPushButton *_selectLabelButton;
    QPushButton *_findPwdButton;
    QWidget *_bgView = nullptr;

    QString countryCode;
    QString registerNumber;
    bool shouldReturnBack = false;
    bool showSecret = false;

    AlertView *showAlertView() const { return _showAlertView; }
    bool isWaiting() const { return !m_touchCover.isNull(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void answered(bool ok, const QString &reply, const QString &newPassword);

    QPointer<QLineEdit> activeTextField;
    QPointer<AlertView> _showAlertView;
    QPointer<QWidget> m_touchCover;
};
