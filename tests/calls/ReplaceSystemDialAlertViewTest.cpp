// The replace-the-dialler prompt on a manual clock: its spring-in, the tick reaching the closing block
// from the button and from an incoming call's notification, and the stored choice.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "calls/ReplaceSystemDialAlertView.h"
#include "core/UserInfoManager.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "ui/ImageButton.h"

namespace {

class Prompt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::TimerSource::setInstance(&clock);
        // The prompt comes over the app's window.
        host = std::make_unique<HostedScreen>(new ViewController, 0, HostedScreen::As::TabRoot);
        screen = host->window();
    }
    void TearDown() override
    {
        host.reset();
        platform::TimerSource::setInstance(nullptr);
    }

    platform::ManualTimerSource clock;
    std::unique_ptr<HostedScreen> host;
    QWidget *screen = nullptr;
};

} // namespace

// The prompt covers the window it comes over, its card springs in to stand centred inside it, and the
// card shows its texts and buttons whole, nothing covered.
TEST_F(Prompt, SpringsInCentredOverTheWindow)
{
    ReplaceSystemDialAlertView prompt(screen->geometry(), screen);
    EXPECT_EQ(prompt.geometry(), QRect(screen->mapToGlobal(QPoint(0, 0)), screen->size()));
    prompt.show();
    EXPECT_DOUBLE_EQ(prompt.cardScale(), 0.5);
    EXPECT_FALSE(prompt.mainview()->isVisible());
    clock.advance(ReplaceSystemDialAlertView::kShowGrowMs);
    EXPECT_DOUBLE_EQ(prompt.cardScale(), 1.2);
    clock.advance(ReplaceSystemDialAlertView::kShowSettleMs);
    EXPECT_DOUBLE_EQ(prompt.cardScale(), 1.0);
    EXPECT_TRUE(prompt.mainview()->isVisible());
    const QRect card = prompt.mainview()->geometry();
    EXPECT_TRUE(prompt.rect().contains(card));
    EXPECT_EQ(card.center(), prompt.rect().center());
    prompt.select();
    EXPECT_EQ(describeFaults(widgetaudit::audit(&prompt)), "");
    renderWidget(&prompt, QStringLiteral("replace_dial_prompt"));
}

TEST_F(Prompt, TheTickReachesTheBlockFromTheButtonOrAnIncomingCall)
{
    const struct
    {
        const char *label;
        int ticks; // taps on the check box
        bool byCall;
    } cases[] = {
        { "button, box clear", 0, false },
        { "button, box ticked", 1, false },
        { "incoming call, box ticked", 1, true },
        { "incoming call, ticked and cleared", 2, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ReplaceSystemDialAlertView prompt(screen->geometry(), screen);
        QList<bool> received;
        prompt.setRepeatBlock([&](bool ticked) { received.append(ticked); });
        prompt.show();
        clock.advance(ReplaceSystemDialAlertView::kShowGrowMs + ReplaceSystemDialAlertView::kShowSettleMs);
        for (int i = 0; i < c.ticks; ++i)
            prompt.selectButton()->click();
        if (c.byCall)
            platform::NotificationCenter::defaultCenter()->postNotification(
                QStringLiteral("nfHideReplaceSystemDialView"));
        else
            prompt.knowButton()->click();
        EXPECT_TRUE(received.isEmpty()); // the block waits for the shrink
        clock.advance(ReplaceSystemDialAlertView::kHideMs);
        EXPECT_EQ(received, QList<bool> { c.ticks % 2 == 1 });
        EXPECT_FALSE(prompt.isVisible());
        // A later call closes nothing more.
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfHideReplaceSystemDialView"));
        clock.advance(ReplaceSystemDialAlertView::kHideMs);
        EXPECT_EQ(received.size(), 1);
    }
}

TEST_F(Prompt, TheCallScreensPromptStoresTheChoiceAndStaysAwayOnceTicked)
{
    ReplaceSystemDialAlertView *first = ReplaceSystemDialAlertView::presentOver(screen);
    ASSERT_NE(first, nullptr);
    clock.advance(ReplaceSystemDialAlertView::kShowGrowMs + ReplaceSystemDialAlertView::kShowSettleMs);
    first->knowButton()->click();
    clock.advance(ReplaceSystemDialAlertView::kHideMs);
    EXPECT_FALSE(UserInfoManager::sharedInstance()->hideInComingAndOutGoingDialog());

    ReplaceSystemDialAlertView *second = ReplaceSystemDialAlertView::presentOver(screen);
    ASSERT_NE(second, nullptr);
    clock.advance(ReplaceSystemDialAlertView::kShowGrowMs + ReplaceSystemDialAlertView::kShowSettleMs);
    second->select();
    second->knowButton()->click();
    clock.advance(ReplaceSystemDialAlertView::kHideMs);
    EXPECT_TRUE(UserInfoManager::sharedInstance()->hideInComingAndOutGoingDialog());
    EXPECT_EQ(ReplaceSystemDialAlertView::presentOver(screen), nullptr);
}
