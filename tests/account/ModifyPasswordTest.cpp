/*
 * Exercises the password-change screen from its local checks through the service's reply to the
 * digest that gets stored. Tests fill the two fields and call completeModifiction(). A local
 * refusal is read at once from the visible alert, while a reply is waited for through
 * showAlertView() or isWaiting(). The count of requests the service saw tells the two paths apart.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "account/AccountScreens.h"
#include "account/ModifyPWDViewController.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/AlertView.h"

namespace {

// The change screen over a signed-in demo account, pushed on a navigation stack above a first screen.
class ModifyPassword : public WebServiceFixture
{
protected:
    // The account is stored before webLogin(), which signs in with the stored values. The screen
    // is pushed above a root controller so that going back after a success has somewhere to lead.
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount();
        ASSERT_TRUE(webLogin());
        // Opened from the More tab's settings.
        root = new ViewController(QStringLiteral("MoreViewController"));
        host = std::make_unique<HostedScreen>(root, 3, HostedScreen::As::TabRoot);
        nav = host->stack();
        screen = new ModifyPWDViewController;
        nav->pushViewController(withBottomBarHidden(screen), false);
    }
    // Alerts go first, while the screen that raised them still exists, then the host with its
    // stack, and the service last.
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
        host.reset();
        WebServiceFixture::TearDown();
    }

    // Sets the text directly instead of typing it, so Chinese characters need no input method.
    void type(const QString &oldPassword, const QString &newPassword)
    {
        screen->_pwdOld->setText(oldPassword);
        screen->_pwdNew->setText(newPassword);
    }
    // Gives an empty string when no alert is up, which is how the table of local checks expresses
    // that nothing happens.
    static QString alertMessage()
    {
        const auto alerts = AlertView::visibleAlerts();
        return alerts.isEmpty() ? QString() : alerts.last()->message();
    }
    // Counts the entries in the service's trail that contain the change path, so sign-ins do not
    // add to it.
    int changeRequests() const
    {
        return int(trail().filter(QStringLiteral("/user/mod_password.php")).size());
    }

    // Only host is owned by the fixture. The other three are plain pointers to objects given to it
    // or taken from it, so they are not for use after TearDown resets it.
    ViewController *root = nullptr;
    std::unique_ptr<HostedScreen> host;
    NavigationController *nav = nullptr;
    ModifyPWDViewController *screen = nullptr;
};

} // namespace

TEST_F(ModifyPassword, LocalChecksStopTheRequest)
{
    struct Case
    {
        const char *oldPassword;
        const char *newPassword;
        const char *alert; // "" when nothing visible happens
    };
    // Fields with no or one character are ignored silently. Otherwise both lengths must be 6 to
    // 12, so five ("demo5", "abc12") and thirteen ("demo123456789", "abc1234567890") are refused.
    // Only the new password is tested here for characters other than letters and digits. The last
    // entry passes all that and is stopped for being unchanged.
    const Case cases[] = {
        { "", "abc12345", "" },
        { "a", "abc12345", "" },
        { "demo1234", "", "" },
        { "demo1234", "b", "" },
        { "demo5", "abc12345", "请输入6-12位的字母数字组合" },
        { "demo123456789", "abc12345", "请输入6-12位的字母数字组合" },
        { "demo1234", "abc12", "请输入6-12位的字母数字组合" },
        { "demo1234", "abc1234567890", "请输入6-12位的字母数字组合" },
        { "demo1234", "abc_1234", "请输入6-12位的字母数字组合" },
        { "demo1234", "abc汉1234", "请输入6-12位的字母数字组合" },
        { "demo1234", "demo1234", "新密码和旧密码不能相同" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.oldPassword) + " / " + c.newPassword);
        type(QString::fromUtf8(c.oldPassword), QString::fromUtf8(c.newPassword));
        screen->completeModifiction();
        EXPECT_EQ(alertMessage(), QString::fromUtf8(c.alert));
        EXPECT_FALSE(screen->isWaiting());
        // Removed after every case, so the next one cannot read this one's message or find an
        // alert where none is expected.
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
    }
    EXPECT_EQ(changeRequests(), 0);
}

// Registration accepted any 6-12 characters, so such an old password must still reach the service.
TEST_F(ModifyPassword, OldPasswordOfAnyCharactersIsSent)
{
    // Neither would pass as a new password. The second has six characters but eighteen bytes in
    // UTF-8, so it also shows that length is counted in characters.
    for (const char *old : { "old_pass", "旧密码旧密码" }) {
        SCOPED_TRACE(old);
        type(QString::fromUtf8(old), QStringLiteral("abc12345"));
        screen->completeModifiction();
        ASSERT_TRUE(testutil::waitUntil([this] { return screen->showAlertView() != nullptr; }));
        EXPECT_EQ(screen->showAlertView()->message(), QStringLiteral("原密码错误"));
        // Dismissed before the next round, whose wait has to be met by a new alert and not by this
        // one.
        screen->showAlertView()->dismissWithClickedButtonIndex(0);
    }
    EXPECT_EQ(changeRequests(), 2);
}

TEST_F(ModifyPassword, WrongOldPasswordShowsContentAndClearsTheField)
{
    const QString digestBefore = UserInfoManager::sharedInstance()->getPassword();
    type(QStringLiteral("wrong123"), QStringLiteral("abc12345"));
    screen->completeModifiction();
    // The waiting state begins with the call itself, before the reply can be handled.
    EXPECT_TRUE(screen->isWaiting());
    ASSERT_TRUE(testutil::waitUntil([this] { return screen->showAlertView() != nullptr; }));
    EXPECT_FALSE(screen->isWaiting());
    EXPECT_EQ(screen->showAlertView()->message(), QStringLiteral("原密码错误"));
    screen->showAlertView()->dismissWithClickedButtonIndex(0);
    // Checked after the alert is dismissed. The old password must then be entered again, while the
    // screen stays on top and the stored digest is unchanged.
    EXPECT_TRUE(screen->_pwdOld->text().isEmpty());
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getPassword(), digestBefore);
}

TEST_F(ModifyPassword, SuccessStoresTheNewDigestAndGoesBack)
{
    EXPECT_TRUE(renderWidget(nav, QStringLiteral("ModifyPWDViewController")));
    type(QStringLiteral("demo1234"), QStringLiteral("fresh9876"));
    screen->completeModifiction();
    ASSERT_TRUE(testutil::waitUntil([this] { return screen->showAlertView() != nullptr; }));
    EXPECT_EQ(screen->showAlertView()->message(), QStringLiteral("密码已修改"));
    // The store keeps the login digest (with its scheme prefix), never the password itself.
    const QString stored = UserInfoManager::sharedInstance()->getPassword();
    // Compared by its ending because a scheme prefix stands before the digest.
    EXPECT_TRUE(stored.endsWith(login_password_digest(QStringLiteral("fresh9876")))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("fresh9876")));
    // The remembered account follows: after a sign-out the form sends this digest.
    EXPECT_EQ(UserInfoManager::sharedInstance()->getPwd(), stored);
    // The screen goes back only after the alert is dismissed, and the return to the root is polled
    // for.
    screen->showAlertView()->dismissWithClickedButtonIndex(0);
    EXPECT_TRUE(testutil::waitUntil([this] { return nav->topViewController() == root; }));
    // The next sign-in works with the new password only, also as the form's remembered account does it.
    EXPECT_TRUE(webLogin());
    auto *store = UserInfoManager::sharedInstance();
    // Copies the remembered digest over the login password, as a sign-in from the form would use
    // it. The second webLogin() then proves that this copy is accepted too.
    store->saveName(store->getUserName(), store->getPwd());
    EXPECT_TRUE(webLogin());
}

TEST_F(ModifyPassword, MalformedReplyShowsNothing)
{
    server.faults().add(
        { FaultInjector::Kind::MalformedJson, QString(), QStringLiteral("/user/mod_password.php"), -1, 0 });
    type(QStringLiteral("demo1234"), QStringLiteral("fresh9876"));
    screen->completeModifiction();
    // There is no alert to wait for here, so the end of the waiting state marks the reply as
    // handled.
    ASSERT_TRUE(testutil::waitUntil([this] { return !screen->isWaiting(); }));
    // Gives an alert that might still be queued the chance to appear before its absence is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->showAlertView(), nullptr);
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    // Proves that the request did go out, so the silence is the answer to a bad reply and not a
    // local refusal.
    EXPECT_GE(changeRequests(), 1);
}

TEST_F(ModifyPassword, ShowHideSwitchesBothFieldsAndKeepsTheCaret)
{
    QTest::keyClicks(screen->_pwdNew, QStringLiteral("abc"));
    // The new-password field holds the focus before the click, so the last check can show that the
    // switch did not take it away.
    screen->_pwdNew->setFocus();
    EXPECT_EQ(screen->_pwdOld->echoMode(), QLineEdit::Password);
    QTest::mouseClick(screen->_selectLabelButton, Qt::LeftButton);
    EXPECT_EQ(screen->_pwdOld->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(screen->_pwdNew->echoMode(), QLineEdit::Normal);
    // Without a focused window no field can report focus, so the check is waived on platforms that
    // give the test window none.
    EXPECT_TRUE(screen->_pwdNew->hasFocus() || !QApplication::focusWindow());
}

TEST_F(ModifyPassword, ResetLinkOpensTheNumberScreenForTheAccount)
{
    QString opened;
    // Records what the link passes on. The test types nothing, so the number and country code must
    // come from the signed-in account.
    AccountScreens::instance().getPwdFirstStepViewController
        = [&](const QString &number, const QString &code) {
              opened = number + u' ' + code;
              return new ViewController(QStringLiteral("GetPwdFirstStepViewController"));
          };
    QTest::mouseClick(screen->_findPwdButton, Qt::LeftButton);
    EXPECT_EQ(opened, QStringLiteral("13800000001 0086"));
}
