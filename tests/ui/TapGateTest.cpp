// The tap gate of every pick list, judged by the window system's clock: a press made before the rows
// were seen reaches nothing, whenever the event loop delivers it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QMouseEvent>
#include <QStringListModel>
#include <QTest>

#include "WidgetTestSupport.h"
#include "platform/gui/WindowSystemClock.h"
#include "support/DoubleClick.h"
#include "ui/PickerList.h"
#include "ui/PickerView.h"
#include "ui/DoubleClickGuard.h"
#include "ui/TapGate.h"

namespace tapgatetest {

struct ClockScope
{
    ClockScope() { platform::WindowSystemClock::setInstance(&clock); }
    ~ClockScope() { platform::WindowSystemClock::setInstance(nullptr); }
    platform::ManualWindowSystemClock clock;
};

// A press and a release at a point of the widget, stamped by the window system at `at`.
void tapAt(QWidget *target, QPoint point, quint64 at)
{
    QWidget *window = target->window();
    const QPoint spot = target->mapTo(window, point);
    testutil::sendMouse(window, target, QEvent::MouseButtonPress, spot, at);
    testutil::sendMouse(window, target, QEvent::MouseButtonRelease, spot, at + 30);
}

// Paints what is pending and lets the call posted after the paint run, as the event loop does.
void paintAndGoRound(QWidget *window)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    window->repaint();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace tapgatetest

// The rows were painted at 1000 on the window system's clock. A press stamped before that, or too soon
// after it to answer what it showed, chooses nothing, though it is delivered after the paint and after the
// event loop went round (the order the old gate went by); a press from the moment the rows were seen on
// chooses. Where the window system has no clock, the round of the event loop after the paint decides.
TEST(TapGate, APressCountsByItsTimeAgainstTheRowsFirstPaint)
{
    using namespace tapgatetest;
    const quint64 paintedAt = 1000;
    const struct
    {
        const char *label;
        bool clock;
        quint64 pressAt;
        int clicks;
    } cases[] = {
        { "made before the paint", true, paintedAt - 40, 0 },
        { "made as the rows appeared", true, paintedAt + TapGate::kReactionMs - 1, 0 },
        { "made once the rows were seen", true, paintedAt + TapGate::kReactionMs, 1 },
        { "no clock: after the round of the event loop", false, 5, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ClockScope scope;
        if (c.clock)
            scope.clock.time = paintedAt;
        auto window = uitest::makeMainWindow();
        QStringListModel model(QStringList { QStringLiteral("中国"), QStringLiteral("安道尔") });
        auto *list = new PickerListView(window.get());
        list->setModel(&model);
        list->setGeometry(0, 0, 320, 400);
        list->show();
        int clicks = 0;
        QObject::connect(list, &QAbstractItemView::clicked, [&] { ++clicks; });
        paintAndGoRound(window.get());
        // Later presses came meanwhile; the clock has gone on.
        if (c.clock)
            scope.clock.time = paintedAt + 500;
        const QPoint row = list->visualRect(model.index(1, 0)).center();
        tapAt(list->viewport(), row, c.pressAt);
        EXPECT_EQ(clicks, c.clicks);
    }
}

// New rows under the same spot (a province's cities after another's) are unseen again until painted;
// a press kept from the rows keeps its release from them too, so a wheel does not turn to the row.
TEST(TapGate, NewRowsWaitForTheirOwnPaintAndAKeptPressKeepsItsRelease)
{
    using namespace tapgatetest;
    ClockScope scope;
    scope.clock.time = 1000;
    auto window = uitest::makeMainWindow();
    auto *wheel = new PickerWheel(window.get());
    wheel->setGeometry(0, 0, 160, 180);
    wheel->setTitles({ "北京", "天津", "上海", "重庆" });
    wheel->show();
    int picked = -1;
    QObject::connect(wheel, &PickerWheel::rowPicked, [&](int row) { picked = row; });
    paintAndGoRound(window.get());
    ASSERT_FALSE(wheel->takesTaps()) << "open before the rows could be seen";
    scope.clock.time = 1000 + TapGate::kReactionMs;
    EXPECT_TRUE(wheel->takesTaps());

    wheel->setTitles({ "南京", "无锡", "徐州", "常州" });
    EXPECT_FALSE(wheel->takesTaps());
    const QPoint below = wheel->rowRect(2).center();
    tapAt(wheel, below, 1000 + TapGate::kReactionMs + 10);
    EXPECT_EQ(picked, -1) << "a row of the new cities was picked before they were drawn";
    EXPECT_EQ(wheel->currentRow(), 0);

    scope.clock.time = 2000;
    paintAndGoRound(window.get());
    tapAt(wheel, wheel->rowRect(2).center(), 2000 + TapGate::kReactionMs);
    EXPECT_EQ(picked, 2);
}

// A menu's gate, asked by the window's click guard, keeps window-system presses from every widget inside
// the menu (a row's cell, a button), and from rows of any list that shows without a gate of its own, until
// the user can have seen them; from then on they take clicks.
TEST(TapGate, ThroughTheWindowAMenuOrListTakesNoPressBeforeItWasSeen)
{
    using namespace tapgatetest;
    doubleclickguard::install();
    const quint64 paintedAt = 5000;
    for (const bool list : { false, true }) {
        SCOPED_TRACE(list ? "a list shown without a gate" : "a menu with a button");
        ClockScope scope;
        scope.clock.time = paintedAt;
        auto window = uitest::makeMainWindow();
        int clicks = 0;
        if (list) {
            auto *rows = new QListWidget(window.get());
            rows->addItems({ QStringLiteral("最近添加"), QStringLiteral("同事") });
            rows->setGeometry(0, 0, 320, 300);
            rows->show();
            QObject::connect(rows, &QListWidget::itemClicked, [&] { ++clicks; });
        } else {
            auto *menu = new QWidget(window.get());
            menu->setGeometry(window->rect());
            TapGate::guardMenu(menu);
            auto *button = new QPushButton(QStringLiteral("同事"), menu);
            button->setGeometry(0, 0, 320, 40);
            menu->show();
            QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        }
        paintAndGoRound(window.get());
        // The second press past the double-click interval of the first: no burst of one hand.
        for (const auto &[at, total] : { std::pair { paintedAt + 30, 0 }, std::pair { paintedAt + 600, 1 } }) {
            testutil::windowMouse(window.get(), QEvent::MouseButtonPress, QPoint(40, 10), at);
            testutil::windowMouse(window.get(), QEvent::MouseButtonRelease, QPoint(40, 10), at + 20);
            EXPECT_EQ(clicks, total) << "a press at " << at - paintedAt << " ms after the paint";
        }
    }
    QTest::lastMouseTimestamp += 10000;
}
