// The list that can be pulled past its top: a mouse drag over its rows or the wheel at the top pulls
// it, its header triggers only past the threshold, a drag never taps the row under it, and the gap
// follows the header's loading and closing.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "platform/TimerSource.h"
#include "support/TestUtil.h"
#include "ui/RefreshScrollArea.h"
#include "ui/YmrRefreshTableHeaderView.h"

namespace {

class ScrollOwner : public YmrRefreshTableHeaderDelegate
{
public:
    void ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *) override { ++triggers; }
    int triggers = 0;
};

// A row that counts the taps (releases) it receives.
class TapRow : public QLabel
{
public:
    using QLabel::QLabel;
    int taps = 0;

protected:
    void mouseReleaseEvent(QMouseEvent *) override { ++taps; }
};

class RefreshScrollAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::TimerSource::setInstance(&timers);
        area = std::make_unique<RefreshScrollArea>();
        area->resize(320, 400);
        area->setWidgetResizable(true);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 30; ++i) {
            auto *row = new TapRow(QStringLiteral("row %1").arg(i));
            row->setFixedHeight(56);
            rows.append(row);
            layout->addWidget(row);
        }
        area->setWidget(content);
        header = area->addRefreshHeader(&owner);
        area->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        area.reset();
        platform::TimerSource::setInstance(nullptr);
    }
    // Pointer positions are screen positions: the row itself moves with the content it is dragging.
    void mouse(QWidget *target, QEvent::Type type, const QPointF &global, Qt::MouseButtons buttons)
    {
        QMouseEvent event(
            type, target->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // Presses on a row, moves the pointer down by the travel in steps, releases.
    void dragOver(TapRow *row, int travel)
    {
        const QPointF start = row->mapToGlobal(QPointF(100, 20));
        mouse(row, QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int moved = 10; moved <= travel; moved += 10)
            mouse(row, QEvent::MouseMove, start + QPointF(0, moved), Qt::LeftButton);
        mouse(row, QEvent::MouseButtonRelease, start + QPointF(0, travel), Qt::NoButton);
    }

    platform::ManualTimerSource timers;
    ScrollOwner owner;
    std::unique_ptr<RefreshScrollArea> area;
    YmrRefreshTableHeaderView *header = nullptr;
    QList<TapRow *> rows;
};

} // namespace

TEST_F(RefreshScrollAreaTest, ADragOverTheRowsPullsAndTriggersOnlyPastTheThreshold)
{
    struct Case
    {
        const char *what;
        int travel; // pointer travel; the content moves half of it
        int triggers;
        qreal gapAfter;
    };
    const Case cases[] = {
        { "short of the threshold: springs back", 120, 0, 0 },
        { "past the threshold: refreshes and holds the loading height", 140, 1,
            YmrRefreshTableHeaderView::kLoadingInset },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        owner.triggers = 0;
        dragOver(rows.at(1), c.travel);
        EXPECT_EQ(owner.triggers, c.triggers);
        EXPECT_EQ(rows.at(1)->taps, 0) << "a drag is no tap";
        timers.advance(1000);
        EXPECT_DOUBLE_EQ(area->gap(), c.gapAfter);
        EXPECT_EQ(header->isVisible(), c.gapAfter > 0);
    }
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateLoading);

    // The owner reports the end: success shows, then the gap closes and the header rests.
    header->ymrRefreshScrollViewDataSourceDidFinishedLoading(area.get());
    timers.advance(2000);
    EXPECT_DOUBLE_EQ(area->gap(), 0);
    EXPECT_EQ(header->state(), YmrRefreshTableHeaderView::StateNormal);

    // A plain click still taps its row.
    const QPointF at = rows.at(2)->mapToGlobal(QPointF(10, 10));
    mouse(rows.at(2), QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(rows.at(2), QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(rows.at(2)->taps, 1);
}

TEST_F(RefreshScrollAreaTest, ADragAwayFromTheTopScrollsWithoutPulling)
{
    area->verticalScrollBar()->setValue(300);
    dragOver(rows.at(8), 140);
    EXPECT_EQ(owner.triggers, 0);
    EXPECT_EQ(area->verticalScrollBar()->value(), 300 - 140) << "the content follows the pointer";
    EXPECT_EQ(rows.at(8)->taps, 0);
    EXPECT_DOUBLE_EQ(area->gap(), 0);
}

TEST_F(RefreshScrollAreaTest, TheWheelTurnedUpAtTheTopPullsAndItsPauseReleases)
{
    QWidget *viewport = area->viewport();
    for (int notch = 0; notch < 3; ++notch) {
        QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    EXPECT_TRUE(area->isDragging());
    EXPECT_GT(area->gap(), YmrRefreshTableHeaderView::kPullThreshold);
    ASSERT_TRUE(testutil::waitUntil([&] { return !area->isDragging(); }, 30000));
    EXPECT_EQ(owner.triggers, 1);
    EXPECT_TRUE(header->isLoading());
}
