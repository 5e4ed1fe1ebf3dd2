// The plain alert over the app's window, a screen of the signed-in tab shell under it: every line of
// its texts shows, a message too long for the window scrolls, its buttons take clicks where they are
// drawn, and what users wrote is shown as written.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "support/HostedScreen.h"
#include "platform/SessionScope.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Localizable.h"
#include "ui/QvProgressHUD.h"
#include "ui/ViewController.h"

namespace {

class AlertLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<HostedScreen>(new ViewController(QStringLiteral("MoreViewController")), 3);
        window = host->window();
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
    }
    QRect inWindow(QWidget *w) const { return host->inWindow(w); }
    // The label's whole wrapped text fits the part of the scroll area that shows.
    static bool showsEveryLine(AlertView *alert)
    {
        QLabel *label = alert->messageLabel();
        return label->heightForWidth(label->width()) <= alert->messageScrollArea()->viewport()->height();
    }
    void expectButtonsTakeClicks(AlertView *alert)
    {
        for (int i = 0; i < alert->numberOfButtons(); ++i) {
            QAbstractButton *button = alert->buttonAtIndex(i);
            EXPECT_TRUE(window->rect().contains(inWindow(button))) << i;
            EXPECT_EQ(QApplication::widgetAt(button->mapToGlobal(button->rect().center())), button) << i;
        }
    }

    std::unique_ptr<HostedScreen> host;
    QWidget *window = nullptr;
};

} // namespace

