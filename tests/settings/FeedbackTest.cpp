#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "shell/NavigationController.h"
#include "platform/TimerSource.h"
#include "settings/FeedBackViewController.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/AlertView.h"
#include "ui/QvProgressHUD.h"
#include "ui/UIPlaceHolderTextView.h"

namespace {

// The feedback page in the app's tab shell, over the local service, with a clock the test moves.
class Feedback : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount();
        // Signed in beforehand, so that each submission is one request.
        ASSERT_TRUE(webLogin());
        platform::TimerSource::setInstance(&clock);
        // On the More tab's stack in the app's window, as the More screen pushes it.
        host = std::make_unique<HostedScreen>(new FeedBackViewController, 3);
        page = host->screen<FeedBackViewController>();
        nav = host->stack();
        root = nav->viewControllers().first();
    }
    void TearDown() override
    {
        host.reset();
        // The lock's timer runs on this fixture's clock: released before the clock goes.
        FeedBackViewController::onSetSendDelay();
        platform::TimerSource::setInstance(nullptr);
        WebServiceFixture::TearDown();
    }
    void open()
    {
        page = new FeedBackViewController;
        nav->pushViewController(page, false);
    }
    void type(const QString &contact, const QString &content)
    {
        page->contactField()->setPlainText(contact);
        page->contentField()->setPlainText(content);
    }
    // The text of the message alert on screen, answered.
    static QString takeMessage()
    {
        const auto alerts = AlertView::visibleAlerts();
        if (alerts.isEmpty())
            return QString();
        const QString text = alerts.last()->message();
        alerts.last()->dismissWithClickedButtonIndex(0);
        return text;
    }
    QStringList sentContents() const
    {
        QStringList out;
        for (const ApiRequest &r : server.received())
            if (r.path == u"/system/feedback.php")
                out.append(r.params.value(QStringLiteral("content")));
        return out;
    }
    AlertView *waitForAlert()
    {
        testutil::waitUntil([] { return !AlertView::visibleAlerts().isEmpty(); }, 30000);
        return AlertView::visibleAlerts().isEmpty() ? nullptr : AlertView::visibleAlerts().last();
    }

    platform::ManualTimerSource clock;
    std::unique_ptr<HostedScreen> host;
    ViewController *root = nullptr;
    NavigationController *nav = nullptr;
    QPointer<FeedBackViewController> page;
};

} // namespace

// The checks look at trimmed texts but release the lock at once; a good message goes out as typed.
TEST_F(Feedback, ChecksTrimmedTextsAndSendsTheMessageAsTyped)
{
    const QString exact400(400, u'好');
    struct Case
    {
        QString contact;
        QString content;
        QString refusal; // empty: sent
    };
    const Case cases[] = {
        { QStringLiteral("   "), QStringLiteral("有问题"), QStringLiteral("请输入您的QQ/邮箱/电话") },
        { QStringLiteral("12345"), QStringLiteral(" \n\t "), QStringLiteral("请详细描述您所遇到的问题") },
        { QStringLiteral("12345"), QString(401, u'好'), QStringLiteral("内容不能超过400字") },
    };
    for (const Case &c : cases) {
        type(c.contact, c.content);
        page->sendMessageToSever();
        EXPECT_EQ(takeMessage().toStdString(), c.refusal.toStdString());
        EXPECT_FALSE(FeedBackViewController::sendLocked()) << c.refusal.toStdString();
    }
    EXPECT_TRUE(sentContents().isEmpty());

    const QString padded = QStringLiteral("  \n") + exact400 + QStringLiteral("\n  ");
    type(QStringLiteral("qq 10001"), padded);
    page->sendMessageToSever();
    AlertView *done = waitForAlert();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->message(), QStringLiteral("提交成功，谢谢反馈！"));
    ASSERT_EQ(sentContents(), QStringList { padded });
    EXPECT_TRUE(renderWidget(nav, QStringLiteral("FeedBackViewController")));

    // "确定" empties the fields and leaves the page.
    done->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(nav->topViewController(), root);
}

