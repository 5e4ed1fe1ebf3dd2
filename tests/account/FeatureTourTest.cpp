// The feature tour: which page an offset counts as, the page music against a recording player (the
// generated MP3s decode), the music button and setting, the background, and dragging past the last page.
#include <gtest/gtest.h>

#include <QLabel>

#include "account/PreviewController.h"
#include "account/RegistViewControllers.h"
#include "calls/SoundPlay.h"
#include "core/UserInfoManager.h"
#include "platform/SoundPlayer.h"
#include "platform/TimerSource.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/PagingScrollView.h"

namespace {

TEST(FeatureTourPages, OffsetCountsFromHalfAPageBefore)
{
    struct Case
    {
        double offset;
        int page;
    };
    for (const Case &c : { Case { 0, 0 }, Case { 159, 0 }, Case { 160, 1 }, Case { 470, 1 }, Case { 512, 2 },
             Case { 1280, 4 } }) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(PreviewController::pageForOffset(c.offset, 320), c.page);
    }
}

class FeatureTour : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SoundPlayer::setInstance(&sounds);
        platform::TimerSource::setInstance(&clock);
        SoundPlay::resetForTesting();
    }
    void TearDown() override
    {
        delete tour;
        host.reset();
        platform::TimerSource::setInstance(nullptr);
        platform::SoundPlayer::setInstance(nullptr);
    }

    void open(bool hideButtons)
    {
        // The tour covers the whole window, over the tabs after a sign-in as over the entry screen.
        host = std::make_unique<HostedScreen>(new ViewController, 0, HostedScreen::As::TabRoot);
        tour = new PreviewController;
        tour->setHideRegisterAndLoginButton(hideButtons);
        tour->loadViewIfNeeded();
        tour->setParent(host->window());
        tour->setGeometry(host->window()->rect());
        tour->show();
        tour->raise();
    }
    // Settles on a page as a swipe would.
    void swipeTo(int page)
    {
        tour->scroller()->setContentOffset(QPointF(page * tour->width(), 0), false);
        tour->scrollViewDidScroll();
        tour->scrollViewDidEndDecelerating();
    }
    QStringList playing() const
    {
        QStringList names;
        for (const auto &play : sounds.plays) {
            if (play.playing)
                names << play.path.section(u'/', -1);
        }
        return names;
    }

    platform::RecordingSoundPlayer sounds;
    platform::ManualTimerSource clock;
    std::unique_ptr<HostedScreen> host;
    PreviewController *tour = nullptr;
};

TEST_F(FeatureTour, MusicFollowsPagesTheButtonAndTheBackground)
{
    // First run: no stored setting, no music.
    open(true);
    EXPECT_TRUE(sounds.plays.isEmpty());
    renderWidget(tour, QStringLiteral("feature-tour-page-0"));
    // The button on page 0 starts "preview_1" and stores the setting.
    tour->musicButtonClick();
    EXPECT_TRUE(UserInfoManager::sharedInstance()->previewCommitMusicStatus());
    EXPECT_EQ(playing(), QStringList { QStringLiteral("preview_1.mp3") });

    struct Step
    {
        int page;
        QStringList playing;
        bool musicButton;
    };
    const Step steps[] = {
        { 1, {}, false },
        { 2, { "preview_3.mp3" }, true },
        { 3, { "preview_4.mp3" }, true },
        { 4, { "preview_5.mp3" }, true },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.page);
        swipeTo(s.page);
        EXPECT_EQ(tour->currentPageIndex(), s.page);
        EXPECT_EQ(playing(), s.playing);
        EXPECT_EQ(tour->btnMusicButton()->isVisibleTo(tour), s.musicButton);
    }
    swipeTo(2);
    tour->applicationBackgroundChanged(true);
    EXPECT_TRUE(playing().isEmpty());
    tour->applicationBackgroundChanged(false);
    EXPECT_EQ(playing(), QStringList { QStringLiteral("preview_3.mp3") });
    // Music off: the button stops it and nothing comes back from the foreground.
    tour->musicButtonClick();
    EXPECT_TRUE(playing().isEmpty());
    tour->applicationBackgroundChanged(true);
    tour->applicationBackgroundChanged(false);
    EXPECT_TRUE(playing().isEmpty());
    EXPECT_FALSE(UserInfoManager::sharedInstance()->previewCommitMusicStatus());
}

