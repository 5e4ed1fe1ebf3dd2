/*
 * Builds the general settings page as six rows and a log-out button, and keeps them in step with
 * the settings store. viewDidLoad creates the rows once, and refreshDialconfigView then copies the
 * stored values into them, again on each appearance. Changes flow the other way: a switch writes
 * straight to the store, and a tapped row goes through selectRow, which asks an installed opener
 * for the next screen and pushes it. Logging out passes through a confirming alert before the
 * stored look is reset and the app's own log-out runs.
 */
#include "settings/DialConfigView.h"

#include <QBrush>
#include <QDebug>
#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>

#include "calls/CallControl.h"
#include "core/CountryCodeTable.h"
#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "shell/AppServices.h"
#include "shell/NavigationController.h"
#include "ui/AlertView.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"
#include "ui/SwitchButton.h"

namespace {

// The values serve as layout order, as index into m_cells and, for the first five, as index into
// _configSorts. kPassword takes its title from _configSorts1 instead, so a new row must be placed
// in step with these lists.
enum Row { kOneKey, kIpDial, kMatch, kCellular, kReturn, kPassword, kRowCount };

} // namespace

const QString DialConfigView::kLogoutMessage
    = QStringLiteral("退出登录后，Voxlin好友将不能通过Voxlin联系到您，确定要退出吗？");

// The parts are laid out for a row 320 wide, and the switches and status texts start hidden;
// refreshDialconfigView decides which of them a row shows.
DialCfgCell::DialCfgCell(QWidget *parent)
    : QWidget(parent)
    , labelText(new QLabel(this))
    , imageIcon(new QLabel(QStringLiteral("›"), this))
    , uiSwitch1(new SwitchButton(this))
    , uiSwitch2(new SwitchButton(this))
    , _uiLabel(new QLabel(this))
    , accountLabel(new QLabel(this))
{
    setFixedHeight(44);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("DialCfgCell { background: white; }"));
    labelText->setGeometry(15, 0, 240, 44);
    labelText->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 17px;"));
    imageIcon->setGeometry(297, 0, 15, 44);
    imageIcon->setStyleSheet(QStringLiteral("color: grey; font-size: 22px;"));
    // Both switches stand in the same place at the row's right; a row shows at most one.
    for (SwitchButton *s : { uiSwitch1, uiSwitch2 })
        s->move(320 - SwitchButton::kWidth - 12, (44 - SwitchButton::kHeight) / 2);
    _uiLabel->setGeometry(225, 0, 65, 44);
    _uiLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _uiLabel->setStyleSheet(QStringLiteral("color: grey; font-size: 14px;"));
    accountLabel->setGeometry(120, 0, 170, 44);
    accountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    accountLabel->setStyleSheet(QStringLiteral("color: rgb(158, 158, 158); font-size: 14px;"));
    uiSwitch1->hide();
    uiSwitch2->hide();
    _uiLabel->hide();
    accountLabel->hide();
}

// A tap counts on release and only inside the row: with a height of 44, letting go at y 50 does
// nothing, so a press can be cancelled by sliding off.
void DialCfgCell::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

DialConfigView::DialConfigView()
    : ViewController(QStringLiteral("DialConfigView"))
{
    setTitle(QStringLiteral("通用设置"));
    // The destructor withdraws this registration, so the two calls have to stay paired.
    CurrentInstanceSlots::set(CurrentInstanceSlots::Slot::DialConfigView, this);
}

DialConfigView::~DialConfigView()
{
    CurrentInstanceSlots::clear(CurrentInstanceSlots::Slot::DialConfigView, this);
}

// Without a country code the bare user name is shown. Otherwise the parts are joined with no
// separator: a processed code "86" and the name "13800000000" give "+8613800000000".
QString DialConfigView::accountText()
{
    auto *settings = UserInfoManager::sharedInstance();
    const QString code = settings->getCountryCode();
    const QString name = settings->getUserName();
    return code.isEmpty() ? name : u'+' + CountryCodeTable::processCountryCode(code) + name;
}

void DialConfigView::viewDidLoad()
{
    // The titles have to be in place before the loop below, which reads them with at() and so
    // needs one for each row.
    _configSorts
        = { QStringLiteral("一键拨号设置"), QStringLiteral("IP拨号设置"), QStringLiteral("匹配通讯录好友"),
              QStringLiteral("2G/3G/4G下使用免费电话"), QStringLiteral("拨打后返回Voxlin") };
    _configSorts1 = { QStringLiteral("修改密码") };
    NavigationController::setNavigationLeftButton(this, [this] { onGoBack(); });
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, QBrush(Image::imageNamed(QStringLiteral("public_bg.jpg"))));
    setPalette(palette);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 15, 0, 0);
    layout->setSpacing(1);
    for (int row = 0; row < kRowCount; ++row) {
        if (row == kPassword)
            layout->addSpacing(20);
        auto *cell = new DialCfgCell(this);
        cell->labelText->setText(row == kPassword ? _configSorts1.at(0) : _configSorts.at(row));
        // The row number is captured by value, so each cell keeps its own after the loop has moved
        // on.
        connect(cell, &DialCfgCell::tapped, this, [this, row] { selectRow(row); });
        // Both switches are connected on every row, but a user can reach them only where
        // refreshDialconfigView shows them: the first on kCellular, the second on kReturn.
        connect(cell->uiSwitch1, &SwitchButton::toggled, this, &DialConfigView::uiSwithch_1_Change);
        connect(cell->uiSwitch2, &SwitchButton::toggled, this, &DialConfigView::uiSwithch_2_Change);
        layout->addWidget(cell);
        m_cells.append(cell);
    }
    _btnLogout = new QPushButton(QStringLiteral("退出登录"), this);
    _btnLogout->setFixedSize(300, 41);
    _btnLogout->setStyleSheet(
        QStringLiteral("QPushButton { color: white; font-size: 18px; background: #c8402f; "
                       "border-radius: 5px; } QPushButton:pressed { color: rgba(255,255,255,128); }"));
    connect(_btnLogout, &QPushButton::clicked, this, &DialConfigView::logoutButtonAction);
    layout->addSpacing(35);
    layout->addWidget(_btnLogout, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Has to follow the loop, because the refresh does nothing until all six cells exist.
    refreshDialconfigView();
}

