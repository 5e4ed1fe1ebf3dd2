/*
 * Drives a pull-to-refresh header against a fake list and a fake owner, with a manual clock in
 * place of real timers. A test sets the list's offset and drag flag, calls the header's scroll
 * callbacks as a list would, then reads back the state, labels and arrow and the inset the header
 * wrote to the list. Animations and delays move only when the test advances the clock, so the
 * checks can stand one millisecond apart. The last test also places the header in a small widget
 * and looks at the painted picture.
 */
#include <QLabel>

#include <gtest/gtest.h>

#include "core/CommonHelpers.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "platform/UserDefaults.h"
#include "support/Renders.h"
#include "ui/AspectImageView.h"
#include "ui/InteractionBlocker.h"
#include "ui/LoadingSpinner.h"
#include "ui/YmrRefreshTableHeaderView.h"

namespace {

// Lists are widgets: the header keeps one only through a guarded pointer to its object.
class FakeList : public QObject, public RefreshScrollView
{
public:
    QPointF contentOffset() const override { return offset; }
    // The offset jumps to its target at once and the flag is only recorded, so a test can read
    // both without advancing the clock.
    void setContentOffset(const QPointF &o, bool animated) override
    {
        offset = o;
        lastAnimated = animated;
    }
    QMarginsF contentInset() const override { return inset; }
    // Each write adds one entry to the log when one is attached, so the log's size counts the
    // header's writes.
    void setContentInset(const QMarginsF &i) override
    {
        inset = i;
        if (insetLog)
            insetLog->push_back(i);
    }
    bool isDragging() const override { return dragging; }

    QPointF offset;
    // The bottom margin of 7 is a marker: the header may move only the top, and a later check
    // expects (0, 60, 0, 7).
    QMarginsF inset { 0, 0, 0, 7 };
    bool dragging = false;
    bool lastAnimated = false;
    // Outlives the list, so a write after the list is gone would show.
    std::vector<QMarginsF> *insetLog = nullptr;
};

class Owner : public YmrRefreshTableHeaderDelegate
{
public:
    void ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *) override { ++triggers; }
    // An empty answer means there is no update time to show. The time given otherwise is always
    // now, yet LastUpdateLines expects "yesterday" as well, so the visible line follows the stored
    // setting and not this value.
    std::optional<QDateTime> ymrRefreshTableHeaderDataSourceLastUpdated(YmrRefreshTableHeaderView *) override
    {
        if (!answers)
            return std::nullopt;
        return QDateTime::currentDateTime();
    }
    int triggers = 0;
    bool answers = true;
};

class RefreshHeader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manual source goes in before the header is built, and TearDown takes the two away in
        // the reverse order.
        platform::TimerSource::setInstance(&timers);
        header = std::make_unique<YmrRefreshTableHeaderView>(QRect(0, -400, 320, 400));
        header->setDelegate(&owner);
    }
    void TearDown() override
    {
        header.reset();
        platform::TimerSource::setInstance(nullptr);
    }
    // A negative y means the list is pulled below its top. The drag flag and offset are set first
    // because the header reads them from the list during the callback.
    void pullTo(qreal y)
    {
        list.dragging = true;
        list.offset = QPointF(0, y);
        header->ymrRefreshScrollViewDidScroll(&list);
    }
    // The finger is already up when the header is told. The offset stays where the last pull left
    // it, and that is what decides whether a refresh starts.
    void release()
    {
        list.dragging = false;
        header->ymrRefreshScrollViewDidEndDragging(&list);
    }

    platform::ManualTimerSource timers;
    FakeList list;
    Owner owner;
    std::unique_ptr<YmrRefreshTableHeaderView> header;
};

} // namespace

