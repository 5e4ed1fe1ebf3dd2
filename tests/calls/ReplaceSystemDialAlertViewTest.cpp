// The replace-the-dialler prompt on a manual clock: its spring-in, the tick reaching the closing block
// from the button and from an incoming call's notification, and the stored choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <utility>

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
// card shows its texts and buttons whole, nothing covered. The dim is drawn in that window: what lies
// under it shows through darkened, on any desktop (a window of its own is black without a compositor).
TEST_F(Prompt, SpringsInCentredOverTheWindow)
{
    QWidget *window = screen->window();
    // Beside the card, in the window's picture.
    const QPoint beside(3, window->height() - 3);
    const auto pixel = [&] {
        const QImage picture = window->grab().toImage();
        return picture.pixelColor(beside * picture.devicePixelRatio());
    };
    const QColor under = pixel();
    ReplaceSystemDialAlertView prompt(screen->geometry(), screen);
    EXPECT_FALSE(prompt.isWindow());
    EXPECT_EQ(prompt.parentWidget(), window);
    EXPECT_EQ(prompt.geometry(), window->rect());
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
    const QColor dimmed = pixel();
    for (const auto &[seen, was] : { std::pair { dimmed.red(), under.red() }, { dimmed.green(), under.green() },
             { dimmed.blue(), under.blue() } })
        EXPECT_NEAR(seen, was * (1 - ReplaceSystemDialAlertView::kDimming), 3)
            << "under " << under.name().toStdString() << ", seen " << dimmed.name().toStdString();
    prompt.select();
    EXPECT_EQ(describeFaults(widgetaudit::audit(&prompt)), "");
    renderWidget(window, QStringLiteral("replace_dial_prompt"));
}

TEST_F(Prompt, TheTickReachesTheBlockFromTheButtonOrAnIncomingCall)
{
    const struct Case
    {
        const char *label;
        int ticks; // taps on the check box
        enum { Button, Call, Escape } by;
    } cases[] = {
        { "button, box clear", 0, Case::Button },
        { "button, box ticked", 1, Case::Button },
        { "incoming call, box ticked", 1, Case::Call },
        { "incoming call, ticked and cleared", 2, Case::Call },
        { "Escape, box ticked", 1, Case::Escape },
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
        if (c.by == Case::Call) {
            platform::NotificationCenter::defaultCenter()->postNotification(
                QStringLiteral("nfHideReplaceSystemDialView"));
        } else if (c.by == Case::Escape) {
            QWidget *keyboard = QApplication::focusWidget() ? QApplication::focusWidget() : screen->window()->focusWidget();
            ASSERT_TRUE(keyboard == &prompt || prompt.isAncestorOf(keyboard));
            QTest::keyClick(keyboard, Qt::Key_Escape);
        } else {
            prompt.knowButton()->click();
        }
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
