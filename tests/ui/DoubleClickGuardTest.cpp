// The one double-click guard every button of the app is behind: the second half of a double click does
// not press a button that took the place of the one the first half clicked, whatever kind either is.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>

#include <functional>

#include "WidgetTestSupport.h"
#include "support/DoubleClick.h"
#include "ui/DoubleClickGuard.h"
#include "ui/ImageButton.h"

namespace guardtest {

using MakeButton = std::function<QAbstractButton *(QWidget *)>;

QAbstractButton *imageButton(QWidget *parent)
{
    return new ImageButton(parent);
}
QAbstractButton *pushButton(QWidget *parent)
{
    return new QPushButton(QStringLiteral("*"), parent);
}
QAbstractButton *checkBox(QWidget *parent)
{
    return new QCheckBox(parent);
}

int doubleClickMs()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

enum class FirstGoes { Deleted, Hidden, Moved };

} // namespace guardtest

// The first button, clicked, goes (deleted as a closed call screen's 拒绝 is, hidden as 接听 giving way to
// hang-up, or moved away) and the second shows where it was; the second click comes within the
// double-click interval or after it.
TEST(DoubleClickGuard, TheSecondHalfPressesNoButtonThatTookThePlace)
{
    using namespace guardtest;
    doubleclickguard::install();
    const struct
    {
        const char *label;
        MakeButton first, second;
        FirstGoes goes;
        int gapMs;
        int secondClicks;
    } cases[] = {
        { "refuse closes its screen over the keypad", imageButton, pushButton, FirstGoes::Deleted, 150, 0 },
        { "a push button gives way to a push button", pushButton, pushButton, FirstGoes::Hidden, 150, 0 },
        { "a button moved away uncovers a check box", pushButton, checkBox, FirstGoes::Moved, 150, 0 },
        { "an image button gives way to an image button", imageButton, imageButton, FirstGoes::Hidden, 150,
            0 },
        { "a second click after the interval counts", imageButton, pushButton, FirstGoes::Deleted,
            doubleClickMs() + 50, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto window = uitest::makeMainWindow();
        QPointer<QAbstractButton> first = c.first(window.get());
        first->setGeometry(20, 20, 120, 48);
        first->show();
        QAbstractButton *second = c.second(window.get());
        second->setGeometry(20, 20, 120, 48);
        second->hide();
        int firstClicks = 0, secondClicks = 0;
        QObject::connect(first, &QAbstractButton::clicked, [&] {
            ++firstClicks;
            second->show();
            second->raise();
            switch (c.goes) {
            case FirstGoes::Deleted:
                first->deleteLater();
                break;
            case FirstGoes::Hidden:
                first->hide();
                break;
            case FirstGoes::Moved:
                first->move(20, 300);
                break;
            }
        });
        QObject::connect(second, &QAbstractButton::clicked, [&] { ++secondClicks; });
        // A click at the spot: the press goes to the widget there at that moment; a press within the
        // interval is followed by the platform's double-click event.
        const QPoint spot(80, 44);
        const quint64 start = quint64(QTest::lastMouseTimestamp) + 10000;
        auto clickAt = [&](quint64 at, bool completesDoubleClick) {
            QWidget *target = window->childAt(spot);
            ASSERT_NE(target, nullptr);
            testutil::sendMouse(window.get(), target, QEvent::MouseButtonPress, spot, at);
            if (completesDoubleClick)
                testutil::sendMouse(window.get(), target, QEvent::MouseButtonDblClick, spot, at);
            testutil::sendMouse(window.get(), target, QEvent::MouseButtonRelease, spot, at + 40);
        };
        clickAt(start, false);
        // The first click's screen goes as it would, between the two clicks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(first.isNull(), c.goes == FirstGoes::Deleted);
        clickAt(start + quint64(c.gapMs), c.gapMs < doubleClickMs());
        QTest::lastMouseTimestamp = int(start + quint64(c.gapMs) + 10000);
        EXPECT_EQ(firstClicks, 1);
        EXPECT_EQ(secondClicks, c.secondClicks);
        EXPECT_FALSE(second->isDown()) << "the dropped press left the button drawn pressed";
    }
}

// Typing "11" on the keypad: a double click on one and the same button is two clicks.
TEST(DoubleClickGuard, ADoubleClickOnOneButtonIsTwoClicks)
{
    using namespace guardtest;
    doubleclickguard::install();
    for (const MakeButton &make : { MakeButton(imageButton), MakeButton(pushButton) }) {
        auto window = uitest::makeMainWindow();
        QAbstractButton *button = make(window.get());
        button->setGeometry(20, 20, 120, 48);
        button->show();
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        testutil::clickTwiceAt(window.get(), QPoint(80, 44), 150);
        EXPECT_EQ(clicks, 2) << button->metaObject()->className();
    }
}
