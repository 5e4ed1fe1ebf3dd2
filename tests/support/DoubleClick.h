#pragma once

// Clicks at one spot of a window as the window system delivers them: every press and release goes to the
// window (the way QTest hands a QWindow its input, with timestamps of our own), so that Qt itself picks the
// widget under the spot at that moment (a screen may have put another one there after the first click),
// turns a second press within the interval into its double-click event (on X the widget gets that event
// alone, not the press), and the app's window guards see the clicks as they see a user's.
#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace testutil {

// A mouse event with a timestamp of ours, sent straight to a widget (what a widget-level filter sees).
inline void sendMouse(QWidget *window, QWidget *target, QEvent::Type type, QPoint spot, quint64 at)
{
    const QPoint local = target->mapFrom(window, spot);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(window->mapToGlobal(spot)), Qt::LeftButton, held,
        Qt::NoModifier);
    event.setTimestamp(at);
    QApplication::sendEvent(target, &event);
}

// A press or release of the left button at a window point, stamped `at`, through the window.
inline void windowMouse(QWidget *window, QEvent::Type type, QPoint spot, quint64 at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    qt_handleMouseEvent(window->windowHandle(), QPointF(spot), QPointF(window->mapToGlobal(spot)), held,
        Qt::LeftButton, type, Qt::NoModifier, int(at));
}

// What the event loop does between two clicks of a hand: queued work, the deletions it asked for, the
// paint of what changed, and the work posted by that paint.
inline void betweenClicks()
{
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Clicks at the spot, each gapMs after the one before (a burst when under the double-click interval);
// returns the widget under the spot as each press came.
inline QList<QWidget *> clickBurstAt(QWidget *window, QPoint spot, int gapMs, int clicks)
{
    const quint64 start = quint64(QTest::lastMouseTimestamp) + 10000;
    QList<QWidget *> under;
    for (int i = 0; i < clicks; ++i) {
        const quint64 at = start + quint64(i) * quint64(gapMs);
        under.append(window->childAt(spot));
        windowMouse(window, QEvent::MouseButtonPress, spot, at);
        windowMouse(window, QEvent::MouseButtonRelease, spot, at + quint64(qMin(gapMs / 2, 40)));
        betweenClicks();
    }
    QTest::lastMouseTimestamp = int(start + quint64(clicks) * quint64(gapMs) + 10000);
    return under;
}

// The second click comes gapMs after the first; returns the widgets under the spot at the two presses.
inline std::pair<QWidget *, QWidget *> clickTwiceAt(QWidget *window, QPoint spot, int gapMs)
{
    const QList<QWidget *> under = clickBurstAt(window, spot, gapMs, 2);
    return { under.value(0), under.value(1) };
}

} // namespace testutil