void DialConfigView::viewWillAppear(bool)
{
    refreshDialconfigView();
}

void DialConfigView::onGoBack()
{
    if (NavigationStack *stack = navigationController())
        stack->popViewController(true);
}

void DialConfigView::refreshDialconfigView()
{
    // The page may be asked to refresh before viewDidLoad has built the rows; at() on the empty
    // list would then be out of range.
    if (m_cells.size() != kRowCount)
        return;
    auto *settings = UserInfoManager::sharedInstance();
    for (int row = 0; row < kRowCount; ++row) {
        DialCfgCell *cell = m_cells.at(row);
        // The arrow marks rows that open a screen. The two switch rows have none, and selectRow
        // ignores taps on them.
        cell->imageIcon->setVisible(row != kCellular && row != kReturn);
        cell->uiSwitch1->setVisible(row == kCellular);
        cell->uiSwitch2->setVisible(row == kReturn);
        cell->_uiLabel->setVisible(row == kMatch);
        cell->accountLabel->setVisible(row == kPassword);
    }
    m_cells.at(kMatch)->_uiLabel->setText(
        settings->getUploadAddressBookStatus() ? QStringLiteral("已启用") : QStringLiteral("未启用"));
    {
        // Setting the switch from the store would otherwise emit toggled and run
        // uiSwithch_1_Change, writing the value back and calling into SIP on a mere redraw. The
        // braces end the block right after the change, so the user's own toggles still get
        // through.
        const QSignalBlocker block(m_cells.at(kCellular)->uiSwitch1);
        m_cells.at(kCellular)->uiSwitch1->setChecked(settings->getCallOf3GStatusSetting());
    }
    {
        const QSignalBlocker block(m_cells.at(kReturn)->uiSwitch2);
        m_cells.at(kReturn)->uiSwitch2->setChecked(settings->getDialSetting());
    }
    m_cells.at(kPassword)->accountLabel->setText(accountText());
}

// Works in two steps: the switch picks the opener for the row, and the common tail creates and
// pushes the screen. An opener that is not installed leaves make empty, and the tail then only
// logs the row's title.
void DialConfigView::selectRow(int row)
{
    auto &openers = Openers::instance();
    std::function<ViewController *()> make;
    switch (row) {
    case kOneKey:
        make = openers.oneKeyDialConfig.function();
        break;
    case kIpDial:
        make = openers.ipDialConfig.function();
        break;
    case kMatch:
        // The record is saved and the mark hidden as soon as the row is tapped, even if no screen
        // can be opened afterwards.
        UserInfoManager::sharedInstance()->saveRecordNewIcon(1);
        if (DialCfgCell *cell = m_cells.value(kMatch))
            NavigationController::hideCellNewIconView(cell);
        make = openers.matchAddressbook.function();
        break;
    case kPassword:
        make = openers.modifyPassword.function();
        break;
    default:
        return;
    }
    // Checked before make() runs, so no screen is created that would have no stack to go to.
    NavigationStack *stack = navigationController();
    if (!stack)
        return;
    // The dial settings screens come with the dialer; until their maker is installed the row stays.
    ViewController *screen = make ? make() : nullptr;
    if (!screen) {
        qInfo().noquote() << "General settings: no screen yet behind the row"
                          << (row == kPassword ? _configSorts1.value(0) : _configSorts.value(row));
        return;
    }
    stack->pushViewController(withBottomBarHidden(screen), true);
}

// The choice goes to two places: the store, from which the switch is redrawn, and the call layer,
// which is told at once. Both calls must stay together, or the page would show a setting that the
// calls do not follow.
void DialConfigView::uiSwithch_1_Change(bool on)
{
    UserInfoManager::sharedInstance()->setCallOf3GStatusSetting(on);
    sipSetHighSpeedDataAllowCall(on);
}

void DialConfigView::uiSwithch_2_Change(bool on)
{
    UserInfoManager::sharedInstance()->saveDialSetting(on);
}

void DialConfigView::logoutButtonAction()
{
    auto *alert = new AlertView(
        QStringLiteral("提醒"), kLogoutMessage, nullptr, QStringLiteral("取消"), { QStringLiteral("确定") });
    // The answer is recognised by the button's title, not its position, so the text compared here
    // must match the one given to the alert. With this page as the receiver, the connection ends
    // if the page is destroyed before the alert is answered.
    connect(alert, &AlertView::clickedButtonAtIndex, this, [this, alert](int index) {
        if (alert->buttonTitleAtIndex(index) == u"确定" && alert->message() == kLogoutMessage)
            logoutCurrentCount();
    });
    alert->show();
}

// Does not ask; the confirmation lies in logoutButtonAction. The theme pack, keypad background and
// call count are reset first, and this happens even when no log-out hook is installed.
void DialConfigView::logoutCurrentCount()
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveThemePackID(QStringLiteral("0"));
    settings->saveKeypadBgID(0);
    settings->setInComingAndOutGoingCount(0);
    // The log-out proper (SIP, roster, the stored login keeping only the name, the login entry) is
    // the app's one log-out; the store never held the clear password to copy.
    if (auto &logout = AppServices::instance().logoutCurrentCount)
        logout();
}
