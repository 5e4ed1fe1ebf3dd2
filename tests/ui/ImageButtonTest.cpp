// Image buttons under the clicks a user makes: a double click whose second half lands on a button that
// took the first one's place, and a caption that stands for its button.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStyleHints>
#include <QTest>

#include "WidgetTestSupport.h"
#include "support/DoubleClick.h"
#include "ui/ButtonCaption.h"
#include "ui/ImageButton.h"

namespace {

int doubleClickMs()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

} // namespace

// Two buttons as a call's foot has them: the first, clicked, gives its place to the second (or keeps
// it, or the second lies elsewhere). Only a second click that completes a double click begun on the
// other button is dropped.
TEST(ImageButtonClicks, TheSecondHalfOfADoubleClickDoesNotPressTheButtonThatTookThePlace)
{
    const struct
    {
        const char *label;
        bool firstGivesWay; // the first hides and the second shows where it was
        QRect second;
        int gapMs;
        int firstClicks, secondClicks;
    } cases[] = {
        { "the answer gives way to hang-up", true, QRect(20, 20, 120, 48), 150, 1, 0 },
        { "a second click after the interval", true, QRect(20, 20, 120, 48), doubleClickMs() + 50, 1, 1 },
        { "a button that stays takes both", false, QRect(20, 200, 120, 48), 150, 2, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto window = uitest::makeMainWindow();
        auto *first = new ImageButton(window.get());
        first->setGeometry(20, 20, 120, 48);
        first->show();
        auto *second = new ImageButton(window.get());
        second->setGeometry(c.second);
        second->setVisible(!c.firstGivesWay);
        int firstClicks = 0, secondClicks = 0;
        QObject::connect(first, &QAbstractButton::clicked, [&] {
            ++firstClicks;
            if (c.firstGivesWay) {
                first->hide();
                second->show();
            }
        });
        QObject::connect(second, &QAbstractButton::clicked, [&] { ++secondClicks; });
        const auto [pressed1, pressed2] = testutil::clickTwiceAt(window.get(), QPoint(80, 44), c.gapMs);
        EXPECT_EQ(pressed1, first);
        EXPECT_EQ(pressed2, c.firstGivesWay ? second : first);
        EXPECT_EQ(firstClicks, c.firstClicks);
        EXPECT_EQ(secondClicks, c.secondClicks);
        EXPECT_FALSE(second->isDown()) << "the dropped press left the button drawn pressed";
    }
}

// Two quick clicks on two buttons side by side are two clicks: the second is no double click.
TEST(ImageButtonClicks, QuickClicksOnButtonsApartBothCount)
{
    auto window = uitest::makeMainWindow();
    auto *left = new ImageButton(window.get());
    left->setGeometry(20, 20, 100, 48);
    auto *right = new ImageButton(window.get());
    right->setGeometry(180, 20, 100, 48);
    left->show();
    right->show();
    int clicks = 0;
    QObject::connect(left, &QAbstractButton::clicked, [&] { ++clicks; });
    QObject::connect(right, &QAbstractButton::clicked, [&] { ++clicks; });
    const quint64 t = quint64(QTest::lastMouseTimestamp) + 10000;
    testutil::sendMouse(window.get(), left, QEvent::MouseButtonPress, QPoint(70, 44), t);
    testutil::sendMouse(window.get(), left, QEvent::MouseButtonRelease, QPoint(70, 44), t + 30);
    testutil::sendMouse(window.get(), right, QEvent::MouseButtonPress, QPoint(230, 44), t + 100);
    testutil::sendMouse(window.get(), right, QEvent::MouseButtonRelease, QPoint(230, 44), t + 130);
    QTest::lastMouseTimestamp = int(t + 10000);
    EXPECT_EQ(clicks, 2);
}

// A caption under a round button is pressed as the button: a click on it clicks the button once, a
// press dragged off it before the release does not, and a disabled button ignores its caption too.
TEST(ImageButtonClicks, ACaptionActsAsItsButton)
{
    const struct
    {
        const char *label;
        bool enabled;
        QPoint releaseAt; // in the caption
        int clicks;
    } cases[] = {
        { "a click on the caption", true, QPoint(30, 10), 1 },
        { "a press dragged off the caption", true, QPoint(30, 60), 0 },
        { "a disabled button", false, QPoint(30, 10), 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto window = uitest::makeMainWindow();
        auto *button = new ImageButton(window.get());
        button->setGeometry(100, 100, 70, 70);
        button->setEnabled(c.enabled);
        auto *caption = new QLabel(QStringLiteral("免提"), window.get());
        caption->setGeometry(100, 170, 70, 20);
        button->show();
        caption->show();
        actAsButton(caption, button);
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(30, 10));
        EXPECT_EQ(button->isDown(), c.enabled);
        QTest::mouseMove(caption, c.releaseAt);
        QTest::mouseRelease(caption, Qt::LeftButton, {}, c.releaseAt);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_FALSE(button->isDown());
    }
}