TEST_F(RefreshHeader, ReleaseTriggersOnlyAtTheThreshold)
{
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateNormal);
    EXPECT_EQ(header->statusLabel()->text(), "下拉刷新");

    // The threshold is 65: a pull of 64 changes nothing and its release triggers nothing, while 66
    // switches to pulling.
    pullTo(-64);
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateNormal);
    release();
    EXPECT_EQ(owner.triggers, 0);

    pullTo(-66);
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StatePulling);
    EXPECT_EQ(header->statusLabel()->text(), "释放更新");
    timers.advance(200);
    EXPECT_DOUBLE_EQ(header->arrowImage()->rotation(), 180) << "the arrow turns to point up";
    // Going back under the threshold before the release cancels the pull. The arrow is expected at
    // 0 with no clock step in between.
    pullTo(-30);
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateNormal);
    EXPECT_DOUBLE_EQ(header->arrowImage()->rotation(), 0);

    // Exactly 65 already counts, so the limit itself belongs to the triggering side.
    pullTo(-65);
    list.offset = QPointF(0, -65);
    release();
    EXPECT_EQ(owner.triggers, 1);
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateLoading);
    EXPECT_EQ(header->statusLabel()->text(), "加载中...");
    EXPECT_TRUE(header->activityView()->isAnimating());
    EXPECT_TRUE(header->arrowImage()->isHidden());

    // Loading: no second trigger, the inset follows the pull up to 60.
    timers.advance(250);
    // 250 ms is past the 0.2 s opening animation, so the top has reached its final 60 and the
    // bottom keeps its 7.
    EXPECT_EQ(list.inset, QMarginsF(0, 60, 0, 7));
    release();
    EXPECT_EQ(owner.triggers, 1);
    // While loading, the top inset is the pull distance capped at 60: a pull of 120 gives 60, a
    // pull of 25 gives 25.
    pullTo(-120);
    EXPECT_EQ(list.inset.top(), 60);
    pullTo(-25);
    EXPECT_EQ(list.inset.top(), 25);
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateLoading);
}

TEST_F(RefreshHeader, FinishShowsSuccessAndBlocksInputForSevenTenths)
{
    header->startAnimatingWithScrollView(&list);
    EXPECT_EQ(list.offset, QPointF(0, -65)) << "a refresh started by the program shows the header";
    EXPECT_TRUE(list.lastAnimated);
    timers.advance(250);

    header->ymrRefreshScrollViewDataSourceDidFinishedLoading(&list);
    EXPECT_EQ(header->statusLabel()->text(), "刷新成功");
    EXPECT_FALSE(header->arrowImage()->isHidden());
    EXPECT_EQ(header->lastUpdatedLabel()->text(), "");
    EXPECT_TRUE(InteractionBlocker::isIgnoringInteractionEvents());

    // Two clocks run from the finish: loading ends at 500 ms, input stays blocked until 700 ms. At
    // 500 + 199 = 699 ms the block and the success state must still hold; 150 ms later, at 849 ms,
    // the 0.3 s closing that began at 500 ms is over too.
    timers.advance(499);
    EXPECT_TRUE(header->isLoading());
    timers.advance(1);
    EXPECT_FALSE(header->isLoading()) << "the closing animation begins at 0.5 s";
    timers.advance(199);
    EXPECT_TRUE(InteractionBlocker::isIgnoringInteractionEvents());
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateSucceeded);
    timers.advance(150);
    EXPECT_FALSE(InteractionBlocker::isIgnoringInteractionEvents());
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateNormal);
    EXPECT_FALSE(header->arrowImage()->isHidden());
    EXPECT_EQ(list.inset.top(), 0);
    EXPECT_EQ(header->arrowImage()->geometry(), QRect(118, 400 - 36, 18, 18))
        << "later normal states sit lower";

    // A header destroyed during its success display gives input back.
    header->startAnimatingWithScrollView(&list);
    header->ymrRefreshScrollViewDataSourceDidFinishedLoading(&list);
    EXPECT_TRUE(InteractionBlocker::isIgnoringInteractionEvents());
    // No time has passed since the finish, so the timer that would lift the block has not fired.
    // The block is global, and without this release the whole program would stay deaf to input.
    header.reset();
    EXPECT_FALSE(InteractionBlocker::isIgnoringInteractionEvents());
}

