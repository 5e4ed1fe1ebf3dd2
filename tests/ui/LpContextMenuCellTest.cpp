/*
 * Exercises a row cell whose content slides left to uncover a menu, and an overlay that passes
 * clicks on to other widgets. Pans go straight into handlePan or arrive as mouse events, a manual
 * clock carries the animations to their end, and a recording delegate keeps the callbacks in
 * order. The tests then compare the content's x, the hidden state and the recorded names. An
 * animated change needs the clock moved by 300 ms before its final state can be read.
 */
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "ui/LpContextMenuCell.h"
#include "ui/LpOverlayView.h"

namespace {

using Pan = LpContextMenuCell::PanState;

// Writes the callbacks down as short names, so a test can compare their order. allowOpen is its
// answer when a drag asks whether the menu may open.
class RecordingDelegate : public LpContextMenuCellDelegate
{
public:
    bool shouldShowMenuOptionsViewInCell(LpContextMenuCell *) override { return allowOpen; }
    void contextMenuCellDidSelectMoreOption(LpContextMenuCell *) override { events << "more"; }
    void contextMenuDidShowInCell(LpContextMenuCell *) override { events << "didShow"; }
    void contextMenuDidHideInCell(LpContextMenuCell *) override { events << "didHide"; }
    void contextMenuWillHideInCell(LpContextMenuCell *) override { events << "willHide"; }
    void contextMenuCellDidSelectDeleteOption(LpContextMenuCell *) override { events << "delete"; }
    bool allowOpen = true;
    QStringList events;
};

class ContextMenuCell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *content = new QLabel("  张三  13800001111");
        content->setStyleSheet("background: white; font-size: 16px;");
        cell = std::make_unique<LpContextMenuCell>(content);
        cell->resize(320, 60);
        cell->setDelegate(&delegate);
        cell->show();
    }
    // The content's x is 0 when the menu is closed and -160 when it is open with both buttons.
    qreal contentX() const { return cell->actualContentView()->x(); }
    // A drag from x 300 by the given steps, each with its velocity, then released.
    void drag(const QList<std::pair<qreal, qreal>> &steps, bool release = true)
    {
        qreal x = 300;
        cell->handlePan(Pan::Began, x, steps.isEmpty() ? 0 : steps.first().second);
        for (const auto &[dx, v] : steps) {
            x += dx;
            cell->handlePan(Pan::Changed, x, v);
        }
        // Without the release the content stays where the drag left it, so the pull limits can be
        // read. The release itself reports velocity 0, so a flick has to be recognised from the
        // earlier steps.
        if (release)
            cell->handlePan(Pan::Ended, x, 0);
    }

    // The clock and the delegate are declared before the cell and so outlive it; the cell is given
    // a pointer to the delegate.
    uitest::ManualClock clock;
    RecordingDelegate delegate;
    std::unique_ptr<LpContextMenuCell> cell;
};

} // namespace

TEST_F(ContextMenuCell, SetUpGivesTwoButtonsAMenuOf160AndAPullLimitOf190)
{
    EXPECT_TRUE(cell->isContextMenuHidden());
    EXPECT_EQ(cell->moreOptionsButton()->text(), "重呼");
    EXPECT_EQ(cell->deleteButton()->text(), "移除");
    EXPECT_EQ(cell->contextMenuWidth(), 160);
    EXPECT_EQ(cell->deleteButton()->geometry(), QRect(240, 0, 80, 60));
    EXPECT_EQ(cell->moreOptionsButton()->geometry(), QRect(160, 0, 80, 60));

    drag({ { -400, -50 } }, false);
    // A pull of 400 is held at the menu's 160 plus a bounce of 30.
    EXPECT_EQ(contentX(), -190);
    // The new drag starts with the content still at -190, so +400 would bring it to 210; it is
    // held at 0.
    drag({ { +400, 50 } }, false);
    EXPECT_EQ(contentX(), 0);
}

