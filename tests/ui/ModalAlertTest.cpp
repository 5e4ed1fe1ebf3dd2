#include <QLineEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "ui/KfAlertPrompt.h"
#include "ui/KfAlertPrompt2.h"
#include "ui/ModalAlert.h"

namespace {

class ModalAlertTest : public ::testing::Test
{
protected:
    void SetUp() override { window = uitest::makeMainWindow(); }

    // Answers the alert that will be up once the caller waits: types text (if any) and taps the button
    // with that title.
    void answerWith(const QString &buttonTitle, const QString &typed = {}, const QString &render = {})
    {
        uitest::whenIdle([=, this] {
            const auto alerts = AlertView::visibleAlerts();
            ASSERT_EQ(alerts.size(), 1);
            AlertView *alert = alerts.first();
            seenTitles.clear();
            for (int i = 0; i < alert->numberOfButtons(); ++i)
                seenTitles << alert->buttonTitleAtIndex(i);
            if (!typed.isEmpty() && alert->textFieldAtIndex(0))
                QTest::keyClicks(alert->textFieldAtIndex(0), typed);
            if (!render.isEmpty())
                uitest::saveRender(window.get(), render);
            for (int i = 0; i < alert->numberOfButtons(); ++i) {
                if (alert->buttonTitleAtIndex(i) == buttonTitle) {
                    QTest::mouseClick(alert->buttonAtIndex(i), Qt::LeftButton);
                    return;
                }
            }
            FAIL() << "no button " << buttonTitle.toStdString();
        });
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
        if (auto *field = alert->textFieldAtIndex(0))
            name = field->text();
        if (auto *field = alert->textFieldAtIndex(1))
            phone = field->text();
    }
    int clicked = -1;
    QString name, phone;
};

} // namespace

TEST_F(ModalAlertTest, ConfirmAndAskAnswerTrueOnlyForTheirAffirmativeButton)
{
    const struct
    {
        bool confirm;
        const char *tap;
        bool expected;
    } cases[]
        = { { true, "确定", true }, { true, "取消", false }, { false, "Yes", true }, { false, "No", false } };
    for (const auto &c : cases) {
        answerWith(c.tap, {}, c.confirm && c.expected ? "ModalAlert_confirm" : QString());
        const bool answer = c.confirm ? ModalAlert::confirm("删除这条记录？") : ModalAlert::ask("继续吗？");
        EXPECT_EQ(answer, c.expected) << c.tap;
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    }
}

TEST_F(ModalAlertTest, ButtonsAreNumberedFromTheCancelButtonOrFromZero)
{
    answerWith("第二");
    EXPECT_EQ(ModalAlert::askWithCancelWithButtons("选择", QString(), { "第一", "第二", "第三" }), 1);
    EXPECT_EQ(seenTitles, (QStringList { "第一", "第二", "第三" }));
    answerWith("第一");
    EXPECT_EQ(ModalAlert::askWithCancelWithButtons("选择", "取消", { "第一", "第二" }), 1);
    answerWith("取消");
    EXPECT_EQ(ModalAlert::askWithCancelWithButtons("选择", "取消", { "第一", "第二" }), 0);
    answerWith("Okay");
    ModalAlert::say("已完成");
    EXPECT_EQ(seenTitles, QStringList { "Okay" });
}

TEST_F(ModalAlertTest, TextPromptAnswersTheTextOnlyForTheOtherButton)
{
    answerWith("取消", "13800001111");
    EXPECT_EQ(ModalAlert::askWithTextPrompt("添加号码", "请输入号码"), std::nullopt);
    answerWith("确定", "13800001111", "ModalAlert_textPrompt");
    EXPECT_EQ(ModalAlert::askWithTextPrompt("添加号码", "请输入号码"), std::optional<QString>("13800001111"));
    answerWith("确定");
    EXPECT_EQ(ModalAlert::askWithTextPrompt("添加号码", "请输入号码"), std::optional<QString>(""));
}

TEST_F(ModalAlertTest, AnAlertWhoseWindowGoesAwayEndsTheWait)
{
    uitest::whenIdle([this] { window.reset(); });
    EXPECT_FALSE(ModalAlert::confirm("删除？"));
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
    EXPECT_TRUE(prompt->secretTextField()->inputMethodHints() & Qt::ImhDigitsOnly);
    QTest::keyClicks(prompt->plainTextField(), "Lee");
    QTest::keyClicks(prompt->secretTextField(), "138a-0011");
    EXPECT_EQ(prompt->secretTextField()->text(), "1380011");
    uitest::saveRender(window.get(), "KfAlertPrompt2");
    prompt->buttonAtIndex(1)->click();
    EXPECT_EQ(delegate.name, "Lee");
    EXPECT_EQ(delegate.phone, "1380011");
}
