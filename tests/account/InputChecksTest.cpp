/*
 * Checks the input rules the account screens share: phone number, password, verification code,
 * network state and typing limits. A check returns a bool and reports most failures in the shared
 * notice, so the tests call it and then shown(), which reads the notice and clears it for the next
 * case. The base controller is used on its own, without launching the app. The network flag is
 * global and the clock is installed globally, so the fixture sets both up and puts them back.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "account/LoginBaseViewController.h"
#include "core/UserInfoManager.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/TimerSource.h"
#include "ui/QvProgressHUD.h"

namespace {

class InputChecks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::TimerSource::setInstance(&clock);
        networkReachableFlag = 1;
    }
    void TearDown() override
    {
        // Restored here and not in the test that clears it, so a failed assertion there cannot
        // leave later tests without network.
        networkReachableFlag = 1;
        platform::TimerSource::setInstance(nullptr);
    }

    // The failure notice a check showed, or nothing when it showed none.
    QString shown()
    {
        // Looks for the notice without creating one; before the first failure there may be none.
        auto *hud = QvProgressHUD::existingInstance();
        if (!hud || !hud->isShowing())
            return {};
        // The text is copied before the notice is hidden, and the clock then runs 5 seconds on so
        // that timers of this notice do not reach into the next case.
        const QString text = hud->labelText();
        hud->hideProgress();
        clock.advance(5000);
        return text;
    }

    platform::ManualTimerSource clock;
    // Declared after clock, so it is destroyed first.
    LoginBaseViewController screen { QStringLiteral("LoginBaseViewController") };
};

const QString kWrongMobile = QStringLiteral("请输入正确的手机号码");
const QString kEleven = QStringLiteral("请输入11位手机号码");
const QString kPassword = QStringLiteral("请输入6-12位密码");
const QString kNetwork = QStringLiteral("网络异常,请稍后再试!");

} // namespace

TEST_F(InputChecks, MobileNumberAndPasswordStopAtTheFirstFailingPart)
{
    struct Case
    {
        QString number, password, code;
        bool ok;
        QString message;
    };
    // For 0086 a number needs exactly 11 digits starting with 1: a trailing space makes 12
    // characters, and a leading space or a 2 fails at the first one. Other countries take digits,
    // +, comma and # up to 11 characters, so 61234567,#8 passes and 612345678901, with 12, does
    // not. An empty number gives the general message for both. Passwords pass from 6 to 12
    // characters, both ends included.
    const Case cases[] = {
        { "13800000001", "demo1234", "0086", true, "" },
        { "", "demo1234", "0086", false, kWrongMobile },
        { "", "demo1234", "00852", false, kWrongMobile },
        { "13800000001 ", "demo1234", "0086", false, kEleven },
        { " 3800000001", "demo1234", "0086", false, kEleven },
        { "23800000001", "demo1234", "0086", false, kEleven },
        { "1380000000", "demo1234", "0086", false, kEleven },
        { "138000000a1", "demo1234", "0086", false, kEleven },
        { "6123456", "demo1234", "00852", true, "" },
        { "+6123456", "demo1234", "00852", true, "" },
        { "61234567,#8", "demo1234", "00852", true, "" },
        { "612345678901", "demo1234", "00852", false, kWrongMobile },
        { "612a456", "demo1234", "00852", false, kWrongMobile },
        // The number is judged first: a bad number hides a bad password.
        { "23800000001", "1", "0086", false, kEleven },
        { "13800000001", "12345", "0086", false, kPassword },
        { "13800000001", "123456", "0086", true, "" },
        { "13800000001", "123456789012", "0086", true, "" },
        { "13800000001", "1234567890123", "0086", false, kPassword },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.number + " / " + c.password + " / " + c.code).toStdString());
        EXPECT_EQ(screen.checkMobileAndPasswordIsOk(c.number, c.password, c.code), c.ok);
        // Also called when the check passes: an empty text proves that success shows no notice.
        EXPECT_EQ(shown(), c.message);
    }
}

TEST_F(InputChecks, VerificationCodeAndCountryCode)
{
    struct Case
    {
        QString code;
        bool ok;
        QString message;
    };
    // Length is judged before content: 123 and 12345 get the message about 4 digits, while 12a4
    // has the right length and gets the one about a wrong code.
    const Case cases[] = {
        { "1234", true, "" },
        { "a234", true, "" }, // only the characters after the first are looked at
        { "12a4", false, "请输入正确的验证码" },
        { "123", false, "请输入4位验证码" },
        { "12345", false, "请输入4位验证码" },
        { "", false, "请输入4位验证码" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(screen.checkVerificationCodeIsOk(c.code), c.ok);
        EXPECT_EQ(shown(), c.message);
    }
    // The code is good, so the check goes on to the password, which is too short with 3
    // characters.
    EXPECT_FALSE(screen.checkVerificationCodeAndPasswordIsOK(QStringLiteral("1234"), QStringLiteral("123")));
    EXPECT_EQ(shown(), kPassword);
    // An empty country code fails without a notice, so a caller cannot count on the user having
    // been told.
    EXPECT_FALSE(screen.checkMobileAndCountryCodeIsOK(QStringLiteral("13800000001"), QString()));
    EXPECT_EQ(shown(), QString());
}

TEST_F(InputChecks, WithoutNetworkOnlyTheNetworkMessageShows)
{
    networkReachableFlag = 0;
    // The empty number would give its own message if the network were not judged first.
    EXPECT_FALSE(screen.checkMobileAndPasswordIsOk(QString(), QString(), QStringLiteral("0086")));
    EXPECT_EQ(shown(), kNetwork);
    // Input that passes with a network is refused too, so the flag alone decides.
    EXPECT_FALSE(screen.checkPasswordIsOk(QStringLiteral("demo1234")));
    EXPECT_EQ(shown(), kNetwork);
    EXPECT_FALSE(screen.checkVerificationCodeIsOk(QStringLiteral("1234")));
    EXPECT_EQ(shown(), kNetwork);
}

TEST_F(InputChecks, TypingGuardsRefuseTheCharacterPastTheLimit)
{
    // The first argument is the text being put in, the second what the field holds: 11 + 1 = 12
    // fits, 12 + 1 does not. Empty text, as in a deletion, is let through even at the limit.
    EXPECT_TRUE(LoginBaseViewController::passwordTextFieldEnable(QStringLiteral("x"), QString(11, u'a')));
    EXPECT_FALSE(LoginBaseViewController::passwordTextFieldEnable(QStringLiteral("x"), QString(12, u'a')));
    EXPECT_TRUE(LoginBaseViewController::passwordTextFieldEnable(QString(), QString(12, u'a')));
    EXPECT_FALSE(
        LoginBaseViewController::veriCodeTextFieldEnable(QStringLiteral("1"), QStringLiteral("1234")));

    // A local with a parent: it is destroyed at the end of the test, before screen, and so leaves
    // its parent's child list in time not to be deleted twice.
    QLineEdit field(&screen);
    field.show();
    LoginBaseViewController::installTypingGuard(&field, LoginBaseViewController::kPasswordMax);
    // 13 letters are typed and the last, m, is refused. Backspace still works in the full field
    // and leaves 11, so y fits as the 12th and z is refused again.
    QTest::keyClicks(&field, QStringLiteral("abcdefghijklm"));
    EXPECT_EQ(field.text(), QStringLiteral("abcdefghijkl"));
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), QStringLiteral("abcdefghijk"));
    QTest::keyClicks(&field, QStringLiteral("yz"));
    EXPECT_EQ(field.text(), QStringLiteral("abcdefghijky"));
}

TEST_F(InputChecks, CodeChannelTextAndCountNumber)
{
    auto *settings = UserInfoManager::sharedInstance();
    struct Case
    {
        QString code;
        int smsCount;
        int countNumber;
        QString tip;
    };
    // For 0086 the result is 3 minus the stored SMS count: 2 gives 1, 1 gives 2 and 0 gives 3,
    // where the text changes from a message to a call. 00852 gives 3 and the call text even with 2
    // left. In the text the 00 of the code becomes +.
    const Case cases[] = {
        { "0086", 2, 1, "我们将发送验证码到这个号码:+8613800000001" },
        { "0086", 1, 2, "我们将发送验证码到这个号码:+8613800000001" },
        { "0086", 0, 3, "我们将通过呼叫告知验证码,号码:+8613800000001" },
        { "00852", 2, 3, "我们将通过呼叫告知验证码,号码:+85213800000001" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString() + " sms " + std::to_string(c.smsCount));
        // Neither function takes the SMS count as an argument; both read this setting, so it has
        // to be stored before they are called.
        settings->setSmsVerificationCodeCount(c.smsCount);
        EXPECT_EQ(LoginBaseViewController::verificationCodeCountNumber(c.code), c.countNumber);
        EXPECT_EQ(
            LoginBaseViewController::getPasswordTipString(QStringLiteral("13800000001"), c.code), c.tip);
    }
}
