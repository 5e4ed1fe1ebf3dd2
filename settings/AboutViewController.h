#pragma once

#include <QPointer>
#include <QString>

#include "ui/AlertView.h"
#include "ui/ViewController.h"

class QLabel;
class QPushButton;

// "关于Voxlin": the logo, slogan, version and the official QQ group; the upgrade check against the
// service, which offers the download link and, once accepted, clears the upgrade's "new" marks here,
// on the More tab's row and on the tab strip; and the user help. GUI thread only.
class AboutViewController : public ViewController, public AlertViewDelegate
{
    Q_OBJECT
public:
    AboutViewController();

    void viewDidLoad() override;
    void goBack();
    void onUpdate();
    void upgrade();
    void goHelpView();
    void btnLinkClick();
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    // The service's mobile site the link button opens.
    static QString mobileSiteUrl();

    QLabel *logo() const { return m_logo; }
    QLabel *uiLabelVerson() const { return _uiLabelVerson; }
    QLabel *uiLabelVer() const { return _uiLabelVer; }
    QLabel *uiLabelCopyRightText2() const { return _uiLabelCopyRightText2; }
    QLabel *uiLabelEmail() const { return _uiLabelEmail; }
    QPushButton *btnUpdate() const { return _btnUpdate; }
    QPushButton *btnHelpFor() const { return _btnHelpFor; }
    QPushButton *btnNewTag() const { return _btnNewTag; }
    QPushButton *btnLink() const { return m_btnLink; }
    AlertView *upgradeAlert() const { return m_upgradeAlert; }

    static const QString kCopyRightText;
    static const QString kUpgradeMessage;
    static const QString kUpToDateMessage;

private:
    void handleUpgradeReply(bool success, const QString &reply);

    QLabel *m_logo = nullptr;
    QLabel *_aboutVersionImageView = nullptr;
    QLabel *_uiLabelVerson = nullptr;
    QLabel *_uiLabelVer = nullptr;
    QLabel *_uiLabelCopyRightText2 = nullptr;
    QLabel *_uiLabelEmail = nullptr;
    QPushButton *_btnUpdate = nullptr;
    QPushButton *_btnHelpFor = nullptr;
    QPushButton *_btnNewTag = nullptr;
    QPushButton *m_btnLink = nullptr;
    QPointer<AlertView> m_upgradeAlert;
};
