// The three profile editors against the local service: the length count, the 5 s send flag shared by
// every signature editor, the sex sent even when unchanged, and a failed save that has already left the
// screen showing its text half a second after the answer; and the account's editing screens as the app's
// window shows them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>
#include <vector>

#include "ProfileScreensSupport.h"
#include "account/CountryListViewController.h"
#include "account/GetPwdViewControllers.h"
#include "account/ModifyNicknameViewController.h"
#include "account/ModifyPWDViewController.h"
#include "account/ModifySexViewController.h"
#include "account/ModifySignatureViewController.h"
#include "account/ProfileEditing.h"
#include "account/RegistViewControllers.h"
#include "account/UserinfoViewController.h"
#include "platform/TimerSource.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "ui/Image.h"
#include "ui/IpDialNumCell.h"
#include "ui/UIPlaceHolderTextView.h"

namespace {

QString repeat(const char16_t *unit, int times)
{
    return QString::fromUtf16(unit).repeated(times);
}

TEST(ProfileWordCount, HalvesForAsciiAndBlanksRoundedUpOnce)
{
    struct Case
    {
        const char *label;
        QString text;
        int count;
    };
    const Case cases[] = {
        { "16 CJK", repeat(u"汉", 16), 16 },
        { "17 CJK", repeat(u"汉", 17), 17 },
        { "32 letters", repeat(u"a", 32), 16 },
        { "33 letters", repeat(u"a", 33), 17 },
        { "31 letters and a blank", repeat(u"a", 31) + u' ', 16 },
        { "one letter", QStringLiteral("a"), 1 },
        { "blanks only", QStringLiteral("  \t "), 0 },
        { "empty", QString(), 0 },
        { "mixed", QStringLiteral("汉a b"), 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ProfileEditing::sinaCountWord(c.text), c.count);
    }
}

// The account's editing screens, as the profile page and the general settings open them.
struct EditingScreen
{
    const char *what;
    std::function<ViewController *()> make;
};

const std::vector<EditingScreen> &editingScreens()
{
    static const std::vector<EditingScreen> screens = {
        { "nickname", [] { return new ModifyNicknameViewController; } },
        { "sex", [] { return new ModifySexViewController; } },
        { "signature", [] { return new ModifySignatureViewController; } },
        { "region", [] { return new CountryListViewController; } },
        { "password", [] { return new ModifyPWDViewController; } },
    };
    return screens;
}

class ProfileEditors : public ProfileScreens
{
protected:
    void TearDown() override
    {
        ModifySignatureViewController::onSetSendDelay();
        platform::TimerSource::setInstance(nullptr);
        ProfileScreens::TearDown();
    }

    ModifyNicknameViewController *pushNickname(const QString &current)
    {
        auto *editor = new ModifyNicknameViewController;
        editor->setDelegate(&delegate);
        editor->setNickName(current);
        nav->pushViewController(editor, false);
        return editor;
    }
    ModifySignatureViewController *pushSignature()
    {
        auto *editor = new ModifySignatureViewController;
        editor->setDelegate(&delegate);
        nav->pushViewController(editor, false);
        return editor;
    }
};

TEST_F(ProfileEditors, NicknameLimitIsSixteenCountedCharacters)
{
    struct Case
    {
        const char *label;
        QString text;
        bool accepted;
        const char *counter;
    };
    const Case cases[] = {
        { "16 CJK", repeat(u"汉", 16), true, "0" },
        { "32 letters", repeat(u"a", 32), true, "0" },
        { "31 letters and a blank", repeat(u"b", 31) + u' ', true, "0" },
        { "blanks", QStringLiteral("   "), true, "16" },
        { "17 CJK", repeat(u"汉", 17), false, "-1" },
        { "33 letters", repeat(u"a", 33), false, "-1" },
    };
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ModifyNicknameViewController *editor = pushNickname(QString());
        editor->nicknameTextField()->setText(c.text);
        EXPECT_EQ(editor->countLabel()->text(), QLatin1String(c.counter));
        if (QLatin1String(c.label) == QLatin1String("17 CJK"))
            renderWidget(nav, QStringLiteral("profile-nickname-too-long"));
        editor->completeModifiction();
        if (c.accepted) {
            EXPECT_NE(nav->topViewController(), editor) << "an accepted name leaves at once";
            ASSERT_TRUE(waitForChanges(++sent));
            EXPECT_EQ(changeBodies().last(), QStringLiteral("name=") + c.text);
        } else {
            EXPECT_EQ(alertMessage(), QStringLiteral("昵称不能超过16汉字或者32字符"));
            EXPECT_EQ(nav->topViewController(), editor);
            nav->popViewController(false);
            for (AlertView *alert : AlertView::visibleAlerts())
                delete alert;
        }
    }
    EXPECT_TRUE(testutil::waitUntil([&] { return delegate.calls.size() == sent; }));
    EXPECT_EQ(changeBodies().size(), sent) << "a refused name was sent";
}

