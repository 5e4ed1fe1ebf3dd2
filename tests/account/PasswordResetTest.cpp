#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTest>

#include "account/AccountScreens.h"
#include "account/GetPwdViewControllers.h"
#include "account/LoginEntryViewController.h"
#include "account/ModifyPWDViewController.h"
#include "account/PasswordTextField.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "shell/AppServices.h"
#include "shell/NavigationController.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"
#include "settings/DialConfigView.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "tests/account/AccountAppFixture.h"
#include "ui/AlertView.h"
#include "ui/QvProgressHUD.h"

namespace {

// The app launched signed out against the in-process service, with the account screens installed.
class PasswordReset : public AccountAppFixture
{
protected:
    void SetUp() override
    {
        AccountAppFixture::SetUp();
        AppServices::instance().uploadContact = [] {};
        AccountScreens::instance().registController = [this](const QString &number, const QString &code) {
            registered.append(number + u' ' + code);
            return new ViewController(QStringLiteral("RegistController"));
        };
    }
    template<typename T>
    static T *top(ViewController *any)
    {
        return qobject_cast<T *>(any->navigationController()->topViewController());
    }
    // The number screen's "下一步", answering the voice-code confirmation when it comes.
    static void next(GetPwdFirstStepViewController *first)
    {
        first->rightButtonAction();
        const auto alerts = AlertView::visibleAlerts();
        if (!alerts.isEmpty() && alerts.last()->title() == QStringLiteral("确认手机号码"))
            alerts.last()->dismissWithClickedButtonIndex(1);
    }

    QStringList registered;
};

} // namespace

TEST_F(PasswordReset, FromLoginEntryCodeCheckedFirstThenNewPasswordSignsIn)
{
    LoginEntryViewController *entry = launch();
    ASSERT_NE(entry, nullptr);
    QTest::keyClicks(entry->mobileTextField, QStringLiteral("13800000001"));
    QTest::mouseClick(entry->findPwdButton, Qt::LeftButton);
    auto *first = top<GetPwdFirstStepViewController>(entry);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->mobileTextField->isEnabled());
    EXPECT_EQ(first->mobileTextField->text(), QStringLiteral("13800000001"));
    EXPECT_TRUE(renderWidget(
        VoxlAppDelegate::sharedInstance()->window(), QStringLiteral("GetPwdFirstStepViewController")));

    next(first);
    ASSERT_TRUE(testutil::waitUntil([&] { return top<GetPwdController>(entry) != nullptr; }));
    auto *reset = top<GetPwdController>(entry);
    // The new password is typed in plain text, and its clear button is nothing's underlay.
    EXPECT_EQ(reset->newPasswordTextField->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(reset->timerRunning());
    QTest::keyClicks(reset->newPasswordTextField, QStringLiteral("x"));
    expectFieldButtonsOnTop(reset->newPasswordTextField);
    reset->newPasswordTextField->clear();
    EXPECT_TRUE(
        renderWidget(VoxlAppDelegate::sharedInstance()->window(), QStringLiteral("GetPwdController")));

    // A short code is named before a short password.
    QTest::keyClicks(reset->verificationCodeTextField, QStringLiteral("123"));
    QTest::keyClicks(reset->newPasswordTextField, QStringLiteral("abc12"));
    reset->rightButtonAction();
    EXPECT_EQ(notice(), QStringLiteral("请输入4位验证码"));

    const QString code = server.database().lastCode(QStringLiteral("13800000001"));
    ASSERT_EQ(code.size(), 4) << code.toStdString();
    reset->verificationCodeTextField->setText(code);
    reset->newPasswordTextField->setText(QStringLiteral("fresh9876"));
    reset->rightButtonAction();
    ASSERT_TRUE(testutil::waitUntil([] {
        return VoxlAppDelegate::sharedInstance()->entryViewController() == nullptr
            || UserInfoManager::sharedInstance()->getLoginStatus();
    }));
    ASSERT_TRUE(testutil::waitUntil([] { return webLogin(); }));
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getPassword().endsWith(
        login_password_digest(QStringLiteral("fresh9876"))));
}