// Typing more than 30 characters into the contact keeps the first 30.
TEST_F(Feedback, ContactKeepsThirtyCharacters)
{
    QTest::keyClicks(page->contactField(), QString(35, u'7'));
    EXPECT_EQ(page->contactField()->toPlainText(), QString(30, u'7'));
}

// After a good submission the lock holds for 5 seconds, on this page and on one opened anew.
TEST_F(Feedback, LockHoldsFiveSecondsAcrossPages)
{
    type(QStringLiteral("13800000001"), QStringLiteral("很好用"));
    page->sendMessageToSever();
    ASSERT_NE(waitForAlert(), nullptr);
    AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0);

    open();
    type(QStringLiteral("13800000001"), QStringLiteral("再说一句"));
    page->sendMessageToSever();
    EXPECT_EQ(takeMessage().toStdString(), "您不能频繁提交反馈，请5秒后提交反馈");
    clock.advance(4999);
    EXPECT_TRUE(FeedBackViewController::sendLocked());
    clock.advance(1);
    EXPECT_FALSE(FeedBackViewController::sendLocked());
    page->sendMessageToSever();
    ASSERT_NE(waitForAlert(), nullptr);
    EXPECT_EQ(sentContents(), (QStringList { QStringLiteral("很好用"), QStringLiteral("再说一句") }));
}

// A failed request keeps the texts and releases the lock: the user submits again at once.
TEST_F(Feedback, FailureAllowsAnImmediateResubmit)
{
    server.faults().add(
        { FaultInjector::Kind::ServerError, QString(), QStringLiteral("/system/feedback.php"), -1 });
    type(QStringLiteral("13800000001"), QStringLiteral("打不通"));
    page->sendMessageToSever();
    ASSERT_TRUE(testutil::waitUntil([] { return !FeedBackViewController::sendLocked(); }, 30000));
    auto *hud = QvProgressHUD::existingInstance();
    EXPECT_TRUE(hud && hud->isShowing() && !hud->labelText().isEmpty());
    EXPECT_EQ(page->contentField()->toPlainText(), QStringLiteral("打不通"));
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());

    server.faults().clear();
    page->sendMessageToSever();
    ASSERT_NE(waitForAlert(), nullptr);
    EXPECT_EQ(sentContents().last(), QStringLiteral("打不通"));
}

// The refusal's notice has the keyboard while it shows, although the page points the keyboard at the
// field to correct: typed text, Return and Escape go to the notice, and once it is answered the field
// takes what is typed.
TEST_F(Feedback, ARefusalNoticeHasTheKeyboardUntilAnsweredThenTheFieldToCorrectHasIt)
{
    const auto keyboard = [this] {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus : page->window()->focusWidget();
    };
    for (const Qt::Key answer : { Qt::Key_Return, Qt::Key_Escape }) {
        SCOPED_TRACE(answer == Qt::Key_Return ? "Return" : "Escape");
        type(QString(), QString());
        page->contentField()->setFocus();
        page->sendMessageToSever();
        ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
        ASSERT_NE(keyboard(), nullptr);
        // Each key to whatever has the keyboard when it comes, as the platform delivers keys.
        for (const char c : std::string("12345678"))
            QTest::keyClick(keyboard(), c);
        QTest::keyClick(keyboard(), answer);
        EXPECT_EQ(page->contactField()->toPlainText().toStdString(), "") << "keys went to the field behind";
        EXPECT_EQ(page->contentField()->toPlainText().toStdString(), "") << "keys went to the field behind";
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty()) << "the notice did not take its key";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(keyboard(), page->contactField());
        QTest::keyClicks(keyboard(), QStringLiteral("qq10001"));
        EXPECT_EQ(page->contactField()->toPlainText().toStdString(), "qq10001");
    }
}