TEST_F(RefreshHeader, AListDestroyedWhileTheInsetMovesIsNeverTouched)
{
    const struct
    {
        bool finished; // the owner reported the end before the list went away
        int goneAfterMs;
    } cases[] = {
        { false, 100 }, // while the inset opens to 60 (0.2 s)
        { true, 600 }, // while it closes (0.5 s after the end, for 0.3 s)
    };
    for (const auto &c : cases) {
        // Declared before the list and outside it, so the entries can still be counted once the
        // list is deleted.
        std::vector<QMarginsF> log;
        auto *doomed = new FakeList;
        doomed->insetLog = &log;
        header->startAnimatingWithScrollView(doomed);
        if (c.finished) {
            // Lets the opening finish first, so that the 600 ms counted from the report fall 100
            // ms into the 300 ms closing, with the top between 60 and 0.
            timers.advance(250);
            header->ymrRefreshScrollViewDataSourceDidFinishedLoading(doomed);
        }
        timers.advance(c.goneAfterMs);
        const size_t writes = log.size();
        // Guards against an empty proof: the list must have been written to, and the top must
        // still be above 0, or the animation would not be under way when the list goes.
        ASSERT_GT(writes, 0u);
        ASSERT_GT(log.back().top(), 0) << "the inset is still moving";
        delete doomed;
        // Longer than either animation and the success display, so a late write would have
        // happened by now.
        timers.advance(1500);
        EXPECT_EQ(log.size(), writes) << "written after it was destroyed, case " << c.goneAfterMs;
        // Losing the list must not strand the header: it still returns to normal and gives input
        // back.
        if (c.finished) {
            EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateNormal);
            EXPECT_FALSE(InteractionBlocker::isIgnoringInteractionEvents());
        }
    }
}

TEST_F(RefreshHeader, LastUpdateLines)
{
    const int h = 400;
    struct Case
    {
        QDateTime stored;
        QString expected;
    };
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(9, 5, 0));
    const QDateTime tenDaysAgo = today.addDays(-10);
    // Same day shows the time with two-digit hours and minutes, the day before shows only a word,
    // and older dates show month and day without padding, so 3 May reads 5-3.
    const Case cases[] = {
        { today, "最后更新: 今天 09:05" },
        { today.addDays(-1), "最后更新: 昨天" },
        { tenDaysAgo,
            QStringLiteral("最后更新: %1-%2").arg(tenDaysAgo.date().month()).arg(tenDaysAgo.date().day()) },
    };
    for (const Case &c : cases) {
        platform::UserDefaults::standard()->setValue("lastmodified", datetime_string(c.stored));
        // Entering the loading state is what reads the stored date, fills the line and saves the
        // same text under the second key.
        header->setState(YmrRefreshTableHeaderView::StateLoading);
        EXPECT_EQ(header->lastUpdatedLabel()->text(), c.expected);
        EXPECT_EQ(platform::UserDefaults::standard()->value("YmrRefreshTableView_LastRefresh").toString(),
            c.expected);
        EXPECT_EQ(header->statusLabel()->y(), h - 46);
    }
    header->setState(YmrRefreshTableHeaderView::StateNormal);
    header->refreshLastUpdatedDate();
    EXPECT_EQ(header->lastUpdatedLabel()->text(), "") << "outside loading the line is empty";
    // This flag tells that the owner has a time, not that text is visible: the label is empty here
    // and the flag still holds. It also decides the layout, as the next case shows.
    EXPECT_TRUE(header->lastUpdatedHasText());

    owner.answers = false;
    header->refreshLastUpdatedDate();
    EXPECT_FALSE(header->lastUpdatedHasText());
    EXPECT_EQ(header->statusLabel()->y(), h - 38) << "8 points lower without a line";
}

