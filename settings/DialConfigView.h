#pragma once

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "ui/SwitchButton.h"
#include "ui/ViewController.h"
#include "platform/Hooks.h"

// One row of the general settings: the title, the arrow, the two switches and a status text; each row
// shows only what it needs.
class DialCfgCell : public QWidget
{
    Q_OBJECT
public:
    explicit DialCfgCell(QWidget *parent = nullptr);

    QLabel *labelText;
    QLabel *imageIcon;
    SwitchButton *uiSwitch1;
    SwitchButton *uiSwitch2;
    QLabel *_uiLabel;
    QLabel *accountLabel;

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The general settings page "通用设置": the dial configuration screens, address-book matching, free
// calls over cellular data, the return after a system call, the password change and the log-out.
// Every value is read from the settings store each time the rows are drawn. GUI thread only.
class DialConfigView : public ViewController
{
    Q_OBJECT
public:
    // The screens it opens that belong to other features; a row whose screen is not there does nothing.
    struct Openers : HookTable<DialConfigView::Openers>
    {
        // The app calls every member on the GUI thread.
        Hook<ViewController *()> oneKeyDialConfig { this, "oneKeyDialConfig" };
        Hook<ViewController *()> ipDialConfig { this, "ipDialConfig" };
        Hook<ViewController *()> modifyPassword { this, "modifyPassword" };
        Hook<ViewController *()> matchAddressbook { this, "matchAddressbook" };
    };

    DialConfigView();
    ~DialConfigView() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The matching screen, below this library, refreshes the live page through the app's hook
    // (FriendContactServices::matchingStateChanged).
    void refreshDialconfigView();
    void onGoBack();
    // Section 0 rows 0-4, then section 1 row 0 as row 5.
    void selectRow(int row);
    void uiSwithch_1_Change(bool on);
    void uiSwithch_2_Change(bool on);
    void logoutButtonAction();
    void logoutCurrentCount();

    static QString accountText();
    QList<DialCfgCell *> cells() const { return m_cells; }
    QPushButton *logoutButton() const { return _btnLogout; }

    static const QString kLogoutMessage;

private:
    QStringList _configSorts;
    QStringList _configSorts1;
    QList<DialCfgCell *> m_cells;
    QPushButton *_btnLogout = nullptr;
};
