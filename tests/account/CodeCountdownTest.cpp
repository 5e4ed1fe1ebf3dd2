/*
 * Runs the registration and reset code screens through their resend countdown on a manual clock,
 * so the count moves only when a test advances it. The tests loop over kMakers, so both screens
 * must meet the same expectations. In each round show() pushes a new screen on the entry screen's
 * stack and close() pops and destroys it before the next one. Resends go to the test service over
 * the real event loop, so they are waited for rather than reached by advancing the clock.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>

#include "account/AccountScreens.h"
#include "account/GetPwdViewControllers.h"
#include "account/PasswordTextField.h"
#include "account/RegistViewControllers.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/TimerSource.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/ActionSheet.h"

namespace {

// One code screen of registration or reset, with the fields its countdown watches.
struct CodeScreen
{
    // The pointers here and below are not owned: they hold from show() until close() destroys the
    // screen with its fields.
    VerificationCodeViewController *screen;
    PasswordTextField *code;
    QLineEdit *other; // the reset's new password, or nothing
    // Where this screen's resends arrive. The two screens use different paths, so requestsTo()
    // needs the right one.
    const char *codePath;
};

// Holds a factory instead of a ready screen: kMakers is built before main() runs, when no
// QApplication exists yet and no widget may be created.
struct Maker
{
    const char *name;
    std::function<CodeScreen()> make;
};

const Maker kMakers[] = {
    { "registration",
        [] {
            auto *s = new RegisterSecondStepViewController(
                QStringLiteral("13912340009"), 1, QStringLiteral("0086"), QStringLiteral("42"));
            return CodeScreen { s, s->textField, nullptr, "/user/reg_send_code.php" };
        } },
    { "reset",
        [] {
            auto *s = new GetPwdController(QStringLiteral("13800000001"), 1, QStringLiteral("0086"));
            return CodeScreen { s, s->verificationCodeTextField, s->newPasswordTextField,
                "/user/login_send_code.php" };
        } },
};

// The code screens' countdown on a clock the test moves, with the service answering the resends.
class CodeCountdown : public WebServiceFixture
{
protected:
    // The clock goes in before any screen is made, so a countdown starts on it from its first
    // second.
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        platform::TimerSource::setInstance(&clock);
    }
    // The app goes down while the manual clock is still installed, and the clock is uninstalled
    // before the fixture destroys it, so no pointer to a dead member stays behind.
    void TearDown() override
    {
        VoxlAppDelegate::shutDown();
        platform::TimerSource::setInstance(nullptr);
        WebServiceFixture::TearDown();
    }
    // Pushed on the signed-out stack of the app's window, as the entry screen opens it.
    CodeScreen show(const Maker &maker)
    {
        auto *app = VoxlAppDelegate::sharedInstance();
        // The window stays between the rounds of a test, so only the first show() launches the
        // app.
        if (!app->window())
            app->didFinishLaunching();
        CodeScreen s = maker.make();
        app->window()->activateWindow();
        // A widget gets keyboard focus only in an active window, and the tests below depend on
        // which field has it.
        QApplication::setActiveWindow(app->window());
        stack()->pushViewController(s.screen, false);
        return s;
    }
    static NavigationStack *stack()
    {
        return VoxlAppDelegate::sharedInstance()->entryViewController()->navigationController();
    }
    // Back to the entry screen, the code screen gone with its timers.
    void close()
    {
        stack()->popToRootViewController(false);
        // Runs pending deleteLater() calls now. Otherwise the popped screen could still be alive,
        // and counting, when the next round advances the clock.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Counts since the last clearReceived(), so a second resend in the same round gives 2, not 1.
    int requestsTo(const char *path) const
    {
        int n = 0;
        for (const ApiRequest &r : server.received())
            n += r.path == QLatin1String(path);
        return n;
    }
    static QString count(const CodeScreen &s)
    {
        // isHidden() looks at the button's own hide flag, not at whether its window is on display.
        // An empty result means that no count is shown.
        QPushButton *b = s.code->btnShowCount();
        return b->isHidden() ? QString() : b->text();
    }
    static bool sheetButtonsEnabled(const CodeScreen &s)
    {
        // Index 0 resends by SMS and index 1 by voice. A missing sheet also gives false, so tests
        // that expect false assert the sheet first.
        ActionSheet *sheet = s.screen->actonSheet();
        return sheet && sheet->buttonAtIndex(0)->isEnabled() && sheet->buttonAtIndex(1)->isEnabled();
    }

    platform::ManualTimerSource clock;
};

} // namespace

TEST_F(CodeCountdown, SheetOpensItselfOverEmptyFieldsAndWaitsForTheEnd)
{
    for (const Maker &maker : kMakers) {
        SCOPED_TRACE(maker.name);
        CodeScreen s = show(maker);
        EXPECT_EQ(count(s), QStringLiteral("20秒"));

        // Opened by hand while counting: the resend buttons wait.
        s.screen->notReceiveSMSAction();
        ASSERT_NE(s.screen->actonSheet(), nullptr);
        EXPECT_FALSE(s.screen->actonSheet()->buttonAtIndex(0)->isEnabled());
        // 20 - 19 = 1: the last second still shows, and the buttons stay disabled until it has
        // passed.
        clock.advance(19000);
        EXPECT_EQ(count(s), QStringLiteral("1秒"));
        EXPECT_FALSE(sheetButtonsEnabled(s));
        clock.advance(1000);
        EXPECT_EQ(count(s), QString());
        // The sheet opened during the count is the same one: its buttons are enabled in place,
        // without reopening it.
        EXPECT_TRUE(sheetButtonsEnabled(s));
        s.screen->actonSheet()->dismissWithClickedButtonIndex(s.screen->actonSheet()->cancelButtonIndex());
        EXPECT_EQ(s.screen->actonSheet(), nullptr);
        EXPECT_FALSE(s.screen->timerRunning());
        close();

        // Left alone with empty fields, the sheet opens by itself at the end.
        s = show(maker);
        // Focus alone does not hold the sheet back: the field is empty, so the sheet opens and
        // takes the focus away.
        s.code->setFocus();
        clock.advance(20000);
        ASSERT_NE(s.screen->actonSheet(), nullptr);
        EXPECT_TRUE(sheetButtonsEnabled(s));
        EXPECT_FALSE(s.code->hasFocus());
        close();
    }
}

TEST_F(CodeCountdown, TypingWhenTheCountEndsHoldsTheSheetBack)
{
    for (const Maker &maker : kMakers) {
        SCOPED_TRACE(maker.name);
        CodeScreen s = show(maker);
        // The reset screen is tried with its second field, which shows that text in either field
        // counts; registration has only the code field.
        QLineEdit *typing = s.other ? s.other : s.code;
        typing->setFocus();
        // Test keys go straight to the widget even without focus, so the focus is asserted on its
        // own.
        ASSERT_TRUE(testutil::waitUntil([&] { return typing->hasFocus(); }));
        QTest::keyClicks(typing, QStringLiteral("12"));
        clock.advance(20000);
        EXPECT_EQ(s.screen->actonSheet(), nullptr);
        // The count still ends as usual; only the automatic opening is left out.
        EXPECT_EQ(count(s), QString());
        close();
    }
}

// A resend asks the service again, counts down from the configured time and keeps what was typed.
TEST_F(CodeCountdown, ResendCountsFromTheConfiguredTimeAndKeepsTheTypedText)
{
    // 60 is used as it stands, while 0 falls back to 20 seconds. Neither touches the first count,
    // which the 20000 ms below use up.
    UserInfoManager::sharedInstance()->saveReSendSmsVeriCodeTime(60);
    UserInfoManager::sharedInstance()->saveReSendAudioVeriCodeTime(0);
    for (const Maker &maker : kMakers) {
        SCOPED_TRACE(maker.name);
        server.clearReceived();
        CodeScreen s = show(maker);
        QTest::keyClicks(s.code, QStringLiteral("123"));
        if (s.other)
            QTest::keyClicks(s.other, QStringLiteral("kept_pw1"));
        clock.advance(20000);
        // Opened by hand, so the test does not depend on whether the typed text kept the sheet
        // closed.
        s.screen->notReceiveSMSAction();
        ASSERT_TRUE(sheetButtonsEnabled(s));
        s.screen->actonSheet()->dismissWithClickedButtonIndex(0); // "短信重发验证码"
        EXPECT_EQ(s.screen->actonSheet(), nullptr);
        EXPECT_TRUE(s.screen->isSMSOrAudioCode);
        EXPECT_EQ(count(s), QStringLiteral("60秒"));
        EXPECT_TRUE(s.screen->timerRunning());
        // The new count was already showing above, before this wait: it starts with the tap and
        // not with the service's answer.
        ASSERT_TRUE(testutil::waitUntil([&] { return requestsTo(s.codePath) == 1; }));
        EXPECT_EQ(server.received().last().params.value(QStringLiteral("type")), QStringLiteral("sms"));
        clock.advance(1000);
        EXPECT_EQ(count(s), QStringLiteral("59秒"));
        EXPECT_EQ(s.code->text(), QStringLiteral("123"));
        if (s.other) {
            EXPECT_EQ(s.other->text(), QStringLiteral("kept_pw1"));
        }

        // A voice resend with no configured time counts 20 and shows the voice tip.
        clock.advance(59000);
        // 1000 + 59000 ms have used up the 60 seconds of the SMS count.
        s.screen->notReceiveSMSAction();
        ASSERT_NE(s.screen->actonSheet(), nullptr);
        s.screen->actonSheet()->dismissWithClickedButtonIndex(1); // "语音重发验证码"
        EXPECT_FALSE(s.screen->isSMSOrAudioCode);
        EXPECT_EQ(count(s), QStringLiteral("20秒"));
        // The total for the round: the SMS resend and this one.
        ASSERT_TRUE(testutil::waitUntil([&] { return requestsTo(s.codePath) == 2; }));
        EXPECT_EQ(server.received().last().params.value(QStringLiteral("type")), QStringLiteral("audio"));
        close();
    }
}

TEST_F(CodeCountdown, PastTheDailyLimitNoSheetOpens)
{
    for (const Maker &maker : kMakers) {
        SCOPED_TRACE(maker.name);
        CodeScreen s = show(maker);
        // Set directly, so no resends are needed to get past the limit. The sheet can normally be
        // opened during the count, so a null sheet here comes from this number.
        s.screen->SendVerificationCodeCountNumber = 21;
        s.screen->notReceiveSMSAction();
        EXPECT_EQ(s.screen->actonSheet(), nullptr);
        close();
    }
}
