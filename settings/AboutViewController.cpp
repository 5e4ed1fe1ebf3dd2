/*
 * Shows the about page, laid out for a fixed width of 320, with the version, an update check, the
 * help page and a link to the mobile site. The update check fetches in the background and returns
 * to the main thread, where the reply becomes either a short message or an upgrade alert.
 * Accepting the alert opens the download link and clears the new-version marks here, on the More
 * page and in the settings. UserInfoManager carries the link and the flags between these steps.
 */
#include "settings/AboutViewController.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "shell/NavigationController.h"
#include "shell/TabBarPanel.h"
#include "platform/Dispatch.h"
#include "settings/HelpForSoftware.h"
#include "settings/MoreViewController.h"
#include "ui/Image.h"
#include "ui/Localizable.h"
#include "ui/MoreCell.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"

namespace {

// Stored on the alert as a property and compared when a button is clicked, so that the click
// handler acts on the upgrade alert only.
constexpr int kUpgradeAlertTag = 1;
// What the reply's "upgrade" means when it is missing: no upgrade.
constexpr int kUpgradeMissing = 500;

// The font is set in pixels, like the fixed frames, so the text keeps its proportion to them
// whatever the screen's DPI. The parent owns the label and deletes it.
QLabel *greyLabel(QWidget *parent, const QString &text, const QRect &frame)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setAlignment(Qt::AlignCenter);
    QFont font;
    font.setPixelSize(14);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("background: transparent; color: rgb(153, 153, 153);"));
    return label;
}

QPushButton *greyButton(QWidget *parent, const QString &title, const QRect &frame)
{
    auto *button = new QPushButton(title, parent);
    button->setGeometry(frame);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: rgb(153, 153, 153); font-size: 16px; background: white; "
                       "border: 1px solid rgb(210, 210, 210); border-radius: 5px; }"
                       "QPushButton:pressed { color: rgb(153, 153, 153); background: rgb(235, 235, 235); }"));
    return button;
}

} // namespace

const QString AboutViewController::kCopyRightText
    = QStringLiteral("Copyright © Voxlin. All Rights Reserved.");
const QString AboutViewController::kUpgradeMessage
    = QStringLiteral("Voxlin检测到更新的版本,请去Voxlin官网或AppStore安装升级.\n\n%1");
const QString AboutViewController::kUpToDateMessage = QStringLiteral("当前已经是最新版本");

// Creates no widgets; they come into being in viewDidLoad(), which has to run before the update
// and alert handlers use them.
AboutViewController::AboutViewController()
    : ViewController(QStringLiteral("AboutViewController"))
{
}

QString AboutViewController::mobileSiteUrl()
{
    // Put together on each call, so it follows the base URL that is configured at that moment.
    return configBaseUrl() + QStringLiteral("/m/index.html");
}

