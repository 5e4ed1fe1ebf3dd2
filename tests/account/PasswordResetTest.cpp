#include <gtest/gtest.h>

#include <QTest>

#include "account/AccountScreens.h"
#include "account/GetPwdViewControllers.h"
#include "account/LoginEntryViewController.h"
#include "account/PasswordTextField.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "core/shell/AppServices.h"
#include "core/shell/NavigationController.h"
#include "core/shell/ShellScreens.h"
#include "core/shell/VoxlAppDelegate.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/AlertView.h"
#include "ui/QvProgressHUD.h"

namespace {

// The app launched signed out against the in-process service, with the account screens installed.
class PasswordReset : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        installAccountServices();
        AppServices::instance().uploadContact = [] {};
        AccountScreens::instance().registController = [this](const QString &number, const QString &code) {
            registered.append(number + u' ' + code);
            return new ViewController(QStringLiteral("RegistController"));
        };
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
        VoxlAppDelegate::resetForTesting();
        AppServices::instance() = AppServices();
        ShellScreens::instance() = ShellScreens();
        AccountScreens::instance() = AccountScreens();
        WebServiceFixture::TearDown();
    }
    LoginEntryViewController *launch()
    {
        auto *app = VoxlAppDelegate::sharedInstance();
        app->didFinishLaunching();
        return qobject_cast<LoginEntryViewController *>(app->entryViewController());
    }
    static QString notice()
    {
        auto *hud = QvProgressHUD::existingInstance();
        return hud && hud->isShowing() ? hud->labelText() : QString();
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
    EXPECT_EQ(reset->newPasswordTextField->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(reset->timerRunning());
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
    auto *root = new ViewController(QStringLiteral("ModifyPWDViewController"));
    NavigationController nav(root);
    nav.resize(320, 568);
    nav.show();
    auto *first = new GetPwdFirstStepViewController(QStringLiteral("13800000001"), QStringLiteral("0086"));
    nav.pushViewController(first, false);
    EXPECT_FALSE(first->mobileTextField->isEnabled());
    EXPECT_EQ(first->tipLabe->text(), QStringLiteral("验证码将发送到+8613800000001"));
}