// The turning point depends on the direction: moving left the content must pass -80, half the
// menu, while moving right it must come back past -48. So -150 + 110 = -40 closes, and -150 + 60 =
// -90 stays open. A velocity of 150 overrides the position: it opens from -20 and closes from
// -140.
TEST_F(ContextMenuCell, ReleaseOpensOrClosesByPositionOrFlick)
{
    const struct
    {
        QList<std::pair<qreal, qreal>> steps;
        bool opens;
    } cases[] = {
        { { { -90, -20 } }, true }, // left of -80 moving left
        { { { -20, -150 } }, true }, // a quick leftward flick
        { { { -70, -20 } }, false }, // not yet half the menu
        { { { -150, -20 }, { +110, 20 } }, false }, // back right of -48 moving right
        { { { -150, -20 }, { +10, 150 } }, false }, // a quick rightward flick
        { { { -150, -20 }, { +60, 20 } }, true }, // moving right but still left of -48
    };
    for (const auto &c : cases) {
        // Closes the menu left open by the case before, without animation; the events are cleared
        // afterwards so that this closing is not counted.
        cell->setMenuOptionsViewHidden(true, false);
        delegate.events.clear();
        drag(c.steps);
        // One millisecond before the animation ends, didShow and didHide must not have come yet; a
        // closing cell may have sent willHide.
        clock.advance(299);
        EXPECT_TRUE(delegate.events.isEmpty() || delegate.events == QStringList { "willHide" });
        clock.advance(1);
        EXPECT_EQ(contentX(), c.opens ? -160 : 0);
        EXPECT_EQ(cell->isContextMenuHidden(), !c.opens);
        EXPECT_EQ(delegate.events.last(), c.opens ? "didShow" : "didHide");
        EXPECT_EQ(cell->contextMenuView()->isVisible(), c.opens);
    }
    // The last case leaves the menu open, which the picture and the two clicks below rely on. A
    // new closing case belongs before it.
    uitest::saveRender(cell.get(), "LpContextMenuCell_open");
    QTest::mouseClick(cell->deleteButton(), Qt::LeftButton);
    QTest::mouseClick(cell->moreOptionsButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.events.mid(delegate.events.size() - 2), (QStringList { "delete", "more" }));
}

TEST_F(ContextMenuCell, OpeningByDragNeedsADelegateThatAllows)
{
    delegate.allowOpen = false;
    drag({ { -100, -50 } });
    clock.advance(300);
    // A refused drag slides back to 0 instead of staying where it was released.
    EXPECT_EQ(contentX(), 0);
    EXPECT_TRUE(cell->isContextMenuHidden());

    // Without a delegate a drag counts as refused, while setMenuOptionsViewHidden opens the menu
    // without asking.
    cell->setDelegate(nullptr);
    drag({ { -100, -50 } });
    clock.advance(300);
    EXPECT_TRUE(cell->isContextMenuHidden());
    cell->setMenuOptionsViewHidden(false, true);
    clock.advance(300);
    EXPECT_FALSE(cell->isContextMenuHidden());
    EXPECT_EQ(contentX(), -160);
}

TEST_F(ContextMenuCell, MenuWidthFollowsEditableAndTitles)
{
    cell->setEditable(false);
    // The delete button is gone rather than hidden, so its pointer must be fetched again after
    // setEditable. The other button moves to the right edge, 320 - 80 = 240.
    EXPECT_EQ(cell->deleteButton(), nullptr);
    EXPECT_EQ(cell->contextMenuWidth(), 80);
    EXPECT_EQ(cell->moreOptionsButton()->geometry(), QRect(240, 0, 80, 60));

    cell->setEditable(true);
    cell->setMoreOptionsButtonTitle("");
    cell->setDeleteButtonTitle("");
    EXPECT_EQ(cell->contextMenuWidth(), 0);
    drag({ { -100, -200 } }, false);
    EXPECT_EQ(contentX(), -30); // only the bounce
    // 200 is where the drag stopped, 300 - 100.
    cell->handlePan(Pan::Ended, 200, 0);
    clock.advance(300);
    EXPECT_EQ(contentX(), 0);
}

