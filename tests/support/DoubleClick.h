#pragma once

// Two clicks at one spot of a window as the platform delivers them: each press goes to the widget under
// the spot at that moment (a screen may have put another one there after the first click), the second
// press is followed by Qt's double-click event when it comes within the interval, and the events carry
// timestamps after every click QtTest made so far.
#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QWidget>

namespace testutil {

inline void sendMouse(QWidget *window, QWidget *target, QEvent::Type type, QPoint spot, quint64 at)
{
    const QPoint local = target->mapFrom(window, spot);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(window->mapToGlobal(spot)), Qt::LeftButton, held,
        Qt::NoModifier);
    event.setTimestamp(at);
    QApplication::sendEvent(target, &event);
}

// The second click comes gapMs after the first; returns the widgets the two presses went to.
inline std::pair<QWidget *, QWidget *> clickTwiceAt(QWidget *window, QPoint spot, int gapMs)
{
    const quint64 start = quint64(QTest::lastMouseTimestamp) + 10000;
    QWidget *first = window->childAt(spot);
    if (!first)
        return {};
    sendMouse(window, first, QEvent::MouseButtonPress, spot, start);
    sendMouse(window, first, QEvent::MouseButtonRelease, spot, start + 40);
    QWidget *second = window->childAt(spot);
    if (second) {
        const quint64 at = start + quint64(gapMs);
        sendMouse(window, second, QEvent::MouseButtonPress, spot, at);
        if (gapMs < QGuiApplication::styleHints()->mouseDoubleClickInterval())
            sendMouse(window, second, QEvent::MouseButtonDblClick, spot, at);
        sendMouse(window, second, QEvent::MouseButtonRelease, spot, at + 40);
    }
    QTest::lastMouseTimestamp = int(start + quint64(gapMs) + 10000);
    return { first, second };
}

} // namespace testutil
