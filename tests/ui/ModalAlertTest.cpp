/*
 * Puts alerts on a test window, taps their buttons and checks what comes back to the asker. The
 * ModalAlert tests pass a callback and mostly answer through answerWith, which looks the alert up
 * among the visible ones, so an alert has to be answered before the next is asked. The two prompt
 * classes are tested through a delegate instead, which notes the button index and field texts at
 * the moment of the click.
 */
#include <QCoreApplication>
#include <QLineEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

#include "WidgetTestSupport.h"
#include "ui/KfAlertPrompt.h"
#include "ui/KfAlertPrompt2.h"
#include "ui/ModalAlert.h"

namespace {

class ModalAlertTest : public ::testing::Test
{
protected:
    void SetUp() override { window = uitest::makeMainWindow(); }

    // The one alert on show: types text (if any) and taps the button with that title.
    void answerWith(const QString &buttonTitle, const QString &typed = {}, const QString &render = {})
    {
        const auto alerts = AlertView::visibleAlerts();
        // A failed ASSERT returns from this helper alone; the calling test runs on and its own
        // expectations then fail too.
        ASSERT_EQ(alerts.size(), 1);
        AlertView *alert = alerts.first();
        // The titles are taken before the tap, in index order, so seenTitles.first() is the title
        // of button 0 even after the alert has gone.
        seenTitles.clear();
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            seenTitles << alert->buttonTitleAtIndex(i);
        if (!typed.isEmpty() && alert->textFieldAtIndex(0))
            QTest::keyClicks(alert->textFieldAtIndex(0), typed);
        if (!render.isEmpty())
            uitest::saveRender(window.get(), render);
        // The button is found by its title, not by a number, so the index the callback reports is
        // checked independently of the test's own lookup.
        for (int i = 0; i < alert->numberOfButtons(); ++i) {
            if (alert->buttonTitleAtIndex(i) == buttonTitle) {
                QTest::mouseClick(alert->buttonAtIndex(i), Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no button " << buttonTitle.toStdString();
    }

    std::unique_ptr<QWidget> window;
    QStringList seenTitles;
};

class RecordingAlertDelegate : public AlertViewDelegate
{
public:
    void alertViewClickedButtonAtIndex(AlertView *alert, int index) override
    {
        clicked = index;
        // The text is read inside the callback, while the alert and its fields are at hand. An
        // alert without that field leaves the string as it was.
        if (auto *field = alert->textFieldAtIndex(0))
            name = field->text();
        if (auto *field = alert->textFieldAtIndex(1))
            phone = field->text();
    }
    // No button has index -1, so this value means that nothing was clicked.
    int clicked = -1;
    QString name, phone;
};

} // namespace

TEST_F(ModalAlertTest, ConfirmAnswersOnlyItsAffirmativeButton)
{
    const struct
    {
        const char *tap;
        bool confirmed;
    } cases[] = { { "确定", true }, { "取消", false } };
    for (const auto &c : cases) {
        bool confirmed = false;
        ModalAlert::confirm(window.get(), "删除这条记录？", [&] { confirmed = true; });
        answerWith(c.tap, {}, c.confirmed ? "ModalAlert_confirm" : QString());
        EXPECT_EQ(confirmed, c.confirmed) << c.tap;
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    }
}

TEST_F(ModalAlertTest, ButtonsAreNumberedFromTheCancelButtonOrFromZero)
{
    // With no cancel title the list counts from 0, so "第二" is 1. With one, cancel takes 0 and the
    // list moves up, so "第一" is 1.
    const struct
    {
        const char *cancel;
        QStringList buttons;
        const char *tap;
        int index;
    } cases[] = {
        { "", { "第一", "第二", "第三" }, "第二", 1 },
        { "取消", { "第一", "第二" }, "第一", 1 },
        { "取消", { "第一", "第二" }, "取消", 0 },
    };
    for (const auto &c : cases) {
        int index = -1;
        ModalAlert::askWithCancelWithButtons(window.get(), "选择", c.cancel, c.buttons, [&](int i) { index = i; });
        answerWith(c.tap);
        EXPECT_EQ(index, c.index) << c.tap;
        EXPECT_EQ(seenTitles.first(), *c.cancel ? QString(c.cancel) : c.buttons.first()) << c.tap;
    }
}

TEST_F(ModalAlertTest, TextPromptAnswersTheTextOnlyForTheOtherButton)
{
    const struct
    {
        const char *tap;
        const char *typed;
        // nullopt means the callback never ran; an empty string means it ran with empty text.
        // Cancelling after typing must give the first, confirming an empty field the second.
        std::optional<QString> entered;
    } cases[] = {
        { "取消", "13800001111", std::nullopt },
        { "确定", "13800001111", QStringLiteral("13800001111") },
        { "确定", "", QString() },
    };
    for (const auto &c : cases) {
        std::optional<QString> entered;
        ModalAlert::askWithTextPrompt(window.get(), "添加号码", "请输入号码", [&](const QString &text) { entered = text; });
        answerWith(c.tap, c.typed, c.entered && !c.entered->isEmpty() ? "ModalAlert_textPrompt" : QString());
        EXPECT_EQ(entered, c.entered) << c.tap << " " << c.typed;
    }
}

// The asker returns at once, before any answer: whatever runs until the tap (the asker's own deletion
// among it) runs on the event loop, not under a caller still waiting. A receiver gone by the tap, or an
// alert gone with its window, answers nobody.
TEST_F(ModalAlertTest, TheAnswerComesLaterAndOnlyToALiveReceiver)
{
    const struct
    {
        const char *gone;
        bool receiverGoes;
        bool windowGoes;
    } cases[] = { { "nothing", false, false }, { "the receiver", true, false }, { "the window", false, true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gone);
        if (!window)
            window = uitest::makeMainWindow();
        // A plain QObject with no tie to the window, so that either can be destroyed while the
        // other lives.
        auto receiver = std::make_unique<QObject>();
        int answers = 0;
        // Both alerts are up at once here, so answerWith, which wants exactly one, cannot be used.
        ModalAlert::askWithTextPrompt(receiver.get(), "添加号码", "请输入号码", [&](const QString &) { ++answers; });
        ModalAlert::confirm(receiver.get(), "删除？", [&] { ++answers; });
        EXPECT_EQ(AlertView::visibleAlerts().size(), 2) << "the asker waited for an answer";
        if (c.receiverGoes)
            receiver.reset();
        if (c.windowGoes) {
            window.reset();
            // Carries out pending deleteLater calls, so that the list is checked after the alerts
            // are really gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
        }
        // Index 1 is the button after cancel. The text prompt answers with empty text as well, so
        // both alerts count and the undisturbed row expects 2.
        for (AlertView *alert : AlertView::visibleAlerts())
            QTest::mouseClick(alert->buttonAtIndex(1), Qt::LeftButton);
        EXPECT_EQ(answers, c.receiverGoes || c.windowGoes ? 0 : 2);
    }
}

TEST_F(ModalAlertTest, GroupNamePromptStartsWithTheCurrentNameReadyToEdit)
{
    RecordingAlertDelegate delegate;
    auto *prompt = new KfAlertPrompt("修改群组名称", &delegate, "取消", "确定", "同事");
    prompt->show();
    ASSERT_NE(prompt->plainTextField(), nullptr);
    EXPECT_EQ(prompt->plainTextField()->text(), "同事");
    EXPECT_EQ(prompt->plainTextField()->placeholderText(), "群组名称");
    EXPECT_EQ(prompt->secretTextField(), nullptr);
    // A window that is not active cannot give its field the focus, so the focus is demanded only
    // when the window is active.
    EXPECT_TRUE(prompt->plainTextField()->hasFocus() || !window->isActiveWindow());
    prompt->plainTextField()->setText("家人");
    uitest::saveRender(window.get(), "KfAlertPrompt");
    prompt->buttonAtIndex(1)->click();
    EXPECT_EQ(delegate.clicked, 1);
    EXPECT_EQ(delegate.name, "家人");
}

TEST_F(ModalAlertTest, NameAndPhonePromptTakesDigitsOnlyInThePhoneField)
{
    RecordingAlertDelegate delegate;
    auto *prompt = new KfAlertPrompt2("添加号码", &delegate, "取消", "确定");
    prompt->show();
    EXPECT_EQ(prompt->plainTextField()->placeholderText(), "名字");
    EXPECT_EQ(prompt->secretTextField()->placeholderText(), "电话");
    EXPECT_EQ(prompt->secretTextField()->echoMode(), QLineEdit::Normal);
    // The hint merely advises input methods; the typed "138a-0011" below checks the filtering
    // itself, which drops the "a" and the "-" and leaves "1380011".
    EXPECT_TRUE(prompt->secretTextField()->inputMethodHints() & Qt::ImhDigitsOnly);
    QTest::keyClicks(prompt->plainTextField(), "Lee");
    QTest::keyClicks(prompt->secretTextField(), "138a-0011");
    EXPECT_EQ(prompt->secretTextField()->text(), "1380011");
    uitest::saveRender(window.get(), "KfAlertPrompt2");
    prompt->buttonAtIndex(1)->click();
    EXPECT_EQ(delegate.name, "Lee");
    EXPECT_EQ(delegate.phone, "1380011");
}