// A page's picture is decoded only while it can come into view (the page shown and its neighbours), at
// the size it is shown at, and is dropped when the tour moves away; the shown page never stands blank.
TEST_F(FeatureTour, OnlyThePagesNearTheShownOneHoldTheirPictures)
{
    open(true);
    // Decoded at the window's size on this screen, not at the picture's own double size.
    const QSize shown = host->window()->size() * tour->devicePixelRatioF();
    auto decoded = [&] {
        QList<int> pages;
        for (int i = 0; i < tour->pages().size(); ++i) {
            const QPixmap picture = tour->pages().at(i)->pixmap();
            if (picture.isNull())
                continue;
            pages << i;
            EXPECT_EQ(picture.size(), shown) << i;
        }
        return pages;
    };
    EXPECT_EQ(decoded(), (QList<int> { 0, 1 }));
    const struct
    {
        int page;
        QList<int> decoded;
    } steps[] = { { 3, { 2, 3, 4 } }, { 4, { 3, 4 } }, { 1, { 0, 1, 2 } } };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.page);
        swipeTo(s.page);
        EXPECT_EQ(decoded(), s.decoded);
    }
}

TEST_F(FeatureTour, StoredSettingPlaysTheFirstPageAtOnce)
{
    UserInfoManager::sharedInstance()->setPreviewCommitMusicStatus(true);
    open(false);
    EXPECT_EQ(playing(), QStringList { QStringLiteral("preview_1.mp3") });
}

TEST_F(FeatureTour, DraggingPastTheLastPageEndsTheTourAfterSignIn)
{
    open(true);
    EXPECT_EQ(tour->btnLogin(), nullptr) << "the tour after sign-in has no buttons";
    swipeTo(4);
    renderWidget(tour, QStringLiteral("feature-tour-last-page"));
    tour->scrollViewDidEndDragging(false);
    EXPECT_EQ(tour->addObserverCount(), 0);
    EXPECT_TRUE(tour->isVisible()) << "the flip takes its time";
    clock.advance(PreviewController::kFlipMs);
    EXPECT_FALSE(tour->isVisible());
}

TEST_F(FeatureTour, SignedOutTourShowsItsButtonsOnTheLastPage)
{
    open(false);
    ASSERT_NE(tour->btnLogin(), nullptr);
    EXPECT_FALSE(tour->btnLogin()->isVisibleTo(tour));
    swipeTo(4);
    EXPECT_TRUE(tour->btnLogin()->isVisibleTo(tour));
    EXPECT_TRUE(tour->btnRegister()->isVisibleTo(tour));
    renderWidget(tour, QStringLiteral("feature-tour-last-page-buttons"));
    // Dragging further registers: the tour stays where it is, for the registration screen to cover.
    tour->scrollViewDidEndDragging(false);
    clock.advance(PreviewController::kFlipMs);
    EXPECT_TRUE(tour->isVisible());
    EXPECT_EQ(tour->addObserverCount(), 0);
}

// 免费注册 on the last page leaves the tour behind the registration screen; coming back from that screen
// begins it again: its music plays and it follows the application's background again.
TEST_F(FeatureTour, ComingBackFromRegistrationStartsTheTourAgain)
{
    UserInfoManager::sharedInstance()->setPreviewCommitMusicStatus(true);
    open(false);
    swipeTo(4);
    tour->onReigsterClick();
    ASSERT_EQ(tour->addObserverCount(), 0);
    ASSERT_TRUE(playing().isEmpty());
    RegistController registration(QString(), QStringLiteral("86"));
    registration.onGoBack();
    EXPECT_EQ(tour->addObserverCount(), 1);
    EXPECT_EQ(playing(), QStringList { QStringLiteral("preview_5.mp3") });
}

} // namespace
