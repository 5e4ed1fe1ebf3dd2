/*
 * Walks the launched app through registration against an in-process service, from the login entry
 * to the tab bar. Each step is a screen on the entry's navigation stack: a test acts on the
 * current one, then polls until the next type of screen is on top. What the screens show is
 * compared with what the service received and stored, and the verification code is fetched from
 * the service between two steps. Side paths cover voice codes, numbers already registered,
 * declined terms, failing requests and a password reset that leads here. One test hosts a login
 * screen alone to check its layout.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "account/AccountScreens.h"
#include "account/GetPwdViewControllers.h"
#include "account/LoginEntryViewController.h"
#include "account/PasswordTextField.h"
#include "account/RegistViewControllers.h"
#include "core/HttpClient.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "tests/account/AccountAppFixture.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/ImageButton.h"
#include "ui/QvProgressHUD.h"

namespace {

// Compared with the whole notice, so the half-width comma and exclamation mark have to match the
// screens' text exactly.
const QString kNetworkTrouble = QStringLiteral("网络异常,请稍后再试!");

// The app launched signed out against the in-process service, with the account screens installed as at
// start-up; registration starts from the login entry's "免费注册".
class Registration : public AccountAppFixture
{
protected:
    void SetUp() override
    {
        AccountAppFixture::SetUp();
        // Puts a counter in place of the contact upload, so a test can tell that it was started
        // after the login. The function captures this fixture and may be called only while the
        // fixture lives.
        AppServices::instance().uploadContact = [this] { ++afterLogin; };
    }

    // Launches the app, types the number at the login entry and taps the register button. The top
    // screen is read at once, without polling, so the tap has to open step one directly. Returns
    // null if the launch or that step fails, which callers must check.
    RegistController *openStepOne(const QString &typedAtEntry)
    {
        LoginEntryViewController *entry = launch();
        if (!entry)
            return nullptr;
        QTest::keyClicks(entry->mobileTextField, typedAtEntry);
        QTest::mouseClick(entry->freeRegisterButton, Qt::LeftButton);
        return top<RegistController>();
    }
    // Returns null when there is no entry, no navigation stack, or a screen of another type on
    // top. That makes it usable both as a poll and as a check that the user stayed on a screen.
    template<typename T>
    static T *top()
    {
        auto *entry = VoxlAppDelegate::sharedInstance()->entryViewController();
        if (!entry || !entry->navigationController())
            return nullptr;
        return qobject_cast<T *>(entry->navigationController()->topViewController());
    }
    // The outcome of the wait is not passed on: after a timeout the last poll has left `screen`
    // null, so callers assert on the pointer.
    template<typename T>
    static T *waitForTop()
    {
        T *screen = nullptr;
        testutil::waitUntil([&] { return (screen = top<T>()) != nullptr; });
        return screen;
    }
    static AlertView *lastAlert()
    {
        const auto alerts = AlertView::visibleAlerts();
        return alerts.isEmpty() ? nullptr : alerts.last();
    }
    // The code the service sent, as a tester reads it from the control listener.
    QString codeFor(const QString &number)
    {
        // Asks the service directly, not through the app's screens. A reply that cannot be parsed
        // becomes an empty map and so an empty code, which the first test catches by checking for
        // four characters.
        const HttpReply reply = HttpClient::get(
            server.controlUrl() + QStringLiteral("/control/code?mobile=") + number, 5000, {});
        return parseApiReply(QString::fromUtf8(reply.body))
            .value_or(QVariantMap())
            .value(QStringLiteral("code"))
            .toString();
    }
    // The "type" of every code request the service received.
    QStringList codeTypes() const
    {
        // Kept in the order received with one entry per request, so comparing the whole list also
        // shows that no second code was asked for.
        QStringList types;
        for (const ApiRequest &r : server.received())
            if (r.path == u"/user/reg_send_code.php")
                types.append(r.params.value(QStringLiteral("type")));
        return types;
    }
    // Every request to the path fails at both hosts (the web API retries and falls back) until cleared.
    void failAll(const char *path)
    {
        FaultInjector::Rule rule;
        rule.kind = FaultInjector::Kind::ServerError;
        rule.path = QString::fromLatin1(path);
        // No limit on the count: a small number could be used up by the retries, and a later
        // attempt would then succeed. A test that wants the next request to pass has to clear the
        // faults first.
        rule.count = -1;
        server.faults().add(rule);
    }
    // Atomic, so the count stays correct even if the upload function is called from another
    // thread.
    std::atomic<int> afterLogin { 0 };
};

} // namespace

// The full path without faults. The number typed at the entry must already be in step one, with
// China as the country.
TEST_F(Registration, ChinaNumberBySmsFromTheLoginEntryToTheTabBar)
{
    RegistController *first = openStepOne(QStringLiteral("13912340001"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title(), QStringLiteral("新用户注册"));
    EXPECT_EQ(first->_editName->text(), QStringLiteral("13912340001"));
    EXPECT_EQ(first->countryCodeTitle->text(), QStringLiteral("+86"));
    EXPECT_EQ(first->countryCodeButton->text(), QStringLiteral("中国"));
    EXPECT_TRUE(
        renderWidget(VoxlAppDelegate::sharedInstance()->window(), QStringLiteral("RegistController")));

    first->rightButtonAction();
    EXPECT_EQ(lastAlert(), nullptr); // a Chinese number with text messages needs no confirmation
    auto *second = waitForTop<RegisterSecondStepViewController>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(codeTypes(), QStringList { QStringLiteral("sms") });
    EXPECT_FALSE(second->device_ID.isEmpty());
    // One after a text message; the voice test expects 3 at the same point.
    EXPECT_EQ(second->SendVerificationCodeCountNumber, 1);
    EXPECT_EQ(second->tipLabel->text(),
        QStringLiteral("验证码已发送到您的手机(13912340001)，请注意查收，本条短信不会产生任何费用。"));
    // This is the first text of the countdown, so it has to be read soon after the screen opens.
    // Slow work placed before it could let the timer tick and change the text.
    EXPECT_EQ(second->textField->btnShowCount()->text(), QStringLiteral("20秒"));
    EXPECT_TRUE(renderWidget(
        VoxlAppDelegate::sharedInstance()->window(), QStringLiteral("RegisterSecondStepViewController")));

    // The fourth character submits; a fifth is refused.
    const QString code = codeFor(QStringLiteral("13912340001"));
    ASSERT_EQ(code.size(), 4) << code.toStdString();
    // Sends five characters in one go: the four of the code and a 9 that must not appear in the
    // field.
    QTest::keyClicks(second->textField, code + QStringLiteral("9"));
    EXPECT_EQ(second->textField->text(), code);
    auto *third = waitForTop<RegisterThirdStepViewController>();
    ASSERT_NE(third, nullptr);
    // Once step three is on top the resend countdown of step two must have stopped, while the code
    // and the device ID have been handed on unchanged.
    EXPECT_FALSE(second->timerRunning());
    EXPECT_EQ(third->verificationCode, code);
    EXPECT_EQ(third->device_ID, second->device_ID);
    EXPECT_EQ(third->passwordTextField->echoMode(), QLineEdit::Password);
    // The field gets one character for the check of its buttons and is then cleared; otherwise the
    // password typed below would begin with this x.
    QTest::keyClicks(third->passwordTextField, QStringLiteral("x"));
    expectFieldButtonsOnTop(third->passwordTextField);
    third->passwordTextField->clear();
    EXPECT_TRUE(renderWidget(
        VoxlAppDelegate::sharedInstance()->window(), QStringLiteral("RegisterThirdStepViewController")));

    // Friend matching turned off reaches the service and the store.
    QTest::mouseClick(third->enableUploadContactBtn, Qt::LeftButton);
    EXPECT_EQ(third->enableUploadContact, 0);
    QTest::keyClicks(third->passwordTextField, QStringLiteral("new_pass9"));
    third->rightButtonAction();
    ASSERT_TRUE(testutil::waitUntil(onTheTabBar));
    // The upload function is waited for separately, because the tab bar can be up before it has
    // run.
    ASSERT_TRUE(testutil::waitUntil([&] { return afterLogin == 1; }));
    const auto user = server.database().userByMobile(QStringLiteral("13912340001"));
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->allowed, 0);
    auto *store = UserInfoManager::sharedInstance();
    EXPECT_FALSE(store->getUploadAddressBookStatus());
    // This flag is true although the user turned the matching off, so it is separate from the
    // upload status checked above it.
    EXPECT_TRUE(LoginBaseViewController::loginGetUpContactFlag());
    EXPECT_EQ(store->getUserName(), QStringLiteral("13912340001"));
    // The store keeps the country code with the prefix 00, where the screen shows +86.
    EXPECT_EQ(store->getCountryCode(), QStringLiteral("0086"));
    EXPECT_TRUE(store->getLoginStatus());
}

// Numbers that cannot get text messages are confirmed first and get a voice call; the resend sheet offers
// text messages to Chinese numbers only.
TEST_F(Registration, VoiceCodeAfterConfirmationWhereNoTextMessageGoes)
{
    struct Case
    {
        const char *number;
        const char *bareCode;
        int smsCount;
        QStringList sheet;
    };
    // In the first case the count of 0 sends even a Chinese number to the voice call. In the
    // second the count is 2, yet the foreign number is called all the same, so the country decides
    // there.
    const Case cases[] = {
        { "13912340002", "86", 0, { "短信重发验证码", "语音重发验证码" } },
        { "2025550100", "1", 2, { "语音重发验证码" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        // Stored before the launch, so the count is in place when the screens of this case are
        // created.
        UserInfoManager::sharedInstance()->setSmsVerificationCodeCount(c.smsCount);
        server.clearReceived();
        RegistController *first = openStepOne(QString());
        ASSERT_NE(first, nullptr);
        // Called directly in place of a choice from the country list. The code is passed bare,
        // without + or 00.
        first->countryCodeSelectViewController(QString(), QString::fromLatin1(c.bareCode));
        QTest::keyClicks(first->_editName, QString::fromLatin1(c.number));
        first->rightButtonAction();
        AlertView *confirm = lastAlert();
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->title(), QStringLiteral("确认手机号码"));
        EXPECT_EQ(confirm->message(),
            QStringLiteral("我们将通过呼叫告知验证码,号码:+%1%2")
                .arg(QString::fromLatin1(c.bareCode), QString::fromLatin1(c.number)));
        // Nothing may be sent while the confirmation is open; the request goes out only after its
        // button with index 1 is chosen.
        EXPECT_TRUE(codeTypes().isEmpty());
        confirm->dismissWithClickedButtonIndex(1);

        auto *second = waitForTop<RegisterSecondStepViewController>();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(codeTypes(), QStringList { QStringLiteral("audio") });
        EXPECT_EQ(second->SendVerificationCodeCountNumber, 3);
        EXPECT_TRUE(second->tipLabel->text().startsWith(QStringLiteral("Voxlin小助手正在呼叫您的手机(")));
        second->notReceiveSMSAction();
        ASSERT_NE(second->actonSheet(), nullptr);
        QStringList titles;
        for (int i = 0; i < c.sheet.size(); ++i)
            titles.append(second->actonSheet()->buttonAtIndex(i)->text());
        EXPECT_EQ(titles, c.sheet);
        // The cancel button follows the resend entries, at index 2 for the first case and 1 for
        // the second. This also proves that the sheet has no further entry before it.
        EXPECT_EQ(second->actonSheet()->cancelButtonIndex(), c.sheet.size());
        // Each case launches the app anew in openStepOne(), so the running one is shut down first.
        VoxlAppDelegate::shutDown();
    }
}

// A number the service already knows leads from step one to a login screen that carries the number
// along, and from there into the password reset and back.
TEST_F(Registration, RegisteredNumberOpensTheLoginThatSignsIn)
{
    RegistController *first = openStepOne(QStringLiteral("13800000001"));
    ASSERT_NE(first, nullptr);
    first->rightButtonAction();
    ASSERT_TRUE(testutil::waitUntil([] { return lastAlert() != nullptr; }));
    AlertView *alert = lastAlert();
    EXPECT_EQ(alert->message(), QStringLiteral("您的号码13800000001已经注册,请直接登录"));
    EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("返回"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("登录"));
    alert->dismissWithClickedButtonIndex(1);

    auto *login = waitForTop<RegisterLoginViewController>();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->tipLabel->text(), QStringLiteral("号码+8613800000001已注册,请直接登录"));
    EXPECT_TRUE(renderWidget(
        VoxlAppDelegate::sharedInstance()->window(), QStringLiteral("RegisterLoginViewController")));

    // The reset is one tap away, for this number.
    login->finPwdAction();
    auto *reset = waitForTop<GetPwdFirstStepViewController>();
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->mobileTextField->text(), QStringLiteral("13800000001"));
    reset->onGoBack();
    // Compares the pointer, not just the type: going back has to show the same login screen, which
    // the following lines continue to use.
    ASSERT_EQ(waitForTop<RegisterLoginViewController>(), login);

    QTest::keyClicks(login->passwordTextField, QStringLiteral("demo1234"));
    QTest::mouseClick(login->loginButton, Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil(onTheTabBar));
}

// The login of an already registered number quotes it with its country code: with the longest codes
// too, the whole number shows (the tip takes a second line), never cut at the label's end.
TEST(RegisteredNumberLogin, TheTipShowsTheWholeNumberWithAnyCountryCode)
{
    // The codes differ in length, and 001264 makes the longest text of the three, the one most
    // likely to run past the end of a line.
    for (const char *code : { "0086", "001264", "00998" }) {
        SCOPED_TRACE(code);
        auto *login = new RegisterLoginViewController(QStringLiteral("13800000004"), QString::fromLatin1(code));
        HostedScreen host(withBottomBarHidden(login), 0);
        std::vector<widgetaudit::Fault> clipped;
        // Only clipped texts count here; other findings of the layout check are left out.
        for (const widgetaudit::Fault &f : host.faults()) {
            if (f.kind == u"clipped")
                clipped.push_back(f);
        }
        // Compared as text, so a failure prints which widgets were cut and not just how many.
        EXPECT_EQ(describeFaults(clipped), "");
        EXPECT_TRUE(login->tipLabel->text().contains(QStringLiteral("13800000004已注册")));
    }
}

// The number is left empty throughout. The first attempt complains about the terms and the second,
// with the terms accepted again, about the number, which shows the order of the two checks. No
// code is requested either time.
TEST_F(Registration, DeclinedTermsStopTheNextStepBeforeAnyCheck)
{
    RegistController *first = openStepOne(QString());
    ASSERT_NE(first, nullptr);
    // The terms start out accepted, so the first click declines them and the one further down
    // accepts them again.
    QTest::mouseClick(first->_btnAgreeChose, Qt::LeftButton);
    EXPECT_TRUE(first->termsDeclined());
    first->rightButtonAction();
    EXPECT_EQ(notice(), QStringLiteral("请同意使用协议"));
    QTest::mouseClick(first->_btnAgreeChose, Qt::LeftButton);
    first->rightButtonAction();
    EXPECT_EQ(notice(), QStringLiteral("请输入正确的手机号码"));
    EXPECT_TRUE(codeTypes().isEmpty());
}

// A failed request leaves the user on the same step with what was typed, and the log keeps no request
// that carried the password or the code.
TEST_F(Registration, TransportFailuresKeepTheStepAndLogNoSecret)
{
    RegistController *first = openStepOne(QStringLiteral("13912340003"));
    ASSERT_NE(first, nullptr);
    failAll("/user/reg_send_code.php");
    first->rightButtonAction();
    ASSERT_TRUE(testutil::waitUntil([] { return notice() == kNetworkTrouble; })) << notice().toStdString();
    // Cleared before the next attempt, which otherwise would fail as well, since the rule has no
    // limit.
    server.faults().clear();
    EXPECT_EQ(top<RegistController>(), first);
    EXPECT_EQ(first->_editName->text(), QStringLiteral("13912340003"));

    first->rightButtonAction();
    auto *second = waitForTop<RegisterSecondStepViewController>();
    ASSERT_NE(second, nullptr);
    const QString code = codeFor(QStringLiteral("13912340003"));
    failAll("/user/verify.php");
    // Setting all four characters submits the code by itself, just as typing the fourth does, so
    // no button is pressed for this first attempt.
    second->textField->setText(code);
    ASSERT_TRUE(testutil::waitUntil([] { return notice() == kNetworkTrouble; })) << notice().toStdString();
    server.faults().clear();
    EXPECT_EQ(top<RegisterSecondStepViewController>(), second);
    EXPECT_EQ(second->textField->text(), code);

    // The text in the field does not change this time, so nothing submits it automatically and the
    // step has to be started by hand.
    second->nextStepAction();
    auto *third = waitForTop<RegisterThirdStepViewController>();
    ASSERT_NE(third, nullptr);
    const QString secret = QStringLiteral("zq81kx_pw");
    third->passwordTextField->setText(secret);
    failAll("/user/register.php");
    third->rightButtonAction();
    ASSERT_TRUE(testutil::waitUntil([] { return notice() == kNetworkTrouble; })) << notice().toStdString();
    EXPECT_EQ(top<RegisterThirdStepViewController>(), third);
    EXPECT_EQ(third->passwordTextField->text(), secret);

    server.faults().clear();

    QFile log(MyLog::sharedInstance()->filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The path has to be in the log: without this check an empty log would pass the ones below.
    // They look for the word passwd and the typed password, and for the verify path followed by a
    // query, which would hold the code.
    EXPECT_TRUE(text.contains(QStringLiteral("/user/register.php"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("passwd"))) << text.toStdString();
    EXPECT_FALSE(text.contains(secret));
    EXPECT_TRUE(text.contains(QStringLiteral("/user/verify.php")));
    EXPECT_FALSE(text.contains(QStringLiteral("/user/verify.php?"))) << text.toStdString();

    // The same screen is used again with the password it kept, so reaching the tab bar shows that
    // the failures left the registration able to finish.
    third->rightButtonAction();
    ASSERT_TRUE(testutil::waitUntil(onTheTabBar));
}

// The opposite direction to the registered number: a reset for a number without an account ends at
// step one of registration, with both the number and its country code carried over.
TEST_F(Registration, ResetOfAnUnknownNumberOpensRegistrationWithIt)
{
    LoginEntryViewController *entry = launch();
    ASSERT_NE(entry, nullptr);
    QTest::keyClicks(entry->mobileTextField, QStringLiteral("13912340004"));
    QTest::mouseClick(entry->findPwdButton, Qt::LeftButton);
    auto *first = waitForTop<GetPwdFirstStepViewController>();
    ASSERT_NE(first, nullptr);
    first->rightButtonAction();
    auto *reg = waitForTop<RegistController>();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->_editName->text(), QStringLiteral("13912340004"));
    EXPECT_EQ(reg->countryCode, QStringLiteral("0086"));
}
