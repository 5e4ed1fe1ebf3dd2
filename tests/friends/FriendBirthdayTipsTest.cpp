// The birthday overlay over the signed-in tab shell, as the app shows it, on a manual clock, with the
// tune on a recording sound player: the cake and the greeting spring in, the overlay closes itself
// 27.8 s after show or at once on a tap, and the playing flag goes back to 0 either way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "friends/FriendBirthdayTipsView.h"
#include "platform/SoundPlayer.h"
#include "platform/TimerSource.h"
#include "platform/UserDefaults.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "ui/ViewController.h"

namespace {

class BirthdayOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::TimerSource::setInstance(&clock);
        platform::SoundPlayer::setInstance(&sounds);
        hosted = std::make_unique<HostedScreen>(new ViewController(QStringLiteral("DialController")));
        host = hosted->shell();
        setFlag(1); // as every caller does before it creates the overlay
    }
    void TearDown() override
    {
        platform::SoundPlayer::setInstance(nullptr);
        platform::TimerSource::setInstance(nullptr);
    }
    static void setFlag(int v)
    {
        platform::UserDefaults::standard()->setValue(QStringLiteral("BirthdayIsPlaying"), v);
    }
    static int flag()
    {
        return platform::UserDefaults::standard()->value(QStringLiteral("BirthdayIsPlaying")).toInt();
    }
    static void tap(QWidget *w)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }

    platform::ManualTimerSource clock;
    platform::RecordingSoundPlayer sounds;
    std::unique_ptr<HostedScreen> hosted;
    // Where the app lays the overlay: over the tab shell.
    QWidget *host = nullptr;
};

} // namespace

TEST_F(BirthdayOverlay, SpringsInPlaysOnceAndClosesItself27_8SecondsAfterShow)
{
    QPointer<FriendBirthdayTipsView> overlay = FriendBirthdayTipsView::showOver(host);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->parentWidget(), host);
    EXPECT_EQ(hosted->inWindow(overlay), hosted->window()->rect()) << "it covers the whole window";
    ASSERT_EQ(sounds.names(), QStringList { "birthdayMusic.mp3" });
    EXPECT_EQ(sounds.plays[0].loops, 0);
    EXPECT_FLOAT_EQ(sounds.plays[0].volume, 1.0f);

    const QSize cake = overlay->cakeImage().deviceIndependentSize().toSize();
    const QSize text = overlay->textImage().deviceIndependentSize().toSize();
    ASSERT_FALSE(cake.isEmpty() || text.isEmpty());
    clock.advance(499);
    EXPECT_EQ(overlay->cakeImgView()->geometry().size(), QSize(0, 0)); // still a point before 0.5 s
    const QRect window = hosted->window()->rect();
    // The cake at full size by 1.4 s, centred across the window; the greeting by the animation's end,
    // right above the cake, the two together centred in the window's height and raised by 20 points.
    clock.advance(1400 - 499);
    const QRect cakeAt = hosted->inWindow(overlay->cakeImgView());
    EXPECT_EQ(cakeAt.size(), cake);
    EXPECT_EQ(cakeAt.center().x(), window.center().x());
    clock.advance(FriendBirthdayTipsViewController::kAnimationMs - 1400);
    const QRect textAt = hosted->inWindow(overlay->textImgView());
    EXPECT_EQ(hosted->inWindow(overlay->cakeImgView()), cakeAt);
    EXPECT_EQ(textAt.size(), text);
    EXPECT_EQ(textAt.center().x(), window.center().x());
    EXPECT_EQ(textAt.bottom() + 1, cakeAt.top());
    EXPECT_EQ(textAt.top(), (window.height() - text.height() - cake.height()) / 2 - 20);
    // The cake in front of the greeting.
    const QObjectList children = overlay->children();
    EXPECT_GT(children.indexOf(overlay->cakeImgView()), children.indexOf(overlay->textImgView()));
    EXPECT_TRUE(renderWidget(overlay, QStringLiteral("birthday_overlay")));

    sounds.finish(sounds.plays[0].id); // the tune ends by itself: the flag stays until the close
    clock.advance(27'799 - FriendBirthdayTipsViewController::kAnimationMs);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(flag(), 1);
    clock.advance(1);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(flag(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(overlay);
}

TEST_F(BirthdayOverlay, ATapClosesItAtOnceStopsTheTuneAndClearsTheFlag)
{
    QPointer<FriendBirthdayTipsView> overlay = FriendBirthdayTipsView::showOver(host);
    clock.advance(200);
    // Taps land on the overlay wherever they are, never on the screens below.
    for (const QPoint p : { QPoint(5, 5), QPoint(160, 300), QPoint(300, 560) }) {
        QWidget *hit = hosted->window()->childAt(p);
        ASSERT_TRUE(hit == overlay || overlay->isAncestorOf(hit));
    }
    tap(overlay);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(sounds.playingCount(), 0);

    setFlag(1); // a new greeting may start meanwhile; the old overlay's late close clears the flag again
    clock.advance(27'800);
    EXPECT_EQ(flag(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(overlay);
}

TEST_F(BirthdayOverlay, AFlagLeftByAnEndedProcessIsClearedAtStart)
{
    EXPECT_EQ(flag(), 1);
    FriendBirthdayTipsView::clearPlayingFlagAtStart();
    EXPECT_EQ(flag(), 0);
}