TEST_F(ProfileEditors, SignatureLimitAndTheSharedFiveSecondFlag)
{
    platform::TimerSource::setInstance(&clock);

    // 31 CJK: refused, and the refusal clears the flag so that a shorter text goes at once.
    ModifySignatureViewController *first = pushSignature();
    first->textView()->setText(repeat(u"签", 31));
    EXPECT_EQ(first->numberOfCharsLabel()->text(), QStringLiteral("-1"));
    first->sendMessageToSever();
    EXPECT_EQ(alertMessage(), QStringLiteral("签名不能超过30字"));
    EXPECT_FALSE(ModifySignatureViewController::sendFlag());
    EXPECT_EQ(nav->topViewController(), first);
    first->textView()->setText(repeat(u"签", 30));
    EXPECT_EQ(first->numberOfCharsLabel()->text(), QStringLiteral("0"));
    first->sendMessageToSever();
    EXPECT_NE(nav->topViewController(), first);
    ASSERT_TRUE(waitForChanges(1));
    EXPECT_EQ(changeBodies().last(), QStringLiteral("sign=") + repeat(u"签", 30));

    // A new editor within the 5 s is blocked; after them it is not.
    for (AlertView *alert : AlertView::visibleAlerts())
        delete alert;
    ModifySignatureViewController *second = pushSignature();
    second->textView()->setText(QStringLiteral("again"));
    clock.advance(4999);
    second->sendMessageToSever();
    EXPECT_EQ(alertMessage(), QStringLiteral("您不能频繁提交，请5秒后提交"));
    EXPECT_EQ(nav->topViewController(), second);
    clock.advance(1);
    second->sendMessageToSever();
    EXPECT_NE(nav->topViewController(), second);
    ASSERT_TRUE(waitForChanges(2));
    EXPECT_EQ(changeBodies().last(), QStringLiteral("sign=again"));
    // A text of blanks counts 0: the counter shows the whole 30.
    ModifySignatureViewController *third = pushSignature();
    third->textView()->setText(QStringLiteral("   "));
    EXPECT_EQ(third->numberOfCharsLabel()->text(), QStringLiteral("30"));
}

// Each screen whose field takes the keyboard at once, opened through the navigation stack in the shown
// window: what the user types as it opens lands in its field, whether the screen below had the keyboard
// (a field of the profile page) or nothing had.
TEST_F(ProfileEditors, EveryScreenWithAFirstFieldTakesTheKeyboardAsItOpens)
{
    struct Case
    {
        const char *screen;
        std::function<ViewController *()> make;
        std::function<QWidget *(ViewController *)> field;
    };
    const QString number = QStringLiteral("13800000009");
    const QString code = QStringLiteral("0086");
    const Case cases[] = {
        { "修改密码", [] { return new ModifyPWDViewController; },
            [](ViewController *s) { return static_cast<ModifyPWDViewController *>(s)->_pwdOld; } },
        { "设置名字", [] { return new ModifyNicknameViewController; },
            [](ViewController *s) {
                return static_cast<ModifyNicknameViewController *>(s)->nicknameTextField();
            } },
        { "设置签名", [] { return new ModifySignatureViewController; },
            [](ViewController *s) { return static_cast<ModifySignatureViewController *>(s)->textView(); } },
        { "registration number", [=] { return new RegistController(QString(), code); },
            [](ViewController *s) { return static_cast<RegistController *>(s)->_editName; } },
        { "registration code", [=] { return new RegisterSecondStepViewController(number, 1, code, "1"); },
            [](ViewController *s) { return static_cast<RegisterSecondStepViewController *>(s)->textField; } },
        { "registration password",
            [=] { return new RegisterThirdStepViewController(number, "1234", code, "1"); },
            [](ViewController *s) {
                return static_cast<RegisterThirdStepViewController *>(s)->passwordTextField;
            } },
        { "registered number's login", [=] { return new RegisterLoginViewController(number, code); },
            [](ViewController *s) {
                return static_cast<RegisterLoginViewController *>(s)->passwordTextField;
            } },
        { "reset code", [=] { return new GetPwdController(number, 1, code); },
            [](ViewController *s) { return static_cast<GetPwdController *>(s)->verificationCodeTextField; } },
    };
    const auto typedInto = [](QWidget *field) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            return line->text();
        if (auto *text = qobject_cast<QPlainTextEdit *>(field))
            return text->toPlainText();
        return QStringLiteral("(not a text field)");
    };
    auto *below = new QLineEdit(root);
    below->show();
    nav->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav));
    for (const Case &c : cases) {
        for (const bool belowHadKeys : { true, false }) {
            SCOPED_TRACE(std::string(c.screen) + (belowHadKeys ? ", the page below had the keyboard" : ""));
            if (belowHadKeys)
                below->setFocus();
            else if (QApplication::focusWidget())
                QApplication::focusWidget()->clearFocus();
            ViewController *screen = c.make();
            nav->pushViewController(withBottomBarHidden(screen), false);
            // Typed at once: no event is let through between the push and the keys.
            QWidget *keys = QApplication::focusWidget();
            EXPECT_NE(keys, nullptr) << "nothing takes the keys";
            if (keys)
                QTest::keyClicks(keys, "12");
            EXPECT_EQ(typedInto(c.field(screen)), QStringLiteral("12"));
            EXPECT_TRUE(below->text().isEmpty());
            nav->popViewController(false);
            for (AlertView *alert : AlertView::visibleAlerts())
                delete alert;
        }
    }
}