TEST_F(RefreshHeader, ArrowPlaceAndThemeBackground)
{
    EXPECT_EQ(header->arrowImage()->geometry(), QRect(118, 400 - 45, 18, 18)) << "the first normal state";
    header->setState(YmrRefreshTableHeaderView::StateNormal);
    // The arrow drops from 355 to 364 the second time the normal state is set, since construction
    // already set it once.
    EXPECT_EQ(header->arrowImage()->geometry(), QRect(118, 400 - 36, 18, 18));

    YmrRefreshTableHeaderView tall(QRect(0, -500, 320, 500));
    tall.setState(YmrRefreshTableHeaderView::StateNormal);
    EXPECT_EQ(tall.arrowImage()->geometry(), QRect(118, 500 - 45, 18, 18)) << "taller than 460 keeps h - 45";

    // The second colour is the one the status text takes. The theme notice below replaces it with
    // the grey, so a colour set by hand lasts only until the next theme change.
    header->setBackgroundColor(QColor(Qt::red), QColor(Qt::blue), std::nullopt);
    EXPECT_EQ(header->statusLabel()->palette().color(QPalette::WindowText), QColor(Qt::blue));
    platform::NotificationCenter::defaultCenter()->postNotification("nfThemePackChange004");
    EXPECT_EQ(header->statusLabel()->palette().color(QPalette::WindowText), QColor(124, 124, 124));
}

// In the part of the header a pulled list uncovers, it says to release with the arrow turned up, then
// after loading it says it succeeded next to the success mark, with no spinner left.
TEST_F(RefreshHeader, ShowsPullingThenSucceededInTheUncoveredPart)
{
    QWidget table;
    table.resize(320, 130);
    header->setParent(&table);
    // Top -270 plus height 400 ends at 130, the table's own height, so just the lowest 130 pixels
    // of the header can be seen.
    header->setGeometry(0, -270, 320, 400);
    header->show();
    const auto shownRect = [&](QWidget *w) { return QRect(w->mapTo(&table, QPoint()), w->size()); };
    // Shown: visible, inside the uncovered part, and painted.
    const auto expectShown = [&](QWidget *w, const char *what) {
        const QImage image = paintedImage(&table);
        // The corner pixel stands for the empty background that painted pixels are compared with.
        const QColor background = image.pixelColor(2, 2);
        EXPECT_TRUE(w->isVisibleTo(&table)) << what;
        EXPECT_GE(shownRect(w).top(), 0) << what << " is under the list";
        EXPECT_LE(shownRect(w).bottom(), table.rect().bottom()) << what << " is under the list";
        EXPECT_GT(inkIn(image, shownRect(w), background), 0) << what << " is not painted";
    };

    pullTo(-70);
    timers.advance(200);
    EXPECT_TRUE(renderWidget(&table, "YmrRefreshTableHeaderView_Pulling"));
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StatePulling);
    EXPECT_EQ(header->statusLabel()->text(), "释放更新");
    EXPECT_DOUBLE_EQ(header->arrowImage()->rotation(), 180);
    expectShown(header->statusLabel(), "the status");
    expectShown(header->arrowImage(), "the arrow");
    EXPECT_FALSE(header->activityView()->isAnimating());
    // Kept so that the mark shown after loading can be told from the arrow by its pixels, as both
    // use the same widget.
    const QImage arrowPulling = header->arrowImage()->grab().toImage();

    header->startAnimatingWithScrollView(&list);
    timers.advance(200);
    header->ymrRefreshScrollViewDataSourceDidFinishedLoading(&list);
    EXPECT_TRUE(renderWidget(&table, "YmrRefreshTableHeaderView_Succeeded"));
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateSucceeded);
    EXPECT_EQ(header->statusLabel()->text(), "刷新成功");
    expectShown(header->statusLabel(), "the status");
    expectShown(header->arrowImage(), "the success mark");
    EXPECT_NE(header->arrowImage()->grab().toImage(), arrowPulling)
        << "the arrow gave way to the success mark";
    EXPECT_FALSE(header->activityView()->isAnimating());
    EXPECT_TRUE(header->lastUpdatedLabel()->text().isEmpty());
    // Runs past the success display, so the input block is lifted before the test ends.
    timers.advance(1000);
    // The fixture owns the header. Left as a child, it would be deleted by the table at the end of
    // this scope and again in TearDown.
    header->setParent(nullptr);
}
