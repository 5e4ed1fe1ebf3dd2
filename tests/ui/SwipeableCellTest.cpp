// The swipeable row: where a drag leaves it, what a click does open and closed, button presses by
// index, and a swipe on one row closing another row's buttons only when the delegate agrees.
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "ui/SwipeableCell.h"

namespace {

// Keeps every delegate call in the order it came, so a test compares whole lists and catches a
// missing, repeated or reordered call, not just a wrong last value. Tests declare it before the
// row, so it is destroyed after the row that was given its address.
class SwipeRecorder : public SwipeableCellDelegate
{
public:
    void swipeableCellScrollingToState(SwipeableCell *, int state) override { states << state; }
    void swipeableCellDidTriggerRightUtilityButtonWithIndex(SwipeableCell *, int index) override
    {
        rightPressed << index;
    }
    void swipeableCellDidTriggerLeftUtilityButtonWithIndex(SwipeableCell *, int index) override
    {
        leftPressed << index;
    }
    bool swipeableCellShouldHideUtilityButtonsOnSwipe(SwipeableCell *) override { return hideOnSwipe; }
    QList<int> states;
    QList<int> rightPressed;
    QList<int> leftPressed;
    // The answer given when the row asks whether a swipe should hide the open buttons; set it
    // before dragging.
    bool hideOnSwipe = true;
};

std::unique_ptr<SwipeableCell> makeRow(SwipeRecorder *delegate, bool withLeft = false)
{
    auto row = std::make_unique<SwipeableCell>(new QLabel(QStringLiteral("  家人群")));
    row->resize(320, 64);
    // List order is index order: the first title reports 0 and the second 1, which the index tests
    // below rely on.
    row->setRightUtilityButtons({ { QStringLiteral("置顶"), QColor(199, 199, 204) },
        { QStringLiteral("删除"), QColor(255, 59, 48) } });
    if (withLeft)
        row->setLeftUtilityButtons({ { QStringLiteral("标记"), QColor(0, 122, 255) } });
    row->setDelegate(delegate);
    row->show();
    return row;
}

// A press at x 250, moves by each step, then the release.
void drag(SwipeableCell &row, const QList<qreal> &steps)
{
    QPointF at(250, 30);
    row.beginDrag(at);
    // Steps are offsets from the previous point, not from the press: { -30, -60 } moves to x 220,
    // then 160, 90 left in all. An empty list is a press and release in place, which the row takes
    // as a click.
    for (qreal dx : steps) {
        at.rx() += dx;
        row.dragTo(at);
    }
    row.endDrag();
}

} // namespace

TEST(SwipeableCell, ADragOpensPastHalfTheButtonsAndSpringsBackShortOfIt)
{
    struct Case
    {
        const char *name;
        QList<qreal> steps;
        bool withLeft;
        int state;
        // Where the content rests once settled: negative when it moved left to uncover the right
        // buttons, positive for the left ones.
        int contentX;
    };
    // Two right buttons are 160 wide (half is 80); one left button is 80 (half is 40).
    const Case cases[] = {
        { "left past half", { -30, -60 }, false, SwipeableCell::RightOpen, -160 },
        { "left short of half", { -30, -40 }, false, SwipeableCell::Closed, 0 },
        { "left beyond the buttons stops at them", { -300 }, false, SwipeableCell::RightOpen, -160 },
        { "right with no left buttons", { 120 }, false, SwipeableCell::Closed, 0 },
        { "right past half of the left button", { 50 }, true, SwipeableCell::LeftOpen, 80 },
        { "mostly vertical is no swipe", { 0 }, false, SwipeableCell::Closed, 0 },
    };
    for (const Case &c : cases) {
        uitest::ManualClock clock;
        SwipeRecorder delegate;
        auto row = makeRow(&delegate, c.withLeft);
        // Steps carry only horizontal offsets, so this case drives the row itself and its { 0 }
        // goes unused. The first move is 20 left but 50 down; the second brings the total to 150
        // left, well past half of 160, and the row must still stay closed.
        if (QLatin1String(c.name) == QLatin1String("mostly vertical is no swipe")) {
            row->beginDrag({ 250, 10 });
            row->dragTo({ 230, 60 });
            row->dragTo({ 100, 60 });
            row->endDrag();
        } else {
            drag(*row, c.steps);
        }
        // Goes past the end of the animation, so the checks read the resting position and not one
        // on the way.
        clock.advance(SwipeableCell::kAnimationMs + 20);
        EXPECT_EQ(row->state(), c.state) << c.name;
        EXPECT_EQ(row->contentView()->x(), c.contentX) << c.name;
        // Checked both ways: an open row must be the one openCell() returns, and a closed row must
        // not be.
        EXPECT_EQ(SwipeableCell::openCell() == row.get(), c.state != SwipeableCell::Closed) << c.name;
    }
}