TEST_F(PasswordReset, UnknownNumberOpensRegistration)
{
    LoginEntryViewController *entry = launch();
    QTest::keyClicks(entry->mobileTextField, QStringLiteral("13912345678"));
    QTest::mouseClick(entry->findPwdButton, Qt::LeftButton);
    auto *first = top<GetPwdFirstStepViewController>(entry);
    ASSERT_NE(first, nullptr);
    next(first);
    ASSERT_TRUE(testutil::waitUntil([&] { return !registered.isEmpty(); }));
    EXPECT_EQ(registered, QStringList { QStringLiteral("13912345678 0086") });
}

TEST_F(PasswordReset, FromTheChangeScreenTheNumberIsFixed)
{
    HostedScreen host(new ViewController(QStringLiteral("ModifyPWDViewController")), 3, HostedScreen::As::TabRoot);
    auto *first = new GetPwdFirstStepViewController(QStringLiteral("13800000001"), QStringLiteral("0086"));
    host.stack()->pushViewController(withBottomBarHidden(first), false);
    EXPECT_FALSE(first->mobileTextField->isEnabled());
    EXPECT_EQ(first->tipLabe->text(), QStringLiteral("验证码将发送到+8613800000001"));
}

namespace {

// Reaching the reset screen from the login entry, for a demo account.
GetPwdController *openResetFromEntry(LoginEntryViewController *entry, const QString &number)
{
    QTest::keyClicks(entry->mobileTextField, number);
    QTest::mouseClick(entry->findPwdButton, Qt::LeftButton);
    auto *first
        = qobject_cast<GetPwdFirstStepViewController *>(entry->navigationController()->topViewController());
    if (!first)
        return nullptr;
    first->rightButtonAction();
    GetPwdController *reset = nullptr;
    testutil::waitUntil([&] {
        return (reset = qobject_cast<GetPwdController *>(entry->navigationController()->topViewController()));
    });
    return reset;
}

} // namespace

TEST_F(PasswordReset, EmptyServerTextShowsTheDefaultSuccessThenTheNewPasswordSignsIn)
{
    LoginEntryViewController *entry = launch();
    GetPwdController *reset = openResetFromEntry(entry, QStringLiteral("13800000002"));
    ASSERT_NE(reset, nullptr);
    FaultInjector::Rule empty;
    empty.kind = FaultInjector::Kind::EmptyContent;
    empty.path = QStringLiteral("/user/set_password.php");
    server.faults().add(empty);
    // The login after the reset waits a moment at the service, so that the notice can be read.
    FaultInjector::Rule slow;
    slow.kind = FaultInjector::Kind::Slow;
    slow.path = QStringLiteral("/user/login.php");
    slow.delayMs = 1500;
    server.faults().add(slow);

    reset->verificationCodeTextField->setText(server.database().lastCode(QStringLiteral("13800000002")));
    reset->newPasswordTextField->setText(QStringLiteral("after_reset1"));
    reset->rightButtonAction();
    ASSERT_TRUE(testutil::waitUntil([] { return notice() == QStringLiteral("密码设置成功"); }))
        << notice().toStdString();
    EXPECT_FALSE(reset->timerRunning());
    ASSERT_TRUE(testutil::waitUntil(onTheTabBar));
    const auto user = server.database().userByMobile(QStringLiteral("13800000002"));
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->loginDigest, login_password_digest(QStringLiteral("after_reset1")));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getUserName(), QStringLiteral("13800000002"));
}