void AboutViewController::viewDidLoad()
{
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setGeometry(118, 40, 83, 83);
    m_logo->setScaledContents(true);
    m_logo->setPixmap(Image::imageNamed(QStringLiteral("more_about_logo.png")));
    m_logo->setStyleSheet(QStringLiteral("background: transparent;"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    setTitle(QStringLiteral("关于Voxlin"));

    _uiLabelVerson = greyLabel(this, QStringLiteral("打电话首选Voxlin"), QRect(0, 133, 320, 20));
    _uiLabelVer = greyLabel(
        this, QStringLiteral("V%1").arg(QStringLiteral(VOXLIN_BUNDLE_VERSION)), QRect(0, 155, 320, 20));

    _btnUpdate = greyButton(this, QStringLiteral("检测更新"), QRect(20, 200, 280, 44));
    _btnHelpFor = greyButton(this, QStringLiteral("用户帮助"), QRect(20, 254, 280, 44));
    connect(_btnUpdate, &QPushButton::clicked, this, &AboutViewController::onUpdate);
    connect(_btnHelpFor, &QPushButton::clicked, this, &AboutViewController::goHelpView);

    _btnNewTag = new QPushButton(this);
    _btnNewTag->setObjectName(QStringLiteral("newTag"));
    _btnNewTag->setIcon(QIcon(Image::imageNamed(QStringLiteral("public_cell_new_icon.png"))));
    _btnNewTag->setIconSize(QSize(39, 21));
    _btnNewTag->setFlat(true);
    _btnNewTag->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // Beside the update button's title: the button's x + the title's x + its width + 10.
    const int titleWidth = _btnUpdate->fontMetrics().horizontalAdvance(_btnUpdate->text());
    const int titleX = (_btnUpdate->width() - titleWidth) / 2;
    // With a title 64 wide, titleX is (280 - 64) / 2 = 108 and the icon starts at 20 + 108 + 64 +
    // 10 = 202. The 211 centres its height of 21 on the button: 200 + (44 - 21) / 2, rounded down.
    _btnNewTag->setGeometry(_btnUpdate->x() + titleX + titleWidth + 10, 211, 39, 21);

    _aboutVersionImageView = new QLabel(this);
    _aboutVersionImageView->setGeometry(0, 330, 320, 1);
    _aboutVersionImageView->setStyleSheet(QStringLiteral("background: rgb(210, 210, 210);"));
    _uiLabelCopyRightText2 = greyLabel(this, kCopyRightText, QRect(0, 345, 320, 18));
    m_btnLink = new QPushButton(QStringLiteral("手机官网"), this);
    m_btnLink->setObjectName(QStringLiteral("mobileSite"));
    m_btnLink->setGeometry(110, 368, 100, 20);
    m_btnLink->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(60, 120, 200); font-size: 13px; background: transparent; border: none; }"));
    connect(m_btnLink, &QPushButton::clicked, this, &AboutViewController::btnLinkClick);
    _uiLabelEmail = greyLabel(this, QString(), QRect(0, 390, 320, 18));

    const QString qqGroup = UserInfoManager::sharedInstance()->getQQGroup();
    if (!qqGroup.isEmpty())
        _uiLabelCopyRightText2->setText(QStringLiteral("官方QQ群：%1").arg(qqGroup));
    NavigationController::setPatternBackground(this);
    // Shown only while the saved flag is exactly 1. Accepting an upgrade saves 0, so the icon
    // stays hidden the next time the page is built.
    _btnNewTag->setVisible(UserInfoManager::sharedInstance()->getUpdateNewIcon() == 1);
}

void AboutViewController::goBack()
{
    // The page may not be inside a navigation stack, in which case there is nothing to go back to.
    if (NavigationStack *stack = navigationController())
        stack->popViewController(true);
}

void AboutViewController::onUpdate()
{
    upgrade();
}

void AboutViewController::upgrade()
{
    if (QvProgressHUD *hud = QvProgressHUD::shareInstance())
        hud->showWating(this, QStringLiteral("正在请求..."));
    // The user can leave the page while the request runs. The guarded pointer turns null when the
    // page is deleted, and it is tested only on the main thread, where widgets live and die.
    const QPointer<AboutViewController> self(this);
    platform::dispatch_global_async([self] {
        QString reply;
        const bool success = fetchUpgradeInfo(&reply);
        // The reply is captured by value because the background block's local variables are gone
        // by the time the main thread runs this.
        platform::dispatch_main_async([self, success, reply] {
            if (self)
                self->handleUpgradeReply(success, reply);
        });
    });
}

void AboutViewController::handleUpgradeReply(bool success, const QString &reply)
{
    // The waiting sign goes first on every path, so it cannot stay up beside the result.
    if (QvProgressHUD *hud = QvProgressHUD::existingInstance())
        hud->hideProgress();
    // Parsed before success is tested, because a failed request may still carry a message in
    // "content". A reply that is not JSON gives an empty object, and the user then sees the
    // network error text.
    const QJsonObject object = QJsonDocument::fromJson(reply.toUtf8()).object();
    if (!success) {
        const QString content = object.value(QStringLiteral("content")).toString();
        if (!content.isEmpty()) {
            QvProgressHUD::shareInstance()->ShowMessage(content);
        } else if (QvProgressHUD *hud = QvProgressHUD::shareInstance()) {
            hud->showFailInView(this, localizedString("Network Error"));
        }
        return;
    }
    // Two spellings are read: the outer object under "upgrate" and the flag inside it under
    // "upgrade". If the object is missing, the flag falls back to 500 and the user is told the
    // version is current.
    const QJsonObject offer = object.value(QStringLiteral("upgrate")).toObject();
    // Going through QVariant accepts the flag as a number or as a string: both 1 and "1" give 1,
    // whereas reading the JSON value directly as an integer would turn "1" into 0.
    const int upgrade = offer.value(QStringLiteral("upgrade")).toVariant().isValid()
        ? offer.value(QStringLiteral("upgrade")).toVariant().toInt()
        : kUpgradeMissing;
    if (upgrade != 1) {
        QvProgressHUD::shareInstance()->ShowMessage(kUpToDateMessage);
        return;
    }
    // Saved before the alert is shown, because the click handler takes the link from the settings
    // and not from the reply.
    UserInfoManager::sharedInstance()->setUpdateUrl(offer.value(QStringLiteral("download")).toString());
    m_upgradeAlert = new AlertView(QvProgressHUD::promptTitle(),
        kUpgradeMessage.arg(offer.value(QStringLiteral("content")).toString()), this, QStringLiteral("取消"),
        { QStringLiteral("升级") });
    m_upgradeAlert->setProperty("tag", kUpgradeAlertTag);
    // An upgrade's description is a list of changes: it reads left-aligned, as the hub's offer does.
    m_upgradeAlert->setMessageAlignment(Qt::AlignLeft);
    m_upgradeAlert->show();
}

void AboutViewController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // Forgotten whichever button was pressed, so the member does not go on pointing at an alert
    // that has been answered.
    if (alert == m_upgradeAlert)
        m_upgradeAlert = nullptr;
    // Index 1 is the upgrade button. Cancelling returns here and leaves the new-version icon and
    // its flag as they were, so the offer stays marked.
    if (alert->property("tag").toInt() != kUpgradeAlertTag || buttonIndex != 1)
        return;
    auto *settings = UserInfoManager::sharedInstance();
    MoreViewController::openServerLink(settings->getUpdateUrl());
    _btnNewTag->hide();
    // Hiding the icon changes only this page; the saved flag is what viewDidLoad() reads the next
    // time.
    settings->saveUpdateNewIcon(0);
    // The More page and its current row may each be missing, and then there is no mark to remove.
    if (MoreViewController *more = MoreViewController::current()) {
        if (MoreCell *cell = more->cellAt(more->currentIndexPath()))
            NavigationController::hideCellNewIconView(cell);
    }
    settings->saveRedDotIcon(settings->getKeytoneNewIcon() != 0 && settings->getSkinNewIcon() != 0 ? 1 : 0);
    // Comes after the save above, so a panel that reads the setting while refreshing gets the new
    // value.
    if (auto *panel = CurrentInstanceSlots::current<TabBarPanel>(CurrentInstanceSlots::Slot::TabBarPanel))
        panel->refreshRedDot();
}

void AboutViewController::goHelpView()
{
    // The help page is created only when there is a stack to push it on.
    if (NavigationStack *stack = navigationController())
        stack->pushViewController(withBottomBarHidden(new HelpForSoftware), true);
}

void AboutViewController::btnLinkClick()
{
    // Takes the same way out as the upgrade link, through the More page's static opener, so it
    // works even when no More page exists.
    MoreViewController::openServerLink(mobileSiteUrl());
}