TEST_F(AlertLayout, EveryLineOfTitleAndMessageShows)
{
    struct Case
    {
        const char *what;
        QString title;
        QString message;
    };
    const Case cases[] = {
        { "one short line", "提示", "请输入密码" },
        { "a kick-off notice", "下线通知",
            "您的Voxlin账号已于2026-12-15 08:20:00在其他地方登录。"
            "请注意账号安全。如非本人操作，请尽快修改密码。" },
        { "an upgrade offer with its notes", "提示",
            "Voxlin检测到更新的版本,请去Voxlin官网或AppStore安装升级.\n\n"
            "1. 新增群聊\n2. 修复已知问题\n3. 提升通话质量" },
        { "a long title", "这是一个很长很长的标题，它在一行里放不下，需要折成两行来显示", "内容" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *alert = new AlertView(c.title, c.message, nullptr, "取消", { "确定" });
        alert->show();
        QLabel *title = alert->findChild<QLabel *>();
        ASSERT_NE(title, nullptr);
        EXPECT_GE(title->height(), title->heightForWidth(title->width())) << "the title is cut";
        EXPECT_TRUE(showsEveryLine(alert)) << "the message is cut";
        EXPECT_EQ(alert->messageScrollArea()->verticalScrollBar()->maximum(), 0)
            << "it fits: nothing to scroll";
        expectButtonsTakeClicks(alert);
        alert->dismissWithClickedButtonIndex(0);
    }
}

TEST_F(AlertLayout, AMessageLongerThanTheWindowScrollsAndKeepsTheButtonsInReach)
{
    QStringList lines;
    for (int i = 1; i <= 80; ++i)
        lines << QStringLiteral("第%1行：服务器公告的内容").arg(i);
    auto *alert = new AlertView(localizedString("Voxl Prompts you"), lines.join(u'\n'), nullptr, "确定");
    alert->show();
    QWidget *panel = alert->messageScrollArea()->parentWidget();
    EXPECT_TRUE(window->rect().contains(inWindow(panel))) << "the panel stays inside the window";
    QScrollBar *bar = alert->messageScrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the message scrolls";
    expectButtonsTakeClicks(alert);

    // The wheel over the message brings its last line into view; the message is what the pointer finds
    // there, not a layer over it.
    QWidget *viewport = alert->messageScrollArea()->viewport();
    QWidget *found = QApplication::widgetAt(viewport->mapToGlobal(viewport->rect().center()));
    EXPECT_TRUE(found == viewport || viewport->isAncestorOf(found))
        << widgetaudit::describe(found).toStdString();
    for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i) {
        QWheelEvent wheel(QPointF(viewport->rect().center()),
            QPointF(viewport->mapToGlobal(viewport->rect().center())), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    uitest::saveRender(window, "AlertView_long_message");
}

TEST_F(AlertLayout, WhatUsersWroteIsShownAsWrittenNotAsMarkup)
{
    // A group renamed to markup: shown as those characters, one line of normal size, not a big red title.
    const QString markup = "<font color=red size=6>系统通知</font>";
    auto *alert = new AlertView(markup, markup, nullptr, "确定");
    alert->show();
    for (QLabel *label : { alert->findChild<QLabel *>(), alert->messageLabel() }) {
        EXPECT_EQ(label->text(), markup);
        // As tall as those characters written out in the label's own font, not as a size-6 title.
        QLabel written(markup);
        written.setTextFormat(Qt::PlainText);
        written.setFont(label->font());
        written.setWordWrap(true);
        written.setContentsMargins(label->contentsMargins());
        EXPECT_EQ(label->heightForWidth(label->width()), written.heightForWidth(label->width()));
    }

    // Any label a screen makes is plain text by the time it is drawn, unless told otherwise.
    ViewController screen;
    screen.setParent(window);
    auto *name = new QLabel(markup, &screen);
    auto *told = new QLabel(&screen);
    told->setTextFormat(Qt::RichText);
    screen.show();
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(told->textFormat(), Qt::RichText);
}

namespace {

// A screen's "•••" sheet whose destructive entry asks first, as the screens do: the question is shown
// from the sheet's button handler, while the sheet goes.
class AsksFromTheSheet : public ActionSheetDelegate
{
public:
    QString title, message;
    QPointer<AlertView> alert;
    int answered = -2;
    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int index) override
    {
        if (index == sheet->cancelButtonIndex())
            return;
        alert = new AlertView(title, message, nullptr, "取消", { "确定" });
        QObject::connect(alert, &AlertView::clickedButtonAtIndex, alert, [this](int i) { answered = i; });
        alert->show();
    }
};

// A screen that asks and counts the answers it is given, in a counter that outlives it.
class AskingScreen : public ViewController, public AlertViewDelegate, public ActionSheetDelegate
{
public:
    explicit AskingScreen(int *answers)
        : ViewController(QStringLiteral("AskingScreen"))
        , m_answers(answers)
    {
    }
    void alertViewClickedButtonAtIndex(AlertView *, int) override { ++*m_answers; }
    void actionSheetDidDismissWithButtonIndex(ActionSheet *, int) override { ++*m_answers; }

private:
    int *m_answers;
};

class CountingDelegate : public AlertViewDelegate
{
public:
    void alertViewClickedButtonAtIndex(AlertView *, int) override { ++answers; }
    int answers = 0;
};

} // namespace

// The question a sheet's entry asks comes up in front of the window, whole, with or without a title:
// its texts are what a user finds at their place, its buttons take clicks, Escape answers it as
// "取消" does and the sheet itself goes at Escape as at its cancel button.
TEST_F(AlertLayout, AQuestionAskedFromASheetShowsInFrontAndAnswersButtonsAndEscape)
{
    struct Case
    {
        const char *what;
        QString title;
        QString message;
    };
    const Case cases[] = {
        { "no title", "", "是否确定删除?" },
        { "a title", "提示", "是否确定删除所有通话记录?" },
        { "only a title", "是否确定删除?", "" },
    };
    const auto keyboard = [this] {
        return QApplication::focusWidget() ? QApplication::focusWidget() : window->focusWidget();
    };
    for (const Case &c : cases) {
        for (const bool byEscape : { true, false }) {
            SCOPED_TRACE(std::string(c.what) + (byEscape ? ", Escape" : ", 确定"));
            AsksFromTheSheet screen;
            screen.title = c.title;
            screen.message = c.message;
            auto *sheet = new ActionSheet(QString(), &screen, "取消", { "删除该联系人" });
            sheet->showInView(window);
            QTest::mouseClick(sheet->buttonAtIndex(0), Qt::LeftButton);
            ASSERT_NE(screen.alert, nullptr);
            AlertView *alert = screen.alert;
            ASSERT_TRUE(alert->isVisible());
            QWidget *panel = alert->messageScrollArea()->parentWidget();
            EXPECT_GE(panel->height(), panel->layout()->totalMinimumSize().height()) << "the panel is squeezed";
            EXPECT_TRUE(window->rect().contains(inWindow(panel)));
            for (QLabel *label : { alert->findChild<QLabel *>(), alert->messageLabel() }) {
                if (label->text().isEmpty())
                    continue;
                EXPECT_GT(label->height(), 0);
                EXPECT_TRUE(label->isVisible());
                const QWidget *found = QApplication::widgetAt(label->mapToGlobal(label->rect().center()));
                EXPECT_TRUE(found && alert->isAncestorOf(found))
                    << label->text().toStdString() << " lies under " << widgetaudit::describe(found).toStdString();
            }
            if (!c.message.isEmpty())
                EXPECT_TRUE(showsEveryLine(alert));
            expectButtonsTakeClicks(alert);
            if (byEscape) {
                ASSERT_NE(keyboard(), nullptr);
                EXPECT_TRUE(keyboard() == alert || alert->isAncestorOf(keyboard()))
                    << "keys go to " << widgetaudit::describe(keyboard()).toStdString();
                QTest::keyClick(keyboard(), Qt::Key_Escape);
            } else {
                QTest::mouseClick(alert->buttonAtIndex(1), Qt::LeftButton);
            }
            EXPECT_EQ(screen.answered, byEscape ? 0 : 1);
            EXPECT_FALSE(alert->isVisible());
            EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
            uitest::flushDeletes();
        }
    }

    // Escape on the sheet itself: it goes, as at "取消", and asks nothing.
    AsksFromTheSheet screen;
    QPointer<ActionSheet> sheet = new ActionSheet(QString(), &screen, "取消", { "删除该联系人" });
    sheet->showInView(window);
    ASSERT_NE(keyboard(), nullptr);
    QTest::keyClick(keyboard(), Qt::Key_Escape);
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_EQ(screen.alert, nullptr);
    uitest::flushDeletes();
}

// An alert stays over the window while the screen that asked may close (a call ends under it): the
// tap then reaches no screen that is gone, and the alert still goes. A delegate that is no screen is
// its owner's to keep, and is answered.
TEST_F(AlertLayout, ATapAfterTheAskingScreenClosedReachesNoScreen)
{
    for (const bool closeFirst : { false, true }) {
        SCOPED_TRACE(closeFirst ? "screen closed" : "screen open");
        int answers = 0;
        auto *screen = new AskingScreen(&answers);
        CountingDelegate plain;
        auto *asked = new AlertView(QStringLiteral("删除"), QStringLiteral("是否确定删除?"), screen,
            QStringLiteral("取消"), { QStringLiteral("确定") });
        auto *other = new AlertView(QStringLiteral("提示"), QStringLiteral("知道了"), &plain, QStringLiteral("好"));
        auto *sheet = new ActionSheet(QString(), screen, QStringLiteral("取消"), { QStringLiteral("删除该好友") });
        const QPointer<AlertView> askedAlert = asked;
        asked->show();
        other->show();
        if (closeFirst)
            delete screen;
        // What a tap on each prompt's button does.
        asked->dismissWithClickedButtonIndex(1);
        other->dismissWithClickedButtonIndex(0);
        sheet->dismissWithClickedButtonIndex(0);
        EXPECT_EQ(answers, closeFirst ? 0 : 2);
        EXPECT_EQ(plain.answers, 1);
        uitest::flushDeletes();
        EXPECT_TRUE(askedAlert.isNull());
        if (!closeFirst)
            delete screen;
    }
}

// What a session showed goes at its end without an answer: the alert and the sheet leave the screen,
// the waiting cover stops, and a tap that still reaches a question afterwards (queued before the close)
// tells nobody, while a question asked outside any session (the login form's) is left alone.
TEST_F(AlertLayout, ASessionsEndClosesItsQuestionsUnanswered)
{
    int answers = 0;
    auto *screen = new AskingScreen(&answers);
    int told = 0;
    auto *before = new AlertView(QStringLiteral("登录"), QStringLiteral("密码错误"), screen, QStringLiteral("确定"));
    before->show();
    platform::SessionScope::opened(41);
    auto *asked = new AlertView(QStringLiteral("Voxlin提示您"), QStringLiteral("是否退出并删除群"), screen,
        QStringLiteral("取消"), { QStringLiteral("确定") });
    QObject::connect(asked, &AlertView::clickedButtonAtIndex, [&told] { ++told; });
    auto *sheet = new ActionSheet(QString(), screen, QStringLiteral("取消"), { QStringLiteral("手动输入") });
    asked->show();
    sheet->showInView(window);
    QvProgressHUD::shareInstance()->showWating(window, QStringLiteral("请稍后"));
    const QPointer<AlertView> askedAlert = asked;
    const QPointer<ActionSheet> askedSheet = sheet;

    platform::SessionScope::closing();
    EXPECT_EQ(AlertView::visibleAlerts(), QList<AlertView *> { before });
    EXPECT_FALSE(asked->isVisible());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(QvProgressHUD::shareInstance()->isShowing());
    EXPECT_FALSE(QvProgressHUD::shareInstance()->isVisible());
    // The taps that were on their way.
    asked->dismissWithClickedButtonIndex(1);
    sheet->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(told, 0);
    uitest::flushDeletes();
    EXPECT_TRUE(askedAlert.isNull());
    EXPECT_TRUE(askedSheet.isNull());

    // The next session's question and the one from before any session answer as ever.
    platform::SessionScope::opened(42);
    before->dismissWithClickedButtonIndex(0);
    auto *next = new AlertView(QStringLiteral("提示"), QString(), screen, QStringLiteral("好"));
    next->show();
    next->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(answers, 2);
    platform::SessionScope::resetForTesting();
    uitest::flushDeletes();
    delete screen;
}

TEST(StringTable, AlertTitlesAndNetworkFailuresSpeakChinese)
{
    EXPECT_EQ(localizedString("Voxl Prompts you"), QStringLiteral("提示"));
    EXPECT_EQ(QvProgressHUD::promptTitle(), QStringLiteral("提示"));
    EXPECT_EQ(localizedString("Network Error"), QStringLiteral("网络异常,请稍后再试!"));
    EXPECT_EQ(localizedString("No Such Key"), QStringLiteral("No Such Key"))
        << "a key without an entry shows itself";
}