// Signed in, the general settings page's "修改密码" opens the change screen, whose link resets the
// account's own number: fixed, named in the tip, and the country cannot change.
TEST_F(PasswordReset, FromTheChangeScreenInTheMoreTabForTheOwnNumber)
{
    LoginEntryViewController *entry = launch();
    QTest::keyClicks(entry->mobileTextField, QStringLiteral("13800000001"));
    QTest::keyClicks(entry->passwordTextField, QStringLiteral("demo1234"));
    QTest::mouseClick(entry->loginButon, Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil(onTheTabBar));

    TabBarController *tabs = VoxlAppDelegate::sharedInstance()->tabBarController();
    tabs->setSelectedIndex(3);
    NavigationController *more = tabs->viewControllers().at(3);
    // The app's wiring gives the page its change screen; here the account screens stand alone.
    DialConfigView::Openers::instance().modifyPassword = [] { return new ModifyPWDViewController; };
    auto *settingsPage = new DialConfigView;
    more->pushViewController(settingsPage, false);
    settingsPage->loadViewIfNeeded();
    QTest::mouseClick(settingsPage->cells().at(5), Qt::LeftButton);
    auto *change = qobject_cast<ModifyPWDViewController *>(more->topViewController());
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(
        renderWidget(VoxlAppDelegate::sharedInstance()->window(), QStringLiteral("ModifyPWDViewController")));

    QTest::mouseClick(change->_findPwdButton, Qt::LeftButton);
    auto *first = qobject_cast<GetPwdFirstStepViewController *>(more->topViewController());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->mobileTextField->isEnabled());
    EXPECT_EQ(first->mobileTextField->text(), QStringLiteral("13800000001"));
    EXPECT_EQ(first->tipLabe->text(), QStringLiteral("验证码将发送到+8613800000001"));
    first->selectCountryCode();
    EXPECT_EQ(more->topViewController(), first);
    EXPECT_TRUE(renderWidget(VoxlAppDelegate::sharedInstance()->window(),
        QStringLiteral("GetPwdFirstStepViewController-signed-in")));

    first->rightButtonAction();
    GetPwdController *reset = nullptr;
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return (reset = qobject_cast<GetPwdController *>(more->topViewController())) != nullptr; }));
    reset->verificationCodeTextField->setText(server.database().lastCode(QStringLiteral("13800000001")));
    reset->newPasswordTextField->setText(QStringLiteral("changed_pw2"));
    reset->rightButtonAction();
    // Done, the tab is back at its first screen and the account signs in with the new password.
    auto *store = UserInfoManager::sharedInstance();
    const int loginsBefore = store->getLoginCount();
    ASSERT_TRUE(testutil::waitUntil([&] { return more->viewControllers().size() == 1; }));
    // The popped screen lives until its login has answered: the after-login steps run and the
    // remembered account follows the new password, so signing out and in again from the form works.
    ASSERT_TRUE(testutil::waitUntil([&] { return store->getLoginCount() == loginsBefore + 1; }));
    EXPECT_TRUE(store->getPwd().endsWith(login_password_digest(QStringLiteral("changed_pw2"))));
    ASSERT_TRUE(testutil::waitUntil([] { return webLogin(); }));
    EXPECT_TRUE(store->getPassword().endsWith(login_password_digest(QStringLiteral("changed_pw2"))));
}

// A long country code and number wrap the tip to a third line: the fields below make room, so the tip is
// never cut by its frame and no field lies over it.
TEST_F(PasswordReset, TheTipForAnyCodeAndNumberIsWhole)
{
    const struct
    {
        const char *code;
        const char *number;
    } cases[] = { { "0086", "13800000001" }, { "001264", "13800138000123456789" }, { "00886", "0912345678901234" } };
    for (const auto &c : cases)
        EXPECT_EQ(HostedScreen::fillingFaults(new GetPwdController(QString::fromLatin1(c.number), 0, QString::fromLatin1(c.code))), "")
            << c.code << " " << c.number;
}

// Where no text message goes, the first code comes by voice call and the screen says so (it used to
// claim a text message until the first resend).
TEST_F(PasswordReset, AFirstCodeByVoiceCallIsNamedSo)
{
    UserInfoManager::sharedInstance()->setSmsVerificationCodeCount(0);
    LoginEntryViewController *entry = launch();
    QTest::keyClicks(entry->mobileTextField, QStringLiteral("13800000001"));
    QTest::mouseClick(entry->findPwdButton, Qt::LeftButton);
    auto *first = top<GetPwdFirstStepViewController>(entry);
    ASSERT_NE(first, nullptr);
    next(first);
    ASSERT_TRUE(testutil::waitUntil([&] { return top<GetPwdController>(entry) != nullptr; }));
    auto *reset = top<GetPwdController>(entry);
    EXPECT_FALSE(reset->isSMSOrAudioCode);
    EXPECT_EQ(reset->tipLabel->text(),
        QStringLiteral("Voxlin小助手正在呼叫:  +8613800000001  请注意接听，本次通话不会产生任何费用。"));
}