TEST_F(ContextMenuCell, OpenMenuIgnoresHighlightAndSelectionAndReuseClosesIt)
{
    cell->setMenuOptionsViewHidden(false, false);
    cell->setSelected(true);
    cell->setHighlighted(true);
    // Both setters are ignored while the menu is open; once it has closed, selecting works again.
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->contextMenuView()->isVisible());

    bool completed = false;
    cell->setMenuOptionsViewHidden(true, true, [&] { completed = true; });
    clock.advance(300);
    EXPECT_TRUE(completed);
    cell->setSelected(true);
    EXPECT_TRUE(cell->isSelected());

    cell->setMenuOptionsViewHidden(false, false);
    cell->prepareForReuse();
    // The clock is not moved here: reuse has to close the menu at once.
    EXPECT_TRUE(cell->isContextMenuHidden());
    EXPECT_EQ(contentX(), 0);
}

TEST_F(ContextMenuCell, MouseDragsOnlyWhenMainlySideways)
{
    EXPECT_FALSE(LpContextMenuCell::gestureRecognizerShouldBegin({ 3, 10 }));
    EXPECT_TRUE(LpContextMenuCell::gestureRecognizerShouldBegin({ -10, 3 }));

    QTest::mousePress(cell.get(), Qt::LeftButton, {}, QPoint(300, 30));
    clock.advance(10);
    // This first move goes 2 left and 30 down, so the press is judged vertical. The next one lies
    // 100 to the left, yet does not revive the drag within the same press.
    QTest::mouseMove(cell.get(), QPoint(298, 60));
    clock.advance(10);
    QTest::mouseMove(cell.get(), QPoint(200, 62));
    QTest::mouseRelease(cell.get(), Qt::LeftButton, {}, QPoint(200, 62));
    EXPECT_EQ(contentX(), 0); // a vertical start leaves the row to the list

    QTest::mousePress(cell.get(), Qt::LeftButton, {}, QPoint(300, 30));
    // Twelve moves of 10 pixels, 16 ms apart, bring the content about 120 to the left, past the
    // -80 needed to open.
    for (int x = 290; x >= 180; x -= 10) {
        clock.advance(16);
        QTest::mouseMove(cell.get(), QPoint(x, 31));
    }
    QTest::mouseRelease(cell.get(), Qt::LeftButton, {}, QPoint(180, 31));
    clock.advance(300);
    EXPECT_FALSE(cell->isContextMenuHidden());
    EXPECT_EQ(contentX(), -160);
}

TEST(LpOverlay, WithoutDelegateTouchesPassThrough)
{
    QWidget root;
    root.resize(320, 200);
    auto *below = new QPushButton("下面", &root);
    below->setGeometry(0, 0, 320, 200);
    auto *overlay = new LpOverlayView(&root);
    overlay->setGeometry(root.rect());
    root.show();
    int clicks = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++clicks; });
    // The click is sent to the overlay itself, so the button beneath counts it only if the overlay
    // passes it on.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(overlay->hitTest(QPoint(5, 5), nullptr), nullptr);

    class Redirect : public LpOverlayViewDelegate
    {
    public:
        QWidget *overlayViewDidHitTest(LpOverlayView *, const QPoint &, QEvent *) override { return target; }
        QWidget *target = nullptr;
    } redirect;
    auto *other = new QPushButton("别处", &root);
    other->setGeometry(0, 150, 100, 40);
    // Puts the target under the large button, which also covers (50, 170). The click can then
    // reach it only through the delegate's answer, and the unchanged first count shows that the
    // large button got nothing.
    other->lower();
    int otherClicks = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
    redirect.target = other;
    overlay->setDelegate(&redirect);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(50, 170));
    EXPECT_EQ(otherClicks, 1);
    EXPECT_EQ(clicks, 1);
}