TEST(SwipeableCell, AClickTapsAClosedRowAndClosesAnOpenOne)
{
    uitest::ManualClock clock;
    SwipeRecorder delegate;
    auto row = makeRow(&delegate);
    int taps = 0;
    QObject::connect(row.get(), &SwipeableCell::tapped, [&] { ++taps; });
    drag(*row, {});
    EXPECT_EQ(taps, 1);

    // Without animation the state and the delegate call are there at once, so the clock need not
    // advance before the checks.
    row->showRightUtilityButtonsAnimated(false);
    EXPECT_EQ(delegate.states, QList<int> { SwipeableCell::RightOpen });
    ASSERT_TRUE(row->rightButtons().at(0)->isVisibleTo(row.get()));
    uitest::saveRender(row.get(), QStringLiteral("swipeable_row_open"));
    drag(*row, {});
    clock.advance(SwipeableCell::kAnimationMs + 20);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(row->state(), SwipeableCell::Closed);
    // One entry for each change: the first click, on a row already closed, added none.
    EXPECT_EQ(delegate.states, (QList<int> { SwipeableCell::RightOpen, SwipeableCell::Closed }));
    EXPECT_FALSE(row->rightButtons().at(0)->isVisibleTo(row.get()));
}

TEST(SwipeableCell, ButtonsCarryTitlesAndReportTheirIndex)
{
    SwipeRecorder delegate;
    auto row = makeRow(&delegate, true);
    row->showRightUtilityButtonsAnimated(false);
    ASSERT_EQ(row->rightButtons().size(), 2);
    EXPECT_EQ(row->rightButtons().at(1)->text(), QStringLiteral("删除"));
    // Pressed in reverse order, so an index that merely counted presses would give 0, 1 and fail.
    row->rightButtons().at(1)->click();
    row->rightButtons().at(0)->click();
    // Left buttons count from 0 on their own. click() works here though only the right side was
    // opened.
    row->leftButtons().at(0)->click();
    EXPECT_EQ(delegate.rightPressed, (QList<int> { 1, 0 }));
    EXPECT_EQ(delegate.leftPressed, QList<int> { 0 });
}

// A row refilled with a new set keeps the buttons it already has (a list of a hundred rows is refilled
// on every member's report), and a kept button that moved reports where it stands now.
TEST(SwipeableCell, ANewButtonSetKeepsTheButtonsItSharesAndTheirIndexFollows)
{
    SwipeRecorder delegate;
    auto row = makeRow(&delegate);
    QPushButton *remove = row->rightButtons().at(1);
    // Becomes null when the button is destroyed, so the check below shows that a dropped button is
    // gone by the time the setter returns.
    const QPointer<QPushButton> pin = row->rightButtons().at(0);
    row->setRightUtilityButtons({ { QStringLiteral("删除"), QColor(255, 59, 48) } });
    ASSERT_EQ(row->rightButtons().size(), 1);
    EXPECT_EQ(row->rightButtons().at(0), remove);
    EXPECT_TRUE(pin.isNull());
    // The same title in another colour is another button.
    row->setRightUtilityButtons({ { QStringLiteral("重拨"), QColor(199, 199, 204) },
        { QStringLiteral("删除"), QColor(0, 0, 0) } });
    ASSERT_EQ(row->rightButtons().size(), 2);
    EXPECT_NE(row->rightButtons().at(1), remove);
    row->rightButtons().at(1)->click();
    row->setRightUtilityButtons({ { QStringLiteral("删除"), QColor(0, 0, 0) } });
    // The same title and colour, now moved from index 1 to 0, so the two presses record 1, then 0.
    row->rightButtons().at(0)->click();
    EXPECT_EQ(delegate.rightPressed, (QList<int> { 1, 0 }));
}

TEST(SwipeableCell, ASwipeOnAnotherRowClosesTheOpenOneWhenTheDelegateAgrees)
{
    for (bool agree : { true, false }) {
        uitest::ManualClock clock;
        SwipeRecorder delegate;
        delegate.hideOnSwipe = agree;
        auto first = makeRow(&delegate);
        auto second = makeRow(&delegate);
        first->showRightUtilityButtonsAnimated(false);
        // 120 is past half of 160 and would open a lone row. With another row open, the second
        // stays closed whichever answer the delegate gives; only the first row's state depends on
        // it.
        drag(*second, { -120 });
        clock.advance(SwipeableCell::kAnimationMs + 20);
        EXPECT_EQ(first->state(), agree ? SwipeableCell::Closed : SwipeableCell::RightOpen) << agree;
        EXPECT_EQ(second->state(), SwipeableCell::Closed) << agree;
        EXPECT_EQ(second->contentView()->x(), 0) << agree;
    }
}