TEST_F(ProfileEditors, SexIsSentEvenWhenUnchanged)
{
    auto *editor = new ModifySexViewController;
    editor->setDelegate(&delegate);
    editor->setFriendSex(1);
    nav->pushViewController(editor, false);
    ASSERT_EQ(editor->rows().size(), 2);
    EXPECT_TRUE(editor->rows().at(0)->imageIcon()->isVisibleTo(editor));
    EXPECT_FALSE(editor->rows().at(1)->imageIcon()->isVisibleTo(editor));
    renderWidget(nav, QStringLiteral("profile-sex-chooser"));
    editor->didSelectRow(0);
    ASSERT_TRUE(waitForChanges(1));
    EXPECT_EQ(changeBodies().last(), QStringLiteral("sex=1"));
    EXPECT_TRUE(
        testutil::waitUntil([&] { return delegate.calls == QStringList { QStringLiteral("sex:1") }; }));
    EXPECT_EQ(ownRow()->friendSex(), 1);
}

TEST_F(ProfileEditors, FailedSaveLeavesAndShowsItsTextHalfASecondLater)
{
    platform::TimerSource::setInstance(&clock);
    server.stop();
    ModifyNicknameViewController *editor = pushNickname(QStringLiteral("old"));
    editor->nicknameTextField()->setText(QStringLiteral("new"));
    editor->completeModifiction();
    EXPECT_NE(nav->topViewController(), editor) << "the screen does not wait for the answer";
    // The answer has come when the failure notice waits on the clock (nothing else starts a timer now).
    const std::size_t before = clock.pendingCount();
    ASSERT_TRUE(testutil::waitUntil([&] { return clock.pendingCount() > before; }));
    QvProgressHUD *hud = QvProgressHUD::shareInstance();
    clock.advance(ProfileEditing::kErrorDelayMs - 1);
    EXPECT_FALSE(hud->isShowing());
    clock.advance(1);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_EQ(hud->labelText(), QStringLiteral("网络连接异常，请检查您的网络。"));
    EXPECT_TRUE(delegate.calls.isEmpty()) << "the page was told of a value that was not saved";
}

// Pushed over the More tab as the profile page and the general settings push them, in the app's window:
// each screen takes the whole height under the bar, where the tab strip was, and nothing of it (its
// background, the button behind the fields that puts the keyboard away) reaches past the window or
// covers a control.
TEST_F(ProfileEditors, EditingScreensFillTheAppWindowWithoutALayoutFault)
{
    for (const EditingScreen &c : editingScreens())
        EXPECT_EQ(HostedScreen::fillingFaults(c.make()), "") << c.what;
}

// Each screen's background, and the profile page's that opens them, is the theme's small tile repeated
// as a pattern: along a line of pixels under its fields and rows the picture recurs every tile, where
// the tile stretched over the screen would cross it once as a diagonal streak.
TEST_F(ProfileEditors, TheBackgroundPatternRepeatsOverEachEditingScreen)
{
    const int tile
        = qRound(Image::imageNamed(QStringLiteral("public_bg.jpg")).deviceIndependentSize().width());
    std::vector<EditingScreen> screens = editingScreens();
    screens.push_back({ "profile page", [] { return new UserinfoViewController; } });
    for (const EditingScreen &c : screens) {
        HostedScreen host(withBottomBarHidden(c.make()), 3);
        const QImage shown = host.screen()->grab().toImage();
        ASSERT_GE(shown.height(), 400) << c.what;
        EXPECT_EQ(unrepeatedPattern(shown, shown.height() - 10, tile), "") << c.what;
        renderWidget(
            host.window(), QStringLiteral("editing_screen_background_") + QString::fromLatin1(c.what));
    }
}

} // namespace
